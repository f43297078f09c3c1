// A connection from the database-access library that is closed on every
// way out of the call that opened it.
#pragma once

#include "platform/pelmor/pelmor.h"

namespace mysqlpp {
class Connection;
}

class PelmorConnection {
public:
    PelmorConnection() = default;
    PelmorConnection(const PelmorConnection&) = delete;
    PelmorConnection& operator=(const PelmorConnection&) = delete;
    ~PelmorConnection() { Close(); }

    // False when the library reports failure or gives no connection.
    bool Open() { return DBOpenMySQLDatabase(&connection_) && connection_ != nullptr; }
    void Close() { DBCloseMySQLDatabase(&connection_); }
    mysqlpp::Connection& operator*() const { return *connection_; }

private:
    mysqlpp::Connection* connection_ = nullptr;
};
