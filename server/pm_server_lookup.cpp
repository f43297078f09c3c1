#include "server/pm_server_lookup.h"

#include <memory>
#include <new>

#include <mysql++/exceptions.h>

#include "database/cppsqlite3.h"
#include "database/export_boundary.h"
#include "database/logging.h"
#include "database/server_statements.h"
#include "platform/pelmor/pelmor.h"
#include "server/internal.h"
#include "server/pm_server_support.h"
#include "server/server_call.h"

namespace {

constexpr char kSourceUnit[] = ".\\morvelan.cpp";
// Both selects hold the key: they are never logged. A stored password of
// zero bytes is an empty one; AES_DECRYPT would give it as NULL, as it gives
// a value that the key does not decrypt.
constexpr char kSelectServer[] =
    "select *, if(length(proxy_password) = 0, '', AES_DECRYPT(proxy_password, %Q)) "
    "as proxy_password_decrpyted from pm_server_info where pm_server_guid = %Q";
constexpr char kSelectAllServers[] =
    "select *, if(length(proxy_password) = 0, '', AES_DECRYPT(proxy_password, %Q)) "
    "as proxy_password_decrpyted from pm_server_info where pm_server_guid != %Q";
constexpr char kDefaultRowGuid[] = "default";
constexpr char kSelectSchedule[] = "select * from pm_schd_patch_sync_info where pm_server_guid = %Q;";

// The selected row's schedule columns, each stored in its member's width.
void CopyScheduleRow(ADMN_PMS_SCHEDULE_SETTINGS& schedule, IRecordSet& rows) {
    schedule.enable_schedule = static_cast<uint8_t>(LeadingInt64(rows.Value("enable_schedule")));
    const int64_t frequency = LeadingInt64(rows.Value("frequency"));
    if (frequency == 0 || frequency == 1) schedule.frequency = static_cast<int32_t>(frequency);
    schedule.week_day = static_cast<uint8_t>(LeadingInt64(rows.Value("week_day")));
    schedule.month_day = static_cast<uint8_t>(LeadingInt64(rows.Value("month_day")));
    schedule.start_hr = static_cast<uint16_t>(LeadingInt64(rows.Value("start_hr")));
    schedule.start_min = static_cast<uint16_t>(LeadingInt64(rows.Value("start_min")));
}

uint8_t CopyFailed(const char* function, const uint32_t* pdwStatus) {
    MV_LOG(LOG_LEVEL_ERROR, function, "CopyPMSettingsFromDB failed, Error : %d.",
           static_cast<int>(*pdwStatus));
    return false;
}

// Appends a copy of every row; false when a row cannot be copied.
bool CopyAllRows(CppMySqlTable& rows, ADMN_PMS_SETTINGS_LIST& list, uint32_t* pdwStatus) {
    ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS working;
    list.items.reserve(static_cast<size_t>(rows.RowCount()));
    for (int32_t row = 0; row < rows.RowCount(); ++row) {
        rows.SelectRow(row);
        if (!CopyPMSettingsFromDB(&working, &rows, pdwStatus)) return false;
        list.items.push_back(working);
    }
    return true;
}

}  // namespace

uint8_t MORVELAN_STDCALL GetPMServerInfo(std::string serverGuid,
                                         ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS* settings,
                                         uint32_t* pdwStatus, TRANSACTION_HANDLE hTransaction) try {
    static constexpr char kFunction[] = "GetPMServerInfo";
    const ServerCall call = ServerCall::Enter(kFunction, pdwStatus);
    if (settings == nullptr || serverGuid.empty()) return call.Refuse();
    if (TransactionEnded(hTransaction)) {
        return call.Fail(MV_STATUS_SERVER_DB_ERROR, kTransactionEnded);
    }
    std::string key;
    if (!LoadProxyPasswordKey(kFunction, key, pdwStatus)) return false;
    PmsConnection connection(TransactionConnection(hTransaction));
    if (!call.Open(connection)) return false;
    try {
        SqlFormatBuffer sql;
        CppMySqlTable rows;
        rows = RunSelect(sql.Format(kSelectServer, key.c_str(), serverGuid.c_str()),
                         connection.Get());
        const int32_t count = rows.RowCount();
        if (count != 1) {
            MV_LOG(LOG_LEVEL_ERROR, kFunction, "Number of records found = %d != 1, so returning.",
                   count);
            return call.Fail(MV_STATUS_NOT_FOUND);
        }
        rows.SelectRow(0);
        if (!CopyPMSettingsFromDB(settings, &rows, pdwStatus)) {
            return CopyFailed(kFunction, pdwStatus);
        }
    } catch (const mysqlpp::Exception& error) {
        connection.AfterFailedStatement();
        return SecretStatementError(kFunction, error, pdwStatus);
    }
    return call.Succeeded(connection, LOG_LEVEL_INFO, "Success.");
} catch (...) {
    return ExportFailed(__func__, kSourceUnit, pdwStatus, MV_STATUS_SERVER_DB_ERROR);
}

