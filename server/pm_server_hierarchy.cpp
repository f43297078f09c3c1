#include "server/pm_server_hierarchy.h"

#include <set>

#include <mysql++/exceptions.h>

#include "database/cppsqlite3.h"
#include "database/export_boundary.h"
#include "database/logging.h"
#include "database/server_statements.h"
#include "server/pm_server_support.h"
#include "server/server_call.h"

namespace {

constexpr char kSourceUnit[] = ".\\morvelan.cpp";
constexpr char kSelectServer[] = "select * from pm_server_info where pm_server_guid = %Q;";
constexpr char kUpdateStatus[] =
    "update pm_server_info set status=%d , status_update_time=%lld where pm_server_guid = %Q;";
constexpr char kSelectByStatus[] = "SELECT * FROM pm_server_info where status = %d";
constexpr int kAlertStatus = 4;

enum class WalkEnd { Master, MissingRow, Cycle };

// Follows parent_server from guid until a row whose parent_server_type (low
// 8 bits) is 0 or 1; guid then names the master.
WalkEnd WalkToMaster(mysqlpp::Connection& connection, std::string& guid) {
    static constexpr char kFunction[] = "GetMasterPMServer";
    std::set<std::string> visited;
    SqlFormatBuffer sql;
    while (visited.insert(guid).second) {
        const char* select = sql.Format(kSelectServer, guid.c_str());
        MV_LOG(LOG_LEVEL_DETAIL, kFunction, "Query: %s", select);
        CppMySqlTable rows;
        rows = RunSelect(select, connection);
        if (rows.RowCount() == 0) return WalkEnd::MissingRow;
        rows.SelectRow(0);
        const auto parentType = static_cast<uint8_t>(rows.IntValue("parent_server_type", 0));
        if (parentType == 0 || parentType == 1) return WalkEnd::Master;
        const char* parent = rows.Value("parent_server");
        guid = parent != nullptr ? parent : "";
    }
    return WalkEnd::Cycle;
}

}  // namespace

uint8_t MORVELAN_STDCALL GetMasterPMServer(std::string serverGuid, std::string* masterGuid,
                                           uint32_t* pdwStatus) try {
    static constexpr char kFunction[] = "GetMasterPMServer";
    const ServerCall call = ServerCall::Enter(kFunction, pdwStatus);
    if (serverGuid.empty() || masterGuid == nullptr) return call.Refuse();
    PmsConnection connection;
    if (!call.Open(connection, "Open database failed.")) return false;
    std::string current = serverGuid;
    try {
        const WalkEnd end = WalkToMaster(connection.Get(), current);
        if (end == WalkEnd::MissingRow) {
            MV_LOG(LOG_LEVEL_ERROR, kFunction, "No record Found, so returning.");
        } else if (end == WalkEnd::Cycle) {
            MV_LOG(LOG_LEVEL_ERROR, kFunction,
                   "Server (%s) is its own ancestor, no master found, so returning.",
                   current.c_str());
        }
        if (end != WalkEnd::Master) return call.Fail(MV_STATUS_NOT_FOUND);
    } catch (const mysqlpp::Exception& error) {
        return call.StatementFailed(error);
    }
    *masterGuid = current;
    MV_LOG(LOG_LEVEL_DETAIL, kFunction, "Master Server found = %s", current.c_str());
    return call.Succeeded(connection, LOG_LEVEL_INFO, "Success.");
} catch (...) {
    return ExportFailed(__func__, kSourceUnit, pdwStatus, MV_STATUS_SERVER_DB_ERROR);
}

uint8_t MORVELAN_STDCALL SetPMServerStatus(std::string serverGuid, uint8_t status,
                                           int64_t statusTime, uint32_t* pdwStatus) try {
    static constexpr char kFunction[] = "SetPMServerStatus";
    const ServerCall call = ServerCall::Enter(kFunction, pdwStatus);
    if (serverGuid.empty()) return call.Refuse();
    PmsConnection connection;
    if (!call.Open(connection)) return false;
    MV_LOG(LOG_LEVEL_DETAIL, kFunction, "PM Server: %s, Status: %d", serverGuid.c_str(), status);
    SqlFormatBuffer sql;
    const char* update = nullptr;
    try {
        update = sql.Format(kUpdateStatus, status, static_cast<long long>(statusTime),
                            serverGuid.c_str());
        if (!UpdateServerRow(connection.Get(), update, serverGuid)) {
            return call.Fail(MV_STATUS_NOT_FOUND, "No record Found, so returning.");
        }
    } catch (const mysqlpp::Exception& error) {
        return call.StatementFailed(error, "Query = %s", update);
    }
    return call.Succeeded(connection, LOG_LEVEL_ERROR, "Exit.");
} catch (...) {
    return ExportFailed(__func__, kSourceUnit, pdwStatus, MV_STATUS_SERVER_DB_ERROR);
}

uint8_t MORVELAN_STDCALL GetPMServerAlert(uint8_t* alert, uint32_t* pdwStatus) try {
    static constexpr char kFunction[] = "GetPMServerAlert";
    const ServerCall call = ServerCall::Enter(kFunction, pdwStatus);
    if (alert == nullptr) return call.Refuse();
    PmsConnection connection;
    if (!call.Open(connection)) return false;
    SqlFormatBuffer sql;
    const char* select = nullptr;
    try {
        select = sql.Format(kSelectByStatus, kAlertStatus);
        CppMySqlTable rows;
        rows = RunSelect(select, connection.Get());
        const int32_t count = rows.RowCount();
        MV_LOG(LOG_LEVEL_DETAIL, kFunction, "Invalid PMS count: %d.", count);
        *alert = count > 0 ? 1 : 0;
    } catch (const mysqlpp::Exception& error) {
        return call.StatementFailed(error, "Query: %s", select);
    }
    return call.Succeeded(connection, LOG_LEVEL_INFO, "Success.");
} catch (...) {
    return ExportFailed(__func__, kSourceUnit, pdwStatus, MV_STATUS_SERVER_DB_ERROR);
}
