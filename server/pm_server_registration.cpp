#include "server/pm_server_registration.h"

#include <cstring>

#include <mysql++/exceptions.h>

#include "database/cppsqlite3.h"
#include "database/export_boundary.h"
#include "database/logging.h"
#include "database/server_statements.h"
#include "platform/pelmor/pelmor.h"
#include "server/pm_server_support.h"
#include "server/server_call.h"
#include "server/server_named_lock.h"

namespace {

constexpr char kSourceUnit[] = ".\\morvelan.cpp";

constexpr char kSelectByName[] = "select * from pm_server_info where pm_server_name=%Q;";
constexpr char kSelectByGuid[] = "select * from pm_server_info where pm_server_guid=%Q;";
// The insert and the settings update hold the key and a clear password:
// they are never logged.
constexpr char kInsertServer[] =
    "insert into pm_server_info (pm_server_guid, pm_server, pm_server_name, port, ssl_enable, "
    "parent_server_type, parent_server, download_patch, patch_severity, filter_anchor, status, "
    "status_update_time, proxy_status, proxy_server, proxy_port, proxy_authentication, "
    "proxy_username, proxy_password, pm_server_local_ip) values (%Q, %Q, %Q, %d, %d, %d, %Q, %d, "
    "%d, %Q, %d, %lld, %d, %Q, %lu, %d, %Q, AES_ENCRYPT(%Q, %Q), %Q);";
constexpr char kUpdateServer[] =
    "update pm_server_info set port = %d, ssl_enable = %d, parent_server_type = %d, "
    "parent_server = %Q, download_patch = %d, patch_severity = %d, proxy_status = %d, "
    "proxy_server = %Q, proxy_port = %lu, proxy_authentication = %d, proxy_username = %Q, "
    "proxy_password = AES_ENCRYPT(%Q, %Q) where pm_server_guid = %Q;";
constexpr char kInsertOwnSchedule[] =
    "insert into pm_schd_patch_sync_info (pm_server_guid, enable_schedule, frequency, week_day, "
    "month_day, start_hr, start_min ) values (%Q, %d, %d, %d, %d, %d, %d);";
constexpr char kCopyDefaultSchedule[] =
    "insert into pm_schd_patch_sync_info select %Q, enable_schedule, frequency, week_day, "
    "month_day, start_hr, start_min, last_sync_date from pm_schd_patch_sync_info where "
    "pm_server_guid='default';";
constexpr char kUpdateSchedule[] =
    "Update pm_schd_patch_sync_info set enable_schedule = %d, frequency = %d, week_day = %d, "
    "month_day = %d, start_hr = %d, start_min = %d, last_sync_date = %lld  where pm_server_guid "
    "= %Q;";
constexpr char kInsertSchedule[] =
    "insert into pm_schd_patch_sync_info (pm_server_guid, enable_schedule, frequency, week_day, "
    "month_day, start_hr, start_min, last_sync_date) values (%Q, %d, %d, %d, %d, %d, %d, %lld);";
constexpr char kScheduleRowRead[] =
    "select pm_server_guid from pm_schd_patch_sync_info where pm_server_guid = %Q;";
constexpr char kUpdateAnchor[] =
    "update pm_server_info set filter_anchor = %Q where pm_server_guid = %Q;";
constexpr char kSelectChildren[] = "select * from pm_server_info where parent_server = %Q;";
constexpr char kCallRemoveProcedure[] = "CALL %s(%Q);";
constexpr char kRemoveProcedure[] = "pm_delete_patchscan_data_of_uninstalled_pms_pr";
constexpr const char* kDeleteSelections[] = {
    "delete from pm_schd_patch_sync_info where pm_server_guid = %Q;",
    "delete from pm_sync_products where pm_server_guid = %Q;",
    "delete from pm_sync_categories where pm_server_guid = %Q;",
    "delete from pm_sync_languages where pm_server_guid = %Q;",
};
constexpr char kDeleteServer[] = "delete from pm_server_info where pm_server_guid = %Q;";
constexpr char kStartTransaction[] = "start transaction;";
constexpr char kCommit[] = "commit;";
constexpr size_t kPolicyGuidBuffer = 260;
// Serialises the existence checks and inserts of every registration of the
// database: the tables have no unique key that would refuse a second row.
constexpr char kRegistrationLock[] = "morvelan_pm_server_registration";
constexpr int kRegistrationLockWaitSeconds = 5;

bool HasRows(mysqlpp::Connection& connection, const char* sql) {
    CppMySqlTable rows;
    rows = RunSelect(sql, connection);
    return rows.RowCount() > 0;
}

// MV_STATUS_PMS_NAME_EXISTS or _GUID_EXISTS when taken (the name is
// checked first), else MV_STATUS_SUCCESS. running is the text being run.
uint32_t NameOrGuidTaken(mysqlpp::Connection& connection, const std::string& name,
                         const std::string& guid, SqlFormatBuffer& sql, const char*& running) {
    running = sql.Format(kSelectByName, name.c_str());
    if (HasRows(connection, running)) return MV_STATUS_PMS_NAME_EXISTS;
    running = sql.Format(kSelectByGuid, guid.c_str());
    if (HasRows(connection, running)) return MV_STATUS_PMS_GUID_EXISTS;
    return MV_STATUS_SUCCESS;
}

// Why a new server's identity cannot be registered (the name is checked
// first), or null.
const char* MissingIdentityPart(const ADMN_PMS_IDENTITY& identity) {
    if (identity.pm_server_name.empty()) return "PM server name is empty.";
    if (identity.pm_server_guid.empty()) return "PM server GUID is empty.";
    return nullptr;
}

// Logs why AddAdmnPMServer refuses a name or GUID that is taken.
uint8_t RegistrationRefused(const ServerCall& call, uint32_t taken) {
    return call.Fail(taken, taken == MV_STATUS_PMS_NAME_EXISTS
                                ? "PM server name already exist. so returning FALSE"
                                : "PM server GUID already exist. so returning FALSE ");
}

void RunServerInsert(mysqlpp::Connection& connection,
                     const ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS& settings,
                     const std::string& key) {
    const ADMN_PMS_IDENTITY& identity = settings.identity;
    const ADMN_PMS_PROXY_SETTINGS& proxy = settings.proxy;
    SqlFormatBuffer sql;
    RunWrite(connection,
             sql.Format(kInsertServer, identity.pm_server_guid.c_str(),
                        identity.pm_server.c_str(), identity.pm_server_name.c_str(),
                        settings.port, settings.ssl_enable, settings.parent_server_type,
                        settings.parent_server.c_str(), settings.download_patch,
                        settings.patch_severity, settings.filter_anchor.c_str(),
                        identity.status, static_cast<long long>(identity.status_update_time),
                        proxy.proxy_status, proxy.proxy_server.c_str(),
                        static_cast<unsigned long>(proxy.proxy_port),
                        proxy.proxy_authentication, proxy.proxy_username.c_str(),
                        proxy.proxy_password.c_str(), key.c_str(),
                        identity.pm_server_local_ip.c_str()));
}

const char* FormatScheduleInsert(SqlFormatBuffer& sql, const std::string& guid,
                                 const ADMN_PMS_SCHEDULE_SETTINGS& schedule) {
    if (schedule.enable_schedule != 1) return sql.Format(kCopyDefaultSchedule, guid.c_str());
    return sql.Format(kInsertOwnSchedule, guid.c_str(), 1, schedule.frequency, schedule.week_day,
                      schedule.month_day, schedule.start_hr, schedule.start_min);
}

// Inserts the server row and its schedule row in one transaction, so that a
// failed schedule insert leaves no server row behind. running is the text
// being run, null while it is the server insert.
void InsertServerAndSchedule(mysqlpp::Connection& connection,
                             const ADMN_PMS_SETTINGS_WITH_SCHEDULE& server,
                             const std::string& key, SqlFormatBuffer& sql, const char*& running,
                             bool& inTransaction) {
    static constexpr char kFunction[] = "AddAdmnPMServer";
    running = kStartTransaction;
    RunStatement(connection, kStartTransaction);
    inTransaction = true;
    running = nullptr;
    RunServerInsert(connection, server.settings, key);
    MV_LOG(LOG_LEVEL_DETAIL, kFunction, "inserting settings for schedule");
    running = FormatScheduleInsert(sql, server.settings.identity.pm_server_guid, server.schedule);
    RunWrite(connection, running);
    running = kCommit;
    RunStatement(connection, kCommit);
    inTransaction = false;
}

// The settings update; false when no row has the GUID.
bool RunServerUpdate(mysqlpp::Connection& connection,
                     const ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS& settings,
                     const std::string& guid, const std::string& key) {
    const ADMN_PMS_PROXY_SETTINGS& proxy = settings.proxy;
    SqlFormatBuffer sql;
    const char* update =
        sql.Format(kUpdateServer, settings.port, settings.ssl_enable, settings.parent_server_type,
                   settings.parent_server.c_str(), settings.download_patch,
                   settings.patch_severity, proxy.proxy_status, proxy.proxy_server.c_str(),
                   static_cast<unsigned long>(proxy.proxy_port), proxy.proxy_authentication,
                   proxy.proxy_username.c_str(), proxy.proxy_password.c_str(), key.c_str(),
                   guid.c_str());
    return UpdateServerRow(connection, update, guid);
}

// Runs the schedule update when the server has a schedule row; false when
// it has none. In the call's own transaction, where the settings update
// already holds the server's pm_server_info row, a plain read tells: its
// snapshot, taken then, holds whatever an earlier update of the server
// committed, and it takes no gap lock on which another server's insert
// would wait. A caller's transaction may have read before, so there the
// update runs first and a missing row is looked up by a locking read.
bool UpdateExistingSchedule(mysqlpp::Connection& connection, const char* update,
                            const std::string& guid, bool ownTransaction) {
    if (!ownTransaction) return UpdateScheduleRow(connection, update, guid);
    SqlFormatBuffer sql;
    if (!HasRows(connection, sql.Format(kScheduleRowRead, guid.c_str()))) return false;
    RunWrite(connection, update);
    return true;
}

// The schedule update, or, for a server without a schedule row, the insert
// of the row that the update would have left. It runs after the settings
// half has locked the server's pm_server_info row until the transaction
// ends, so the updates of one server take their turns, and each finds the
// row that an earlier one inserted. A frequency other than 0 or 1 is
// written as given, as a new server's is.
void WriteSchedule(mysqlpp::Connection& connection, const ADMN_PMS_SCHEDULE_SETTINGS& schedule,
                   const std::string& guid, bool ownTransaction) {
    static constexpr char kFunction[] = "UpdateSchdSettingsForPMServer";
    SqlFormatBuffer sql;
    const char* update =
        sql.Format(kUpdateSchedule, schedule.enable_schedule, schedule.frequency, schedule.week_day,
                   schedule.month_day, schedule.start_hr, schedule.start_min, 0LL, guid.c_str());
    MV_LOG(LOG_LEVEL_DETAIL, kFunction, "Query = %s", update);
    if (UpdateExistingSchedule(connection, update, guid, ownTransaction)) return;
    const char* insert =
        sql.Format(kInsertSchedule, guid.c_str(), schedule.enable_schedule, schedule.frequency,
                   schedule.week_day, schedule.month_day, schedule.start_hr, schedule.start_min,
                   0LL);
    MV_LOG(LOG_LEVEL_DETAIL, kFunction, "No schedule row, so inserting it: %s", insert);
    RunWrite(connection, insert);
}

// Hands the settings' port and SSL flag to the policies that name the
// server; a failure is only logged, as the settings half's record.
void CopySettingsToPolicies(const ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS& settings,
                            uintptr_t policyArgument) {
    static constexpr char kFunction[] = "UpdateSettingsForPMServer";
    uint32_t error = 0;
    if (!DBUpdatePMSSettingsInPolicies(settings.identity.pm_server_guid.c_str(), settings.port,
                                       settings.ssl_enable, policyArgument, &error)) {
        MV_LOG(LOG_LEVEL_ERROR, kFunction,
               "DBUpdatePMSSettingsInPolicies failed, Error: %lu but not returning.",
               static_cast<unsigned long>(error));
    }
}

}  // namespace

