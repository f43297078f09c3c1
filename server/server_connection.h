// A connection from the database-access library that is closed on every
// way out of the call that opened (or adopted) it.
#pragma once

#include "platform/pelmor/pelmor.h"

namespace mysqlpp {
class Connection;
}

class PelmorConnection {
public:
    PelmorConnection() = default;
    explicit PelmorConnection(mysqlpp::Connection* adopted) : connection_(adopted) {}
    PelmorConnection(const PelmorConnection&) = delete;
    PelmorConnection& operator=(const PelmorConnection&) = delete;
    ~PelmorConnection() { Close(); }

    // False when the library reports failure or gives no connection.
    bool Open() { return DBOpenMySQLDatabase(&connection_) && connection_ != nullptr; }
    void Close() { DBCloseMySQLDatabase(&connection_); }
    // Hands the connection on; it is no longer closed here.
    mysqlpp::Connection* Release() {
        mysqlpp::Connection* released = connection_;
        connection_ = nullptr;
        return released;
    }
    mysqlpp::Connection& operator*() const { return *connection_; }

private:
    mysqlpp::Connection* connection_ = nullptr;
};