uint8_t MORVELAN_STDCALL GetPMServerInfoEx(const std::string* serverGuid,
                                           ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS** settings,
                                           uint32_t* pdwStatus) try {
    static constexpr char kFunction[] = "GetPMServerInfoEx";
    MV_LOG(LOG_LEVEL_DETAIL, kFunction, "Called...");
    if (serverGuid == nullptr || settings == nullptr) {
        MV_LOG(LOG_LEVEL_ERROR, kFunction, "invalid input.");
        return false;
    }
    std::unique_ptr<ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS> record(
        new (std::nothrow) ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS());
    if (!record) {
        MV_LOG(LOG_LEVEL_ERROR, kFunction,
               "memory alloc failed (ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS).");
        return false;
    }
    if (!GetPMServerInfo(*serverGuid, record.get(), pdwStatus, nullptr)) {
        MV_LOG(LOG_LEVEL_ERROR, kFunction, "GetPMServerInfo failed. Error : %d.",
               static_cast<int>(*pdwStatus));
        return false;
    }
    *settings = record.release();
    MV_LOG(LOG_LEVEL_DETAIL, kFunction, "Success.");
    return true;
} catch (...) {
    return ExportFailed(__func__, kSourceUnit, pdwStatus, MV_STATUS_SERVER_DB_ERROR);
}

uint8_t MORVELAN_STDCALL FreePMServerInfoEx(
    ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS* pAdmnPMSett) try {
    static constexpr char kFunction[] = "FreePMServerInfoEx";
    MV_LOG(LOG_LEVEL_DETAIL, kFunction, "Called...");
    if (pAdmnPMSett == nullptr) {
        MV_LOG(LOG_LEVEL_ERROR, kFunction, "NULL == pAdmnPMSett.");
        return false;
    }
    delete pAdmnPMSett;
    MV_LOG(LOG_LEVEL_DETAIL, kFunction, "Success.");
    return true;
} catch (...) {
    return ExportFailed(__func__, kSourceUnit);
}

uint8_t MORVELAN_STDCALL GetAllPMServerSettings(P_ADMN_PMS_SETTINGS_LIST* list,
                                                uint32_t* pdwStatus) try {
    static constexpr char kFunction[] = "GetAllPMServerSettings";
    MV_LOG(LOG_LEVEL_DETAIL, kFunction, "Called...");
    if (list == nullptr) {
        MV_LOG(LOG_LEVEL_ERROR, kFunction, "invalid input.");
        return false;
    }
    const ServerCall call(kFunction, pdwStatus);
    std::string key;
    if (!LoadProxyPasswordKey(kFunction, key, pdwStatus)) return false;
    PmsConnection connection;
    if (!call.Open(connection)) return false;
    std::unique_ptr<ADMN_PMS_SETTINGS_LIST> servers(new (std::nothrow) ADMN_PMS_SETTINGS_LIST());
    if (!servers) {
        return call.Fail(MV_STATUS_STORE_ERROR, "memory alloc failed (P_ADMN_PMS_SETTINGS_LIST).");
    }
    try {
        SqlFormatBuffer sql;
        CppMySqlTable rows =
            RunSelect(sql.Format(kSelectAllServers, key.c_str(), kDefaultRowGuid), connection.Get());
        if (rows.RowCount() == 0) return call.Fail(MV_STATUS_NOT_FOUND, "No records found");
        if (!CopyAllRows(rows, *servers, pdwStatus)) return CopyFailed(kFunction, pdwStatus);
    } catch (const mysqlpp::Exception& error) {
        return SecretStatementError(kFunction, error, pdwStatus);
    }
    *list = servers.release();
    return call.Succeeded(connection, LOG_LEVEL_DETAIL, "Success.");
} catch (...) {
    return ExportFailed(__func__, kSourceUnit, pdwStatus, MV_STATUS_SERVER_DB_ERROR);
}