uint8_t MORVELAN_STDCALL AddAdmnPMServer(ADMN_PMS_SETTINGS_WITH_SCHEDULE* server,
                                         uint32_t* pdwStatus) try {
    static constexpr char kFunction[] = "AddAdmnPMServer";
    const ServerCall call = ServerCall::Enter(kFunction, pdwStatus);
    if (server == nullptr) return call.Refuse();
    const ADMN_PMS_IDENTITY& identity = server->settings.identity;
    if (const char* missing = MissingIdentityPart(identity)) return call.Refuse(missing);
    std::string key;
    if (!LoadProxyPasswordKey(kFunction, key, pdwStatus)) return false;
    PmsConnection connection;
    if (!call.Open(connection)) return false;
    MV_LOG(LOG_LEVEL_DETAIL, kFunction, "Adding server name: %s IP: %s Port: %d",
           identity.pm_server_name.c_str(), identity.pm_server.c_str(), server->settings.port);
    SqlFormatBuffer sql;
    const char* running = nullptr;
    bool inTransaction = false;
    try {
        const ServerNamedLock lock(connection.Get(), kRegistrationLock,
                                   kRegistrationLockWaitSeconds);
        if (!lock.Held()) {
            return call.Fail(MV_STATUS_SERVER_DB_ERROR,
                             "PM server registration lock not obtained, so returning FALSE");
        }
        const uint32_t taken = NameOrGuidTaken(connection.Get(), identity.pm_server_name,
                                               identity.pm_server_guid, sql, running);
        if (taken != MV_STATUS_SUCCESS) return RegistrationRefused(call, taken);
        InsertServerAndSchedule(connection.Get(), *server, key, sql, running, inTransaction);
    } catch (const mysqlpp::Exception& error) {
        if (running == nullptr) {
            SecretStatementError(kFunction, error, pdwStatus);
        } else {
            call.StatementFailed(error, "Query: %s", running);
        }
        if (inTransaction) RollbackQuietly(connection.Get());
        return false;
    }
    return call.Succeeded(connection, LOG_LEVEL_ERROR, "Exit.");
} catch (...) {
    return ExportFailed(__func__, kSourceUnit, pdwStatus, MV_STATUS_SERVER_DB_ERROR);
}

