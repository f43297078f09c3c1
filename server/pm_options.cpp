#include "server/pm_options.h"

#include <mysql++/exceptions.h>

#include "database/cppsqlite3.h"
#include "database/logging.h"
#include "database/record_set.h"
#include "database/server_statements.h"
#include "exports/export_boundary.h"
#include "server/server_connection.h"

namespace {

constexpr char kSourceUnit[] = ".\\morvelan.cpp";
constexpr char kReadScanNow[] = "select * from pm_patch_scan_settings;";
constexpr char kReadOdInstall[] = "select * from pm_patch_od_install_settings;";
constexpr char kWriteScanNow[] = "Update pm_patch_scan_settings set scan_mode = %d;";
constexpr char kNotOneRow[] = "invalid record Found, so returning.";

uint8_t Refuse(const char* function, uint32_t* pdwStatus) {
    MV_LOG(LOG_LEVEL_ERROR, function, "Invalid input to function.");
    *pdwStatus = MV_STATUS_INVALID_INPUT;
    return false;
}

bool Open(const char* function, PelmorConnection& connection, uint32_t* pdwStatus) {
    if (connection.Open()) return true;
    MV_LOG(LOG_LEVEL_ERROR, function, "DBOpenMySQLDatabase failed.");
    *pdwStatus = MV_STATUS_STORE_ERROR;
    return false;
}

uint8_t ServerError(const char* function, const mysqlpp::Exception& error, uint32_t* pdwStatus) {
    MV_LOG(LOG_LEVEL_ERROR, function, "MySQL Exception: %s", error.what());
    *pdwStatus = MV_STATUS_SERVER_DB_ERROR;
    return false;
}

// Reads column of the one row that the query gives into *option, keeping
// the low-order 8 bits of its number; status 1 unless there is one row.
uint8_t ReadOption(const char* function, const char* query, const char* column, uint8_t* option,
                   uint32_t* pdwStatus) {
    MV_LOG(LOG_LEVEL_INFO, function, "Called...");
    *pdwStatus = MV_STATUS_FAILED;
    if (option == nullptr) return Refuse(function, pdwStatus);
    PelmorConnection connection;
    if (!Open(function, connection, pdwStatus)) return false;
    try {
        MV_LOG(LOG_LEVEL_DETAIL, function, "Query => (%s)", query);
        CppMySqlTable rows;
        rows = RunSelect(query, *connection);
        if (rows.RowCount() != 1) {
            MV_LOG(LOG_LEVEL_ERROR, function, "%s", kNotOneRow);
            *pdwStatus = MV_STATUS_NOT_FOUND;
            return false;
        }
        rows.SelectRow(0);
        *option = static_cast<uint8_t>(rows.IntValue(column, 0));
    } catch (const mysqlpp::Exception& error) {
        return ServerError(function, error, pdwStatus);
    }
    *pdwStatus = MV_STATUS_SUCCESS;
    connection.Close();
    MV_LOG(LOG_LEVEL_INFO, function, "Success.");
    return true;
}

}  // namespace

uint8_t MORVELAN_STDCALL GetPatchScanNowSettings(PM_SCAN_NOW_SETTINGS* pSettings,
                                                 uint32_t* pdwStatus) try {
    return ReadOption("GetPatchScanNowSettings", kReadScanNow, "scan_mode",
                      pSettings != nullptr ? &pSettings->scan_mode : nullptr, pdwStatus);
} catch (...) {
    return ExportFailed(__func__, kSourceUnit, pdwStatus, MV_STATUS_SERVER_DB_ERROR);
}

uint8_t MORVELAN_STDCALL GetPatchODInstallSettings(PM_OD_INSTALL_SETTINGS* pSettings,
                                                   uint32_t* pdwStatus) try {
    return ReadOption("GetPatchODInstallSettings", kReadOdInstall, "auto_restart",
                      pSettings != nullptr ? &pSettings->auto_restart : nullptr, pdwStatus);
} catch (...) {
    return ExportFailed(__func__, kSourceUnit, pdwStatus, MV_STATUS_SERVER_DB_ERROR);
}

// An update that changes no row is success only when the table has a row
// (the value may already be the one stored).
uint8_t MORVELAN_STDCALL SetPatchScanNowSettings(const PM_SCAN_NOW_SETTINGS* pSettings,
                                                 uint32_t* pdwStatus) try {
    static constexpr char kFunction[] = "SetPatchScanNowSettings";
    MV_LOG(LOG_LEVEL_INFO, kFunction, "Called...");
    *pdwStatus = MV_STATUS_FAILED;
    if (pSettings == nullptr) return Refuse(kFunction, pdwStatus);
    PelmorConnection connection;
    if (!Open(kFunction, connection, pdwStatus)) return false;
    try {
        SqlFormatBuffer sql;
        const char* statement = sql.Format(kWriteScanNow, static_cast<int>(pSettings->scan_mode));
        if (statement == nullptr) throw RecordSetError("Cannot allocate memory");
        MV_LOG(LOG_LEVEL_DETAIL, kFunction, "Query = %s", statement);
        if (RunStatement(*connection, statement) == 0 &&
            RunSelect(kReadScanNow, *connection).RowCount() == 0) {
            MV_LOG(LOG_LEVEL_ERROR, kFunction, "%s", kNotOneRow);
            *pdwStatus = MV_STATUS_NOT_FOUND;
            return false;
        }
    } catch (const mysqlpp::Exception& error) {
        return ServerError(kFunction, error, pdwStatus);
    }
    *pdwStatus = MV_STATUS_SUCCESS;
    connection.Close();
    MV_LOG(LOG_LEVEL_INFO, kFunction, "Exit.");
    return true;
} catch (...) {
    return ExportFailed(__func__, kSourceUnit, pdwStatus, MV_STATUS_SERVER_DB_ERROR);
}
