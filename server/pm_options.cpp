#include "server/pm_options.h"

#include <mysql++/exceptions.h>

#include "database/cppsqlite3.h"
#include "database/export_boundary.h"
#include "database/logging.h"
#include "database/record_set.h"
#include "database/server_statements.h"
#include "server/server_call.h"
#include "server/server_connection.h"

namespace {

constexpr char kSourceUnit[] = ".\\morvelan.cpp";
constexpr char kReadScanNow[] = "select * from pm_patch_scan_settings;";
constexpr char kReadOdInstall[] = "select * from pm_patch_od_install_settings;";
constexpr char kWriteScanNow[] = "Update pm_patch_scan_settings set scan_mode = %d;";
constexpr char kNotOneRow[] = "invalid record Found, so returning.";

// Reads column of the one row that the query gives into *option, keeping
// the low-order 8 bits of its number; status 1 unless there is one row.
uint8_t ReadOption(const char* function, const char* query, const char* column, uint8_t* option,
                   uint32_t* pdwStatus) {
    const ServerCall call = ServerCall::Enter(function, pdwStatus);
    if (option == nullptr) return call.Refuse();
    PelmorConnection connection;
    if (!call.Open(connection)) return false;
    try {
        MV_LOG(LOG_LEVEL_DETAIL, function, "Query => (%s)", query);
        CppMySqlTable rows;
        rows = RunSelect(query, *connection);
        if (rows.RowCount() != 1) return call.Fail(MV_STATUS_NOT_FOUND, kNotOneRow);
        rows.SelectRow(0);
        *option = static_cast<uint8_t>(rows.IntValue(column, 0));
    } catch (const mysqlpp::Exception& error) {
        return call.StatementFailed(error);
    }
    return call.Succeeded(connection, LOG_LEVEL_INFO, "Success.");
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
    const ServerCall call = ServerCall::Enter(kFunction, pdwStatus);
    if (pSettings == nullptr) return call.Refuse();
    PelmorConnection connection;
    if (!call.Open(connection)) return false;
    try {
        SqlFormatBuffer sql;
        const char* statement = sql.Format(kWriteScanNow, static_cast<int>(pSettings->scan_mode));
        if (statement == nullptr) throw RecordSetError("Cannot allocate memory");
        MV_LOG(LOG_LEVEL_DETAIL, kFunction, "Query = %s", statement);
        if (RunWrite(*connection, statement) == 0 &&
            RunSelect(kReadScanNow, *connection).RowCount() == 0) {
            return call.Fail(MV_STATUS_NOT_FOUND, kNotOneRow);
        }
    } catch (const mysqlpp::Exception& error) {
        return call.StatementFailed(error);
    }
    return call.Succeeded(connection, LOG_LEVEL_INFO, "Exit.");
} catch (...) {
    return ExportFailed(__func__, kSourceUnit, pdwStatus, MV_STATUS_SERVER_DB_ERROR);
}