uint8_t MORVELAN_STDCALL AddPMSValidations(std::string serverGuid, std::string serverName,
                                           uint32_t* pdwStatus) try {
    static constexpr char kFunction[] = "AddPMSValidations";
    const ServerCall call = ServerCall::Enter(kFunction, pdwStatus);
    if (serverGuid.empty() || serverName.empty()) return call.Refuse();
    MV_LOG(LOG_LEVEL_DETAIL, kFunction, "PMServerGUID: %s, PMServerName: %s", serverGuid.c_str(),
           serverName.c_str());
    PmsConnection connection;
    if (!call.Open(connection)) return false;
    SqlFormatBuffer sql;
    const char* running = nullptr;
    try {
        const uint32_t taken =
            NameOrGuidTaken(connection.Get(), serverName, serverGuid, sql, running);
        if (taken == MV_STATUS_PMS_NAME_EXISTS) {
            MV_LOG(LOG_LEVEL_ERROR, kFunction, "PM server name already exist.");
        } else if (taken == MV_STATUS_PMS_GUID_EXISTS) {
            MV_LOG(LOG_LEVEL_ERROR, kFunction, "PM server GUID already exist.");
        }
        if (taken != MV_STATUS_SUCCESS) return call.Fail(taken);
    } catch (const mysqlpp::Exception& error) {
        return call.StatementFailed(error, "Query: %s", running);
    }
    return call.Succeeded(connection, LOG_LEVEL_ERROR, "Exit.");
} catch (...) {
    return ExportFailed(__func__, kSourceUnit, pdwStatus, MV_STATUS_SERVER_DB_ERROR);
}

