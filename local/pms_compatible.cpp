#include "local/pms_compatible.h"

#include <memory>
#include <new>

#include "database/comdbfun.h"
#include "database/cppsqlite3.h"
#include "database/logging.h"
#include "exports/export_boundary.h"
#include "local/decimal_cells.h"
#include "local/sqlite_failures.h"

namespace {

constexpr char kSourceUnit[] = ".\\morvelan.cpp";
constexpr char kGetName[] = "GetPMSVersionList";
constexpr char kSetName[] = "SetPMSVersionList";
constexpr char kFreeName[] = "FreePMSVersionList";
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

uint8_t FailRead(const char* text, uint32_t status, uint32_t* pdwStatus, CppSQLite3DB& db) {
    MV_LOG(LOG_LEVEL_ERROR, kGetName, "%s", text);
    *pdwStatus = status;
    CloseLocalDatabase(db);
    return false;
}

}  // namespace

uint8_t MORVELAN_STDCALL GetPMSVersionList(PMS_VERSION_LIST** ppPMSVerList,
                                           uint32_t* pdwStatus) try {
    MV_LOG(LOG_LEVEL_INFO, kGetName, "Called...");
    if (ppPMSVerList == nullptr) {
        MV_LOG(LOG_LEVEL_ERROR, kGetName, "Invalid paramter, NULL == ppPMSVerList");
        *pdwStatus = MV_STATUS_INVALID_INPUT;
        return false;
    }
    *pdwStatus = MV_STATUS_SUCCESS;
    CppSQLite3DB db;
    if (!OpenLocalDatabase(db)) {
        MV_LOG(LOG_LEVEL_ERROR, kGetName, "OpenDatabase() failed.");
        *pdwStatus = MV_STATUS_STORE_ERROR;
        return false;
    }
    std::unique_ptr<PMS_VERSION_LIST> list(new (std::nothrow) PMS_VERSION_LIST);
    if (!list) return FailRead("memory allocation failed.", MV_STATUS_NO_MEMORY, pdwStatus, db);
    LastQuery query;
    try {
        switch (ReadVersions(db, *list, query)) {
            case ReadResult::NoTable:
                return FailRead("TABLE_NAME_PMS_COMPATIBLE table not found.", MV_STATUS_NOT_FOUND,
                                pdwStatus, db);
            case ReadResult::NoRows:
                return FailRead("No record found, hence returning", MV_STATUS_NOT_FOUND, pdwStatus,
                                db);
            case ReadResult::Found:
                break;
        }
    } catch (const CppSQLite3Exception& error) {
        LogSqlFailure(kGetName, error, query);
        *pdwStatus = MV_STATUS_STORE_ERROR;
        CloseLocalDatabase(db);
        return false;
    } catch (const std::bad_alloc&) {
        return FailRead("memory allocation failed.", MV_STATUS_NO_MEMORY, pdwStatus, db);
    }
    CloseLocalDatabase(db);
    *ppPMSVerList = list.release();
    MV_LOG(LOG_LEVEL_INFO, kGetName, "Exit.");
    return true;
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
    MV_LOG(LOG_LEVEL_INFO, kSetName, "Called...");
    if (pcPMSVerList == nullptr) {
        MV_LOG(LOG_LEVEL_ERROR, kSetName, "Invalid paramter, NULL == pcPMSVerList");
        *pdwStatus = MV_STATUS_INVALID_INPUT;
        return false;
    }
    *pdwStatus = MV_STATUS_SUCCESS;
    CppSQLite3DB db;
    if (!OpenLocalDatabase(db)) {
        MV_LOG(LOG_LEVEL_ERROR, kSetName, "OpenDatabase() failed.");
        *pdwStatus = MV_STATUS_STORE_ERROR;
        return false;
    }
    SqlFormatBuffer sql;
    LastQuery query;
    bool inTransaction = false;
    try {
        if (!db.HasTable(kTableName) && !CreateTableIfNotExists(db, kTableName, kCreateTable)) {
            MV_LOG(LOG_LEVEL_ERROR, kSetName, "CreateTableIfNotPresent() failed");
            *pdwStatus = MV_STATUS_STORE_ERROR;
            CloseLocalDatabase(db);
            return false;
        }
        ReplaceVersions(db, *pcPMSVerList, sql, query, inTransaction);
    } catch (const CppSQLite3Exception& error) {
        LogSqlFailure(kSetName, error, query);
        if (inTransaction) RollBackQuietly(db);
        *pdwStatus = MV_STATUS_STORE_ERROR;
        CloseLocalDatabase(db);
        return false;
    }
    CloseLocalDatabase(db);
    MV_LOG(LOG_LEVEL_INFO, kSetName, "Exit.");
    return true;
} catch (...) {
    return ExportFailed(__func__, kSourceUnit, pdwStatus, MV_STATUS_STORE_ERROR);
}
