// Statements on a server connection. Every SQL text has its backslashes
// doubled before it is sent (values are already quoted with %Q). Errors
// reach the caller as mysqlpp::Exception; the prepared statement reports
// failure through false.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <mysql.h>

#include "database/record_set.h"

class SqlFormatBuffer;

namespace mysqlpp {
class Connection;
}

// Thrown for an SQL text that could not be built (a null text).
class SqlTextMissing : public RecordSetError {
public:
    SqlTextMissing() : RecordSetError("Cannot allocate memory") {}
};

// The text with every backslash written twice; throws SqlTextMissing for a
// null text.
std::string EscapeBackslashes(const char* text);

// The first result set of sql; further result sets are read and discarded.
// Throws "Database connection was disconnected." before sending anything
// when the connection is not connected.
CppMySqlTable RunSelect(const char* sql, mysqlpp::Connection& connection);

// Runs sql and returns the rows that its first statement affected.
int32_t RunStatement(mysqlpp::Connection& connection, const char* sql);

// No bound of a call's own on its lock waits.
inline constexpr unsigned kNoLockWaitBound = ~0u;

// The longest, in whole seconds, that a statement run below waits for a
// lock of another session: at most longest, and less than the connection's
// read timeout, so that the server ends the wait and fails the statement
// before the client gives up on its reply (and the statement would run on
// once the lock is free).
unsigned LockWaitBound(mysqlpp::Connection& connection, unsigned longest = kNoLockWaitBound);

// sql behind the clause that bounds its lock waits (row and table locks)
// to LockWaitBound for this statement only, never beyond the session's own
// bounds; the session's settings stay as they are. sql itself when there
// is no bound; null when sql is null or the text cannot be built.
const char* WithBoundedLockWaits(SqlFormatBuffer& buffer, mysqlpp::Connection& connection,
                                 const char* sql, unsigned longest = kNoLockWaitBound);

// RunStatement for a statement that writes, and RunSelect for a locking read
// or a read that may wait for a table lock, with their lock waits bounded
// by WithBoundedLockWaits.
int32_t RunWrite(mysqlpp::Connection& connection, const char* sql,
                 unsigned longest = kNoLockWaitBound);
CppMySqlTable RunBoundedSelect(const char* sql, mysqlpp::Connection& connection,
                               unsigned longest = kNoLockWaitBound);

// Rolls back the connection's open transaction; a failure is swallowed, as
// closing the connection rolls back too.
void RollbackQuietly(mysqlpp::Connection& connection, const char* statement = "rollback;");

// One parameter of a prepared statement. The value stays the caller's and
// must stay valid until BindAndExecute returns.
struct BIND_PARAM {
    int32_t fieldType;    // MYSQL_TYPE_STRING (254), MYSQL_TYPE_LONG (3), MYSQL_TYPE_BLOB (252)
    const void* pValue;   // NUL-terminated text, int32_t or valueLength bytes
    int32_t valueLength;  // byte count of a blob
};

// A prepared statement on the native connection behind a MySQL++
// connection (the same server session). Used on that connection only and
// destroyed before it is closed.
class MySqlStatement {
public:
    // Takes the native handle and checks that it is the connection's own
    // session; without a checked handle Prepare is false.
    explicit MySqlStatement(mysqlpp::Connection& connection);
    MySqlStatement(const MySqlStatement&) = delete;
    MySqlStatement& operator=(const MySqlStatement&) = delete;
    ~MySqlStatement();

    // Prepares sql (with ? placeholders), closing a statement held before.
    uint8_t Prepare(const char* sql);

private:
    void Close();

    friend uint8_t BindAndExecute(MySqlStatement& statement, std::vector<BIND_PARAM> params);

    MYSQL* mysql = nullptr;  // not owned
    MYSQL_STMT* stmt = nullptr;
    uint8_t prepared = 0;
};

// Binds params to the ? of a prepared statement, first first, and executes
// it; at most 25000 parameters.
uint8_t BindAndExecute(MySqlStatement& statement, std::vector<BIND_PARAM> params);
