#include "local/redirected_clients.h"

#include <cstdio>

#include "database/comdbfun.h"
#include "database/cppsqlite3.h"
#include "database/logging.h"
#include "exports/export_boundary.h"
#include "local/process_locks.h"
#include "local/sqlite_failures.h"

namespace {

constexpr char kSourceUnit[] = ".\\morvelan.cpp";
constexpr char kTableName[] = "RedirctnAccounting";
constexpr char kCreateTable[] =
    "create table IF NOT EXISTS RedirctnAccounting (RedrctdCnt integer );";
constexpr char kSelectCount[] = "select RedrctdCnt from RedirctnAccounting;";
constexpr char kUpdateCount[] = "update RedirctnAccounting set RedrctdCnt = RedrctdCnt + %lu;";
// Inserts the first row only while the table is empty, so that another
// process that inserted it meanwhile is not given a second row.
constexpr char kInsertFirstCount[] =
    "insert into RedirctnAccounting (RedrctdCnt ) select %lu "
    "where not exists (select 1 from RedirctnAccounting);";

// Adds amount inside one transaction: the first row when the table has
// none (RedirectCountLock held until the commit), else the update.
void AddToCount(CppSQLite3DB& db, unsigned long amount, CriticalSectionGuard& firstRowGuard,
                bool& inTransaction) {
    CppSQLite3Table rows;
    rows = db.LoadTable(kSelectCount);
    const bool hasRow = rows.RowCount() > 0;
    if (hasRow) firstRowGuard.Release();

    SqlFormatBuffer sql;
    db.RunUpdate("BEGIN TRANSACTION;");
    inTransaction = true;
    if (hasRow || db.RunUpdate(sql.Format(kInsertFirstCount, amount)) == 0) {
        db.RunUpdate(sql.Format(kUpdateCount, amount));
    }
    db.RunUpdate("COMMIT TRANSACTION;");
    inTransaction = false;
    firstRowGuard.Release();
}

// The checks both calls start with: the required pointer, then the open.
bool StartCall(const char* function, const uint32_t* required, CppSQLite3DB& db,
               uint32_t* pdwStatus) {
    MV_LOG(LOG_LEVEL_INFO, function, "Entry.");
    if (required == nullptr) {
        MV_LOG(LOG_LEVEL_ERROR, function, "NULL parameters received.");
        *pdwStatus = MV_STATUS_INVALID_INPUT;
        return false;
    }
    if (!OpenLocalDatabase(db)) {
        MV_LOG(LOG_LEVEL_ERROR, function, "Open database failed.");
        *pdwStatus = MV_STATUS_STORE_ERROR;
        return false;
    }
    return true;
}

}  // namespace

uint8_t MORVELAN_STDCALL GetRedirectedClientsCount(uint32_t* pdwCount, uint32_t* pdwStatus) try {
    static constexpr char kFunction[] = "GetRedirectedClientsCount";
    CppSQLite3DB db;
    if (!StartCall(kFunction, pdwCount, db, pdwStatus)) return false;
    try {
        if (!db.HasTable(kTableName)) {
            MV_LOG(LOG_LEVEL_ERROR, kFunction, "TABLE_NAME_REDIRECTION_ACCOUNTING table not found.");
            *pdwCount = 0;
        } else {
            *pdwCount = static_cast<uint32_t>(db.RunScalar(kSelectCount));
        }
    } catch (const CppSQLite3Exception& error) {
        char message[4096];
        std::snprintf(message, sizeof message, "Update failed (Error -> %s)", MessageOf(error));
        MV_LOG(LOG_LEVEL_ERROR, kFunction, "%s", message);
        *pdwStatus = MV_STATUS_STORE_ERROR;
        CloseLocalDatabase(db);
        return false;
    }
    *pdwStatus = MV_STATUS_SUCCESS;
    CloseLocalDatabase(db);
    MV_LOG(LOG_LEVEL_INFO, kFunction, "Exit.");
    return true;
} catch (...) {
    return ExportFailed(__func__, kSourceUnit, pdwStatus, MV_STATUS_STORE_ERROR);
}

uint8_t MORVELAN_STDCALL UpdateRedirectedClientsCount(const uint32_t* pdwAdd,
                                                      uint32_t* pdwStatus) try {
    static constexpr char kFunction[] = "UpdateRedirectedClientsCount";
    CppSQLite3DB db;
    if (!StartCall(kFunction, pdwAdd, db, pdwStatus)) return false;
    if (!CreateTableIfNotExists(db, kTableName, kCreateTable)) {
        MV_LOG(LOG_LEVEL_ERROR, kFunction, "CreateTableIfNotPresent failed.");
        *pdwStatus = MV_STATUS_STORE_ERROR;
        CloseLocalDatabase(db);
        return false;
    }
    CriticalSectionGuard firstRowGuard(RedirectCountLock);
    bool inTransaction = false;
    try {
        AddToCount(db, *pdwAdd, firstRowGuard, inTransaction);
    } catch (const CppSQLite3Exception& error) {
        char message[260];
        std::snprintf(message, sizeof message, "Exec Query Failed (Err = %s)", MessageOf(error));
        MV_LOG(LOG_LEVEL_ERROR, kFunction, "%s", message);
        if (inTransaction) RollBackQuietly(db);
        firstRowGuard.Release();
        *pdwStatus = MV_STATUS_STORE_ERROR;
        CloseLocalDatabase(db);
        return false;
    }
    CloseLocalDatabase(db);
    *pdwStatus = MV_STATUS_SUCCESS;
    MV_LOG(LOG_LEVEL_INFO, kFunction, "Exit.");
    return true;
} catch (...) {
    return ExportFailed(__func__, kSourceUnit, pdwStatus, MV_STATUS_STORE_ERROR);
}