namespace {

// The connection that both halves of one UpdateAdmnPMSettings call run on:
// the caller's, inside the caller's transaction, or, without a handle, the
// call's own, which the first half opens with a transaction that the call
// commits and that is rolled back on every other way out.
class PmsUpdateConnection {
public:
    explicit PmsUpdateConnection(mysqlpp::Connection* callers) : connection_(callers) {}
    ~PmsUpdateConnection() {
        if (!begun_) return;
        try {
            RollbackQuietly(connection_.Get());
        } catch (...) {
            // Closing the connection rolls back as well.
        }
    }
    PmsUpdateConnection(const PmsUpdateConnection&) = delete;
    PmsUpdateConnection& operator=(const PmsUpdateConnection&) = delete;

    // True when the updates run in the call's own transaction.
    bool OwnTransaction() const { return connection_.Own(); }
    // A connection at hand, the call's own with its transaction begun; a
    // failure to open or to begin is logged through half.
    bool Open(const ServerCall& half);
    mysqlpp::Connection& Get() { return connection_.Get(); }
    void AfterFailedStatement() { connection_.AfterFailedStatement(); }
    // Commits the call's own transaction and closes its connection; a
    // failure is logged through call.
    bool Commit(const ServerCall& call);

private:
    PmsConnection connection_;
    bool opened_ = false;
    bool begun_ = false;
};

bool PmsUpdateConnection::Open(const ServerCall& half) {
    if (opened_) return true;
    if (!half.Open(connection_)) return false;
    opened_ = true;
    if (!OwnTransaction()) return true;
    try {
        RunStatement(Get(), kStartTransaction);
    } catch (const mysqlpp::Exception& error) {
        return half.StatementFailed(error);
    }
    begun_ = true;
    return true;
}

bool PmsUpdateConnection::Commit(const ServerCall& call) {
    try {
        RunStatement(Get(), kCommit);
    } catch (const mysqlpp::Exception& error) {
        return call.StatementFailed(error);
    }
    begun_ = false;
    connection_.Close();
    return true;
}

// The settings half. On the caller's transaction it hands the settings to
// the policies at once; for the call's own transaction the call does that
// once the transaction has committed.
uint8_t UpdateSettingsForPMServer(ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS* settings,
                                  uint32_t* pdwStatus, const std::string& serverGuid,
                                  uintptr_t policyArgument, PmsUpdateConnection& connection) {
    static constexpr char kFunction[] = "UpdateSettingsForPMServer";
    const ServerCall call = ServerCall::Enter(kFunction, pdwStatus);
    if (settings == nullptr || serverGuid.empty()) return call.Refuse();
    std::string key;
    if (!LoadProxyPasswordKey(kFunction, key, pdwStatus)) return false;
    if (!connection.Open(call)) return false;
    MV_LOG(LOG_LEVEL_DETAIL, kFunction, "Updating server (%s) With Port (%d)",
           settings->identity.pm_server.c_str(), settings->port);
    try {
        if (!RunServerUpdate(connection.Get(), *settings, serverGuid, key)) {
            return call.Fail(MV_STATUS_NOT_FOUND, "No record Found, so returning.");
        }
    } catch (const mysqlpp::Exception& error) {
        connection.AfterFailedStatement();
        return SecretStatementError(kFunction, error, pdwStatus);
    }
    if (!connection.OwnTransaction()) CopySettingsToPolicies(*settings, policyArgument);
    return call.Succeeded(LOG_LEVEL_ERROR, "Exit.");
}

uint8_t UpdateSchdSettingsForPMServer(ADMN_PMS_SCHEDULE_SETTINGS* schedule, uint32_t* pdwStatus,
                                      const std::string& serverGuid,
                                      PmsUpdateConnection& connection) {
    static constexpr char kFunction[] = "UpdateSchdSettingsForPMServer";
    const ServerCall call = ServerCall::Enter(kFunction, pdwStatus);
    if (schedule == nullptr || serverGuid.empty()) return call.Refuse();
    if (!connection.Open(call)) return false;
    MV_LOG(LOG_LEVEL_DETAIL, kFunction, "updating server (%s) ", serverGuid.c_str());
    try {
        WriteSchedule(connection.Get(), *schedule, serverGuid, connection.OwnTransaction());
    } catch (const mysqlpp::Exception& error) {
        connection.AfterFailedStatement();
        return call.StatementFailed(error);
    }
    return call.Succeeded(LOG_LEVEL_INFO, "Exit.");
}

}  // namespace

