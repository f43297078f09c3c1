#include "server/pm_server_support.h"

#include <cstdint>

#include <mysql++/connection.h>
#include <mysql++/exceptions.h>

#include "database/cppsqlite3.h"
#include "database/logging.h"
#include "database/server_statements.h"
#include "exports/morvelan_api.h"
#include "platform/pelmor/pelmor.h"
#include "server/transactions.h"

namespace {

constexpr char kSourceUnit[] = ".\\morvelan.cpp";
constexpr uint32_t kMaxKeyLength = 256;
// A locking read, as kLockServerRow.
constexpr char kScheduleRowExists[] =
    "select pm_server_guid from pm_schd_patch_sync_info where pm_server_guid = %Q for update;";
constexpr char kWithheld[] = "[quoted text withheld]";

bool UpdateRow(mysqlpp::Connection& connection, const char* sql, const char* existsFormat,
               const std::string& guid) {
    if (RunWrite(connection, sql) > 0) return true;
    SqlFormatBuffer exists;
    CppMySqlTable rows;
    rows = RunBoundedSelect(exists.Format(existsFormat, guid.c_str()), connection);
    return rows.RowCount() > 0;
}

}  // namespace

PmsConnection::PmsConnection(mysqlpp::Connection* callers)
    : connection_(callers), own_(callers == nullptr) {}

PmsConnection::~PmsConnection() { Close(); }

bool PmsConnection::Open() {
    if (!own_) return true;
    return DBOpenMySQLDatabase(&connection_) && connection_ != nullptr;
}

void PmsConnection::Close() {
    if (own_) DBCloseMySQLDatabase(&connection_);
}

void PmsConnection::AfterFailedStatement() {
    if (!own_) RefreshTransactionStatus(*connection_);
}

bool LoadProxyPasswordKey(const char* function, std::string& key, uint32_t* pdwStatus,
                          uint32_t line) {
    char buffer[kMaxKeyLength] = {};
    uint32_t error = 0;
    if (!DBGetPMSProxyPasswordKey(buffer, sizeof buffer, &error) || buffer[0] == '\0') {
        MV_LOG_AT(line, LOG_LEVEL_ERROR, function, "Proxy password key is not set, Error: %lu.",
                  static_cast<unsigned long>(error));
        *pdwStatus = MV_STATUS_STORE_ERROR;
        return false;
    }
    key = buffer;
    return true;
}

bool UpdateServerRow(mysqlpp::Connection& connection, const char* sql, const std::string& guid) {
    return UpdateRow(connection, sql, kLockServerRow, guid);
}

bool UpdateScheduleRow(mysqlpp::Connection& connection, const char* sql,
                       const std::string& guid) {
    return UpdateRow(connection, sql, kScheduleRowExists, guid);
}

uint8_t SecretStatementError(const char* function, const mysqlpp::Exception& error,
                             uint32_t* pdwStatus, uint32_t line) {
    MV_LOG_AT(line, LOG_LEVEL_ERROR, function, "MySQL Exception: %s",
              WithoutQuotedPart(error.what()).c_str());
    *pdwStatus = MV_STATUS_SERVER_DB_ERROR;
    return false;
}

std::string WithoutQuotedPart(const char* text) {
    std::string kept = text != nullptr ? text : "";
    const size_t quote = kept.find('\'');
    if (quote == std::string::npos) return kept;
    return kept.substr(0, quote) + kWithheld;
}
