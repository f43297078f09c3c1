#include "local/redirected_clients.h"

#include "database/comdbfun.h"
#include "database/cppsqlite3.h"
#include "database/export_boundary.h"
#include "database/logging.h"
#include "local/local_call.h"
#include "local/process_locks.h"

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
bool StartCall(LocalCall& call, const uint32_t* required) {
    return call.Enter(required != nullptr, "NULL parameters received.") &&
           call.Open("Open database failed.");
}

}  // namespace

uint8_t MORVELAN_STDCALL GetRedirectedClientsCount(uint32_t* pdwCount, uint32_t* pdwStatus) try {
    static constexpr char kFunction[] = "GetRedirectedClientsCount";
    LocalCall call(kFunction, kSourceUnit, pdwStatus);
    if (!StartCall(call, pdwCount)) return false;
    try {
        if (!call.db.HasTable(kTableName)) {
            MV_LOG(LOG_LEVEL_ERROR, kFunction, "TABLE_NAME_REDIRECTION_ACCOUNTING table not found.");
            *pdwCount = 0;
        } else {
            *pdwCount = static_cast<uint32_t>(call.db.RunScalar(kSelectCount));
        }
    } catch (const CppSQLite3Exception& error) {
        return call.Fail(error, "Update failed (Error -> %s)", FailureText::Within4096,
                         MV_STATUS_STORE_ERROR);
    }
    return call.Finish(MV_STATUS_SUCCESS);
} catch (...) {
    return ExportFailed(__func__, kSourceUnit, pdwStatus, MV_STATUS_STORE_ERROR);
}

uint8_t MORVELAN_STDCALL UpdateRedirectedClientsCount(const uint32_t* pdwAdd,
                                                      uint32_t* pdwStatus) try {
    static constexpr char kFunction[] = "UpdateRedirectedClientsCount";
    LocalCall call(kFunction, kSourceUnit, pdwStatus);
    if (!StartCall(call, pdwAdd)) return false;
    if (!CreateTableIfNotExists(call.db, kTableName, kCreateTable)) {
        return call.Abandon("CreateTableIfNotPresent failed.", MV_STATUS_STORE_ERROR);
    }
    CriticalSectionGuard firstRowGuard(RedirectCountLock);
    try {
        AddToCount(call.db, *pdwAdd, firstRowGuard, call.inTransaction);
    } catch (const CppSQLite3Exception& error) {
        call.LogFailure(error, "Exec Query Failed (Err = %s)", FailureText::Within260);
        call.RollBack();
        firstRowGuard.Release();
        return call.Finish(MV_STATUS_STORE_ERROR);
    }
    return call.Finish(MV_STATUS_SUCCESS);
} catch (...) {
    return ExportFailed(__func__, kSourceUnit, pdwStatus, MV_STATUS_STORE_ERROR);
}