uint8_t MORVELAN_STDCALL UpdateAdmnPMSettings(std::string serverGuid,
                                              ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS* settings,
                                              ADMN_PMS_SCHEDULE_SETTINGS* schedule,
                                              uintptr_t policyArgument, uint32_t* pdwStatus,
                                              TRANSACTION_HANDLE hTransaction) try {
    static constexpr char kFunction[] = "UpdateAdmnPMSettings";
    const ServerCall call = ServerCall::Enter(kFunction, pdwStatus);
    if (serverGuid.empty() || settings == nullptr || schedule == nullptr) return call.Refuse();
    if (TransactionEnded(hTransaction)) {
        return call.Fail(MV_STATUS_SERVER_DB_ERROR, kTransactionEnded);
    }
    PmsUpdateConnection connection(TransactionConnection(hTransaction));
    if (!UpdateSettingsForPMServer(settings, pdwStatus, serverGuid, policyArgument, connection)) {
        MV_LOG(LOG_LEVEL_ERROR, kFunction, "Get the settings for PM Server failed.");
        return false;
    }
    if (!UpdateSchdSettingsForPMServer(schedule, pdwStatus, serverGuid, connection)) {
        MV_LOG(LOG_LEVEL_ERROR, kFunction, "Get the schedule settings for PM Server failed.");
        return false;
    }
    if (connection.OwnTransaction()) {
        if (!connection.Commit(call)) return false;
        CopySettingsToPolicies(*settings, policyArgument);
    }
    MV_LOG(LOG_LEVEL_INFO, kFunction, "Success.");
    return true;
} catch (...) {
    return ExportFailed(__func__, kSourceUnit, pdwStatus, MV_STATUS_SERVER_DB_ERROR);
}

