#include "local/pms_compatible.h"

#include <memory>
#include <new>

#include "database/comdbfun.h"
#include "database/cppsqlite3.h"
#include "database/export_boundary.h"
#include "database/logging.h"
#include "local/decimal_cells.h"
#include "local/local_call.h"
#include "local/sqlite_failures.h"

namespace {

constexpr char kSourceUnit[] = ".\\morvelan.cpp";
constexpr char kGetName[] = "GetPMSVersionList";
constexpr char kSetName[] = "SetPMSVersionList";
constexpr char kFreeName[] = "FreePMSVersionList";
constexpr char kNoMemory[] = "memory allocation failed.";
constexpr char kTableName[] = "pms_compatible";
constexpr char kCreateTable[] =
    "create table IF NOT EXISTS pms_compatible (major_version integer, minor_version integer );";
constexpr char kSelectAll[] = "select * from pms_compatible;";
constexpr char kDeleteAll[] = "delete from pms_compatible;";
constexpr char kInsertVersion[] =
    "insert into pms_compatible (major_version, minor_version ) values (%d, %d);";

// What a read found; the list is filled only for Found.
enum class ReadResult { Found, NoTable, NoRows };

// The statement built last, for the failure log.
struct LastQuery {
    const char* text = "";
    const char* Remember(const char* sql) {
        text = sql != nullptr ? sql : "";
        return sql;
    }
};

void LogSqlFailure(const char* function, const CppSQLite3Exception& error, const LastQuery& query) {
    MV_LOG(LOG_LEVEL_ERROR, function, "CppSQLite3Exception : %s", MessageOf(error));
    MV_LOG(LOG_LEVEL_ERROR, function, "Query : %s", query.text);
}

uint8_t LowByte(int64_t value) { return static_cast<uint8_t>(value & 0xFF); }

ReadResult ReadVersions(CppSQLite3DB& db, PMS_VERSION_LIST& list, LastQuery& query) {
    if (!db.HasTable(kTableName)) return ReadResult::NoTable;
    CppSQLite3Table rows;
    rows = db.LoadTable(query.Remember(kSelectAll));
    if (rows.RowCount() == 0) return ReadResult::NoRows;
    MV_LOG(LOG_LEVEL_DETAIL, kGetName, "Number of records : (%d)", rows.RowCount());
    list.reserve(static_cast<size_t>(rows.RowCount()));
    for (int row = 0; row < rows.RowCount(); ++row) {
        rows.SelectRow(row);
        list.push_back({LowByte(DecimalCell(rows, "major_version")),
                        LowByte(DecimalCell(rows, "minor_version"))});
    }
    return ReadResult::Found;
}

// Replaces the stored rows in one transaction, so that a failure part-way
// keeps the old list whole.
void ReplaceVersions(CppSQLite3DB& db, const PMS_VERSION_LIST& list, SqlFormatBuffer& sql,
                     LastQuery& query, bool& inTransaction) {
    db.RunUpdate("BEGIN TRANSACTION;");
    inTransaction = true;
    db.RunUpdate(query.Remember(kDeleteAll));
    for (const PMS_VERSION& version : list) {
        db.RunUpdate(query.Remember(sql.Format(kInsertVersion, int{version.major_version},
                                               int{version.minor_version})));
    }
    db.RunUpdate("COMMIT TRANSACTION;");
    inTransaction = false;
}

// Logs "Called...", refuses a null list with status 3, else presets status 0
// and opens the local file.
bool StartCall(LocalCall& call, bool listGiven, const char* refusal, uint32_t* pdwStatus) {
    if (!call.Enter(listGiven, refusal, "Called...")) return false;
    *pdwStatus = MV_STATUS_SUCCESS;
    return call.Open("OpenDatabase() failed.");
}

}  // namespace

uint8_t MORVELAN_STDCALL GetPMSVersionList(PMS_VERSION_LIST** ppPMSVerList,
                                           uint32_t* pdwStatus) try {
    LocalCall call(kGetName, kSourceUnit, pdwStatus);
    if (!StartCall(call, ppPMSVerList != nullptr, "Invalid paramter, NULL == ppPMSVerList",
                   pdwStatus)) {
        return false;
    }
    std::unique_ptr<PMS_VERSION_LIST> list(new (std::nothrow) PMS_VERSION_LIST);
    if (!list) return call.Abandon(kNoMemory, MV_STATUS_NO_MEMORY);
    LastQuery query;
    try {
        switch (ReadVersions(call.db, *list, query)) {
            case ReadResult::NoTable:
                return call.Abandon("TABLE_NAME_PMS_COMPATIBLE table not found.",
                                    MV_STATUS_NOT_FOUND);
            case ReadResult::NoRows:
                return call.Abandon("No record found, hence returning", MV_STATUS_NOT_FOUND);
            case ReadResult::Found:
                break;
        }
    } catch (const CppSQLite3Exception& error) {
        LogSqlFailure(kGetName, error, query);
        return call.Finish(MV_STATUS_STORE_ERROR);
    } catch (const std::bad_alloc&) {
        return call.Abandon(kNoMemory, MV_STATUS_NO_MEMORY);
    }
    *ppPMSVerList = list.release();
    return call.Finish(MV_STATUS_SUCCESS);
} catch (...) {
    return ExportFailed(__func__, kSourceUnit, pdwStatus, MV_STATUS_STORE_ERROR);
}

uint8_t MORVELAN_STDCALL FreePMSVersionList(PMS_VERSION_LIST* pPMSVerList) try {
    MV_LOG(LOG_LEVEL_INFO, kFreeName, "Called...");
    if (pPMSVerList == nullptr) {
        MV_LOG(LOG_LEVEL_ERROR, kFreeName, "Invalid aprameter, NULL == pPMSVerList...");
        return false;
    }
    delete pPMSVerList;
    MV_LOG(LOG_LEVEL_INFO, kFreeName, "Exit.");
    return true;
} catch (...) {
    return ExportFailed(__func__, kSourceUnit);
}

uint8_t MORVELAN_STDCALL SetPMSVersionList(const PMS_VERSION_LIST* pcPMSVerList,
                                           uint32_t* pdwStatus) try {
    LocalCall call(kSetName, kSourceUnit, pdwStatus);
    if (!StartCall(call, pcPMSVerList != nullptr, "Invalid paramter, NULL == pcPMSVerList",
                   pdwStatus)) {
        return false;
    }
    SqlFormatBuffer sql;
    LastQuery query;
    try {
        if (!call.db.HasTable(kTableName) &&
            !CreateTableIfNotExists(call.db, kTableName, kCreateTable)) {
            return call.Abandon("CreateTableIfNotPresent() failed", MV_STATUS_STORE_ERROR);
        }
        ReplaceVersions(call.db, *pcPMSVerList, sql, query, call.inTransaction);
    } catch (const CppSQLite3Exception& error) {
        LogSqlFailure(kSetName, error, query);
        call.RollBack();
        return call.Finish(MV_STATUS_STORE_ERROR);
    }
    return call.Finish(MV_STATUS_SUCCESS);
} catch (...) {
    return ExportFailed(__func__, kSourceUnit, pdwStatus, MV_STATUS_STORE_ERROR);
}
