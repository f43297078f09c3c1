// A user-level lock of the server session, named per database so that
// two databases on one server do not wait for each other. It is released
// when the holder is destroyed, or with the session.
#pragma once

namespace mysqlpp {
class Connection;
}

class ServerNamedLock {
public:
    // Waits up to timeoutSeconds for the lock name of the connection's
    // database. A failed statement throws mysqlpp::Exception.
    ServerNamedLock(mysqlpp::Connection& connection, const char* name, int timeoutSeconds);
    ServerNamedLock(const ServerNamedLock&) = delete;
    ServerNamedLock& operator=(const ServerNamedLock&) = delete;
    ~ServerNamedLock();

    // False when the wait ran out or the server could not take the lock.
    bool Held() const { return held_; }

private:
    mysqlpp::Connection& connection_;
    const char* name_;
    bool held_ = false;
};
