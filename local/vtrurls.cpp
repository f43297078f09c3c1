#include "local/vtrurls.h"

#include <cstring>

#include "database/comdbfun.h"
#include "database/cppsqlite3.h"
#include "database/export_boundary.h"
#include "database/logging.h"
#include "local/local_call.h"

namespace {

constexpr char kSourceUnit[] = ".\\vtrurls.cpp";
constexpr char kGetName[] = "GetVTRUrl";
constexpr char kSetName[] = "SetVTRUrl";
constexpr char kNullParameter[] = "NULL parameter received.";
constexpr char kOpenFailed[] = "Opening Databse Failed";
constexpr char kSqliteFailure[] = "(Error => %s).";
constexpr char kTableName[] = "VTRUrls";
constexpr char kCreateTable[] =
    "create table IF NOT EXISTS VTRUrls (UrlId integer PRIMARY KEY, Url varchar(260) );";
constexpr char kSelectUrl[] = "select * from VTRUrls where UrlId = %d;";
// One statement that inserts a new number or replaces the row of a stored
// one, so that writers racing on one number cannot collide on the key.
constexpr char kStoreUrl[] = "insert or replace into VTRUrls values (%d, %Q);";

// Copies the stored URL into the caller's buffer; false when there is no
// row or the URL and its NUL do not fit.
bool ReadUrl(CppSQLite3DB& db, int32_t urlId, char* pszUrl, uint32_t cchUrl) {
    if (!db.HasTable(kTableName)) {
        MV_LOG(LOG_LEVEL_ERROR, kGetName, "Table Not Present:");
        return false;
    }
    SqlFormatBuffer sql;
    CppSQLite3Table rows;
    rows = db.LoadTable(sql.Format(kSelectUrl, static_cast<int>(urlId)));
    if (rows.RowCount() == 0) {
        MV_LOG(LOG_LEVEL_ERROR, kGetName, "Table is Empty");
        return false;
    }
    rows.SelectRow(0);
    const char* url = rows.CellOrEmpty("Url");
    const size_t length = std::strlen(url);
    if (length >= cchUrl) {
        MV_LOG(LOG_LEVEL_ERROR, kGetName, "Lenght of URL is greator than inputted string");
        return false;
    }
    std::memcpy(pszUrl, url, length + 1);
    return true;
}

void WriteUrl(CppSQLite3DB& db, int32_t urlId, const char* pszUrl, bool& inTransaction) {
    if (db.HasTable(kTableName)) {
        MV_LOG(LOG_LEVEL_ERROR, kSetName, "Table Already Present.");
    } else {
        MV_LOG(LOG_LEVEL_INFO, kSetName, "Command -> %s", kCreateTable);
        db.RunUpdate(kCreateTable);
    }
    SqlFormatBuffer sql;
    const char* statement = sql.Format(kStoreUrl, static_cast<int>(urlId), pszUrl);
    MV_LOG(LOG_LEVEL_INFO, kSetName, "Command -> %s", statement != nullptr ? statement : "");
    db.RunUpdate("BEGIN TRANSACTION;");
    inTransaction = true;
    db.RunUpdate(statement);
    db.RunUpdate("COMMIT TRANSACTION;");
    inTransaction = false;
}

}  // namespace

uint8_t MORVELAN_STDCALL GetVTRUrl(int32_t urlId, char* pszUrl, uint32_t cchUrl) try {
    LocalCall call(kGetName, kSourceUnit, kNoStatusWord);
    if (!call.Enter(pszUrl != nullptr, kNullParameter) || !call.Open(kOpenFailed)) return false;
    try {
        if (!ReadUrl(call.db, urlId, pszUrl, cchUrl)) return call.Finish(MV_STATUS_NOT_FOUND);
    } catch (const CppSQLite3Exception& error) {
        return call.Fail(error, kSqliteFailure, FailureText::Whole, MV_STATUS_STORE_ERROR);
    }
    return call.Finish(MV_STATUS_SUCCESS);
} catch (...) {
    return ExportFailed(__func__, kSourceUnit);
}

uint8_t MORVELAN_STDCALL SetVTRUrl(int32_t urlId, const char* pszUrl) try {
    LocalCall call(kSetName, kSourceUnit, kNoStatusWord);
    if (!call.Enter(pszUrl != nullptr, kNullParameter) || !call.Open(kOpenFailed)) return false;
    try {
        WriteUrl(call.db, urlId, pszUrl, call.inTransaction);
    } catch (const CppSQLite3Exception& error) {
        return call.Fail(error, kSqliteFailure, FailureText::Whole, MV_STATUS_STORE_ERROR);
    }
    return call.Finish(MV_STATUS_SUCCESS);
} catch (...) {
    return ExportFailed(__func__, kSourceUnit);
}