uint8_t MORVELAN_STDCALL FreeAllPMServerSettings(P_ADMN_PMS_SETTINGS_LIST pAdmnPMSSettingst) try {
    static constexpr char kFunction[] = "FreeAllPMServerSettings";
    MV_LOG(LOG_LEVEL_DETAIL, kFunction, "Called...");
    if (pAdmnPMSSettingst == nullptr) {
        MV_LOG(LOG_LEVEL_ERROR, kFunction, "NULL == pAdmnPMSSettingst.");
        return false;
    }
    delete pAdmnPMSSettingst;
    MV_LOG(LOG_LEVEL_DETAIL, kFunction, "Success.");
    return true;
} catch (...) {
    return ExportFailed(__func__, kSourceUnit);
}

uint8_t GetSchdSettingsForPMServer(ADMN_PMS_SCHEDULE_SETTINGS* schedule, uint32_t* pdwStatus,
                                   std::string serverGuid) {
    static constexpr char kFunction[] = "GetSchdSettingsForPMServer";
    const ServerCall call = ServerCall::Enter(kFunction, pdwStatus);
    if (schedule == nullptr || serverGuid.empty()) return call.Refuse();
    PmsConnection connection;
    if (!call.Open(connection)) return false;
    try {
        MV_LOG(LOG_LEVEL_DETAIL, kFunction, "GUID for which record is to be fetch => (%s)",
               serverGuid.c_str());
        SqlFormatBuffer sql;
        const char* select = sql.Format(kSelectSchedule, serverGuid.c_str());
        MV_LOG(LOG_LEVEL_DETAIL, kFunction, "Query => (%s)", select);
        CppMySqlTable rows;
        rows = RunSelect(select, connection.Get());
        MV_LOG(LOG_LEVEL_DETAIL, kFunction, "Number of rows found = %d", rows.RowCount());
        if (rows.RowCount() != 1) {
            return call.Fail(MV_STATUS_NOT_FOUND, "No record Found, so returning.");
        }
        rows.SelectRow(0);
        schedule->pm_server_guid = serverGuid;
        CopyScheduleRow(*schedule, rows);
    } catch (const mysqlpp::Exception& error) {
        return call.StatementFailed(error);
    }
    return call.Succeeded(connection, LOG_LEVEL_INFO, "Success.");
}

uint8_t MORVELAN_STDCALL GetAdmnPatchMgmtSettings(std::string serverGuid,
                                                  ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS* settings,
                                                  ADMN_PMS_SCHEDULE_SETTINGS* schedule,
                                                  uint32_t* pdwStatus) try {
    static constexpr char kFunction[] = "GetAdmnPatchMgmtSettings";
    const ServerCall call = ServerCall::Enter(kFunction, pdwStatus);
    if (serverGuid.empty() || settings == nullptr || schedule == nullptr) return call.Refuse();
    if (!GetPMServerInfo(serverGuid, settings, pdwStatus, nullptr)) {
        MV_LOG(LOG_LEVEL_ERROR, kFunction, "Get the settings for PM Server failed.");
        return false;
    }
    if (!GetSchdSettingsForPMServer(schedule, pdwStatus, serverGuid)) {
        MV_LOG(LOG_LEVEL_ERROR, kFunction, "Get the schedule settings for PM Server failed.");
        return false;
    }
    MV_LOG(LOG_LEVEL_INFO, kFunction, "Success.");
    return true;
} catch (...) {
    return ExportFailed(__func__, kSourceUnit, pdwStatus, MV_STATUS_SERVER_DB_ERROR);
}

uint8_t MORVELAN_STDCALL GetAdmnPatchMgmtServers(void* serverList, uint32_t* pdwStatus) try {
    static constexpr char kFunction[] = "GetAdmnPatchMgmtServers";
    const ServerCall call = ServerCall::Enter(kFunction, pdwStatus);
    if (serverList == nullptr) return call.Refuse();
    uint32_t error = 0;
    if (!DBGetAdmnPatchMgmtServers(serverList, &error)) {
        MV_LOG(LOG_LEVEL_ERROR, kFunction, "DBGetAdmnPatchMgmtServers failed, Error: %lu.",
               static_cast<unsigned long>(error));
        return call.Fail(MV_STATUS_SERVER_DB_ERROR);
    }
    return call.Succeeded(LOG_LEVEL_INFO, "Success.");
} catch (...) {
    return ExportFailed(__func__, kSourceUnit, pdwStatus, MV_STATUS_SERVER_DB_ERROR);
}