uint8_t MORVELAN_STDCALL UpdatePMServerAnchor(const std::string* serverGuid,
                                              const std::string* filterAnchor,
                                              uint32_t* pdwStatus) try {
    static constexpr char kFunction[] = "UpdatePMServerAnchor";
    const ServerCall call = ServerCall::Enter(kFunction, pdwStatus);
    if (filterAnchor == nullptr || filterAnchor->empty() || serverGuid == nullptr ||
        serverGuid->empty()) {
        return call.Refuse();
    }
    PmsConnection connection;
    if (!call.Open(connection)) return false;
    MV_LOG(LOG_LEVEL_DETAIL, kFunction, "Updating server: %s", serverGuid->c_str());
    try {
        SqlFormatBuffer sql;
        const char* update = sql.Format(kUpdateAnchor, filterAnchor->c_str(), serverGuid->c_str());
        MV_LOG(LOG_LEVEL_DETAIL, kFunction, "Query = %s", update);
        if (!UpdateServerRow(connection.Get(), update, *serverGuid)) {
            return call.Fail(MV_STATUS_NOT_FOUND, "No record Found, so returning.");
        }
    } catch (const mysqlpp::Exception& error) {
        return call.StatementFailed(error);
    }
    return call.Succeeded(connection, LOG_LEVEL_ERROR, "Exit.");
} catch (...) {
    return ExportFailed(__func__, kSourceUnit, pdwStatus, MV_STATUS_SERVER_DB_ERROR);
}

