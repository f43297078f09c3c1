// What the patch-management server functions share: the connection that a
// call works on, the proxy-password key, existence checks and the logging
// of server errors.
#pragma once

#include <cstdint>
#include <string>

#include "database/logging.h"

namespace mysqlpp {
class Connection;
class Exception;
}  // namespace mysqlpp

// The caller's connection, used but never opened or closed here, or, when
// none is given, one of the call's own that is closed on every way out.
class PmsConnection {
public:
    explicit PmsConnection(mysqlpp::Connection* callers = nullptr);
    ~PmsConnection();
    PmsConnection(const PmsConnection&) = delete;
    PmsConnection& operator=(const PmsConnection&) = delete;

    // True when a connection is at hand (DBOpenMySQLDatabase gave one).
    bool Open();
    mysqlpp::Connection& Get() { return *connection_; }
    // True when the connection is the call's own, not the caller's.
    bool Own() const { return own_; }
    // Closes the call's own connection; the caller's one stays open.
    void Close();
    // After a statement failed on the caller's connection: whether the
    // server ended the caller's transaction is then known to later calls.
    void AfterFailedStatement();

private:
    mysqlpp::Connection* connection_;
    bool own_;
};

// The proxy-password key setting into key. When none is set: false, logged
// under function at the caller's line, status 11; no statement may then
// encrypt or decrypt.
bool LoadProxyPasswordKey(const char* function, std::string& key, uint32_t* pdwStatus,
                          uint32_t line = MV_CALLER_LINE);

// The locking read of the pm_server_info row of a GUID (%Q). Inside a
// transaction it sees the latest rows, not the transaction's snapshot, and
// keeps what it found locked until the transaction ends.
inline constexpr char kLockServerRow[] =
    "select pm_server_guid from pm_server_info where pm_server_guid = %Q for update;";

// Runs an update of the pm_server_info, or pm_schd_patch_sync_info, row of
// guid. False when the table has no such row, looked up only when the
// update changed nothing, as it does for a row that holds the values. The
// look-up is a locking read: inside a transaction it finds a row that
// another call committed after the transaction's first read, and it keeps
// what it found locked until the transaction ends.
bool UpdateServerRow(mysqlpp::Connection& connection, const char* sql, const std::string& guid);
bool UpdateScheduleRow(mysqlpp::Connection& connection, const char* sql, const std::string& guid);

// Logs "MySQL Exception: %s" at the caller's line, sets status 10 and gives
// false, for a statement that held the key or a clear password: the text is
// cut where the server starts quoting, since it may quote the statement.
uint8_t SecretStatementError(const char* function, const mysqlpp::Exception& error,
                             uint32_t* pdwStatus, uint32_t line = MV_CALLER_LINE);
std::string WithoutQuotedPart(const char* text);