namespace {

// Whether a policy names the server; false when the check itself failed.
bool CheckPolicyUse(const char* function, const std::string& guid, uint8_t* inUse) {
    char policyGuid[kPolicyGuidBuffer] = {};
    std::strncpy(policyGuid, guid.c_str(), sizeof policyGuid - 1);
    uint32_t error = 0;
    if (!DBIsPMServerUsedInPolicy(policyGuid, inUse, &error)) {
        MV_LOG(LOG_LEVEL_ERROR, function, "DBIsPMServerUsedInPolicy failed, Error: %lu.",
               static_cast<unsigned long>(error));
        return false;
    }
    return true;
}

// The procedure, then the server's rows, last its pm_server_info row.
void DeleteServerRows(mysqlpp::Connection& connection, const std::string& guid,
                      SqlFormatBuffer& sql, const char*& running) {
    static constexpr char kFunction[] = "RemovePMServer";
    running = sql.Format(kCallRemoveProcedure, kRemoveProcedure, guid.c_str());
    MV_LOG(LOG_LEVEL_DETAIL, kFunction, "Query: %s", running);
    RunWrite(connection, running);
    for (const char* format : kDeleteSelections) {
        running = sql.Format(format, guid.c_str());
        RunWrite(connection, running);
    }
    running = sql.Format(kDeleteServer, guid.c_str());
    MV_LOG(LOG_LEVEL_DETAIL, kFunction, "Query = %s", running);
    RunWrite(connection, running);
}

// Removes the server in one transaction that first locks its
// pm_server_info row, so that the remove and an update of the server take
// turns, and that a failure changes nothing. False, with nothing removed,
// when the server is the parent of another. running is the text being run.
bool RemoveServer(mysqlpp::Connection& connection, const std::string& guid, SqlFormatBuffer& sql,
                  const char*& running) {
    running = kStartTransaction;
    RunStatement(connection, kStartTransaction);
    try {
        running = sql.Format(kLockServerRow, guid.c_str());
        RunBoundedSelect(running, connection);
        running = sql.Format(kSelectChildren, guid.c_str());
        if (HasRows(connection, running)) {
            RollbackQuietly(connection);
            return false;
        }
        DeleteServerRows(connection, guid, sql, running);
        running = kCommit;
        RunStatement(connection, kCommit);
    } catch (...) {
        RollbackQuietly(connection);
        throw;
    }
    return true;
}

}  // namespace

uint8_t MORVELAN_STDCALL RemovePMServer(const std::string* serverGuid, uint8_t* inUse,
                                        uint32_t* pdwStatus) try {
    static constexpr char kFunction[] = "RemovePMServer";
    const ServerCall call = ServerCall::Enter(kFunction, pdwStatus);
    if (serverGuid == nullptr || serverGuid->empty() || inUse == nullptr) return call.Refuse();
    if (!CheckPolicyUse(kFunction, *serverGuid, inUse)) return call.Fail(MV_STATUS_STORE_ERROR);
    if (*inUse == 1) {
        MV_LOG(LOG_LEVEL_ERROR, kFunction, "PM server is already in use, so can't remove it.");
        return false;
    }
    PmsConnection connection;
    if (!call.Open(connection)) return false;
    MV_LOG(LOG_LEVEL_DETAIL, kFunction, "Removing PM server: %s", serverGuid->c_str());
    SqlFormatBuffer sql;
    const char* running = nullptr;
    try {
        if (!RemoveServer(connection.Get(), *serverGuid, sql, running)) {
            return call.Fail(MV_STATUS_PMS_IS_PARENT,
                             "this is parent server of any PMS, so can't remove it");
        }
    } catch (const mysqlpp::Exception& error) {
        return call.StatementFailed(error, "Query = %s", running);
    }
    return call.Succeeded(connection, LOG_LEVEL_ERROR, "Exit.");
} catch (...) {
    return ExportFailed(__func__, kSourceUnit, pdwStatus, MV_STATUS_SERVER_DB_ERROR);
}
