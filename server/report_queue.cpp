#include "server/report_queue.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>

#include <mysql++/exceptions.h>

#include "database/cppsqlite3.h"
#include "database/export_boundary.h"
#include "database/logging.h"
#include "database/server_statements.h"
#include "server/server_call.h"
#include "server/server_connection.h"

namespace {

constexpr char kSourceUnit[] = ".\\morvelan.cpp";

constexpr char kInsertTask[] =
    "insert into rpt_merging_task (client_guid, emergency_id, rpt_data ) values (?,?,?);";
constexpr char kSelectForClient[] =
    "select * from rpt_merging_task where client_guid=%Q limit 0, 1;";
constexpr char kSelectAny[] = "select * from rpt_merging_task limit 0, 1;";
constexpr char kSelectNotBusy[] =
    "select * from rpt_merging_task where client_guid NOT IN %s limit 0, 1;";
constexpr char kCopyTask[] =
    "insert into rpt_merging_task (client_guid, emergency_id, rpt_data, retry_count ) select "
    "client_guid, emergency_id, rpt_data, retry_count + 1 from rpt_merging_task where "
    "task_id=%lu;";
constexpr char kDeleteTask[] = "delete from rpt_merging_task where task_id=%lu;";
// The re-add's own rollback, with its trailing blank.
constexpr char kRollback[] = "rollback; ";
constexpr char kTruncate[] = "TRUNCATE TABLE rpt_merging_task;";
// Held from the second emptiness check to the TRUNCATE, so that no task
// queued in between is removed with the table's contents.
constexpr char kLockQueue[] = "LOCK TABLES rpt_merging_task WRITE;";
constexpr char kUnlockQueue[] = "UNLOCK TABLES;";
// The longest that each statement of a removal waits for another session's
// table lock (the server's default is a day) or row lock (50 s by default).
constexpr unsigned kRemovalLockWaitSeconds = 5;

constexpr size_t kGuidCapacity = sizeof(RPT_PROC_TASK::client_guid);

// Checks the inputs and opens the connection; false with the status
// written when the call cannot go on.
bool StartCall(const ServerCall& call, bool inputsPresent, PelmorConnection& connection) {
    if (!inputsPresent) return call.Refuse();
    return call.Open(connection);
}

// The text of a fixed-size member that may lack its NUL.
std::string BoundedText(const char* text, size_t capacity) {
    return std::string(text, strnlen(text, capacity));
}

bool InsertTask(mysqlpp::Connection& connection, const RPT_PROC_TASK& task) {
    MySqlStatement statement(connection);
    SqlFormatBuffer insert;
    // a failed preparation fails the execution
    statement.Prepare(WithBoundedLockWaits(insert, connection, kInsertTask));
    const std::string guid = BoundedText(task.client_guid, kGuidCapacity);
    int32_t emergencyId = task.emergency_id;
    return BindAndExecute(statement, {{MYSQL_TYPE_STRING, guid.c_str(), 0},
                                      {MYSQL_TYPE_LONG, &emergencyId, 0},
                                      {MYSQL_TYPE_BLOB, task.rpt_data, kReportDataSize}});
}

// Copies row 0 into task, each fixed-size member within its size.
void CopyTask(CppMySqlTable& table, RPT_PROC_TASK& task) {
    table.SelectRow(0);
    task.task_id = table.IntValue("task_id", 0);
    std::memset(task.client_guid, 0, kGuidCapacity);
    if (const char* guid = table.Value("client_guid")) {
        std::memcpy(task.client_guid, guid, strnlen(guid, kGuidCapacity - 1));
    }
    task.emergency_id = table.IntValue("emergency_id", 0);
    std::memset(task.rpt_data, 0, kReportDataSize);
    if (const char* data = table.Value("rpt_data")) {
        std::memcpy(task.rpt_data, data, std::min(table.FieldLength(), kReportDataSize));
    }
    task.retry_count = table.IntValue("retry_count", 0);
}

// ('first','second',...) with each GUID quoted as %Q quotes a text.
std::string QuotedGuidList(const std::vector<RPT_CLIENT_ENTRY>& clients) {
    std::string list = "(";
    SqlFormatBuffer quoted;
    for (const RPT_CLIENT_ENTRY& client : clients) {
        const std::string guid = BoundedText(client.szClientGuid, sizeof client.szClientGuid);
        const char* text = quoted.Format("%Q,", guid.c_str());
        if (text == nullptr) throw SqlTextMissing();
        list += text;
    }
    list.back() = ')';
    return list;
}

bool QueueIsEmpty(mysqlpp::Connection& connection) {
    return RunBoundedSelect(kSelectAny, connection, kRemovalLockWaitSeconds).RowCount() == 0;
}

// Releases the session's table lock after a failure that the caller logs;
// a release that fails as well leaves the lock to the session's end.
void UnlockQueueQuietly(mysqlpp::Connection& connection) {
    try {
        RunStatement(connection, kUnlockQueue);
    } catch (const std::exception&) {
        // the failure that brought the call here is the one logged
    }
}

// Truncates the queue, which the session holds locked, when it is still
// empty; the table lock is released on every way out.
void TruncateLockedEmptyQueue(mysqlpp::Connection& connection, const char* function) {
    try {
        if (QueueIsEmpty(connection)) {
            MV_LOG(LOG_LEVEL_INFO, function,
                   "Data not present so turncating for reseting auto increment value..");
            RunWrite(connection, kTruncate, kRemovalLockWaitSeconds);
        }
    } catch (...) {
        UnlockQueueQuietly(connection);
        throw;
    }
    RunStatement(connection, kUnlockQueue);
}

// Truncates an empty queue to reset its task-id counter. The table lock is
// taken only when the queue looks empty, and the check is made again under
// it. A reset that cannot be done is logged and leaves the counter as it is.
void ResetCounterOfEmptyQueue(mysqlpp::Connection& connection, const char* function) {
    try {
        if (!QueueIsEmpty(connection)) return;
        RunWrite(connection, kLockQueue, kRemovalLockWaitSeconds);
        TruncateLockedEmptyQueue(connection, function);
    } catch (const std::exception& error) {
        MV_LOG(LOG_LEVEL_ERROR, function, "Task-id counter not reset: %s", error.what());
    }
}

// Deletes the task, then resets the counter when the queue is left empty.
// Each lock wait is bounded; only the delete can fail the removal.
void RemoveTask(mysqlpp::Connection& connection, unsigned long taskId, const char* function) {
    SqlFormatBuffer sql;
    RunWrite(connection, sql.Format(kDeleteTask, taskId), kRemovalLockWaitSeconds);
    ResetCounterOfEmptyQueue(connection, function);
}

}  // namespace

uint8_t MORVELAN_STDCALL AddTaskToReportQueue(const RPT_PROC_TASK* pTask, uint32_t* pdwStatus) try {
    static constexpr char kFunction[] = "AddTaskToReportQueue";
    const ServerCall call = ServerCall::Enter(kFunction, pdwStatus);
    PelmorConnection connection;
    if (!StartCall(call, pTask != nullptr, connection)) return false;
    try {
        if (!InsertTask(*connection, *pTask)) {
            MV_LOG(LOG_LEVEL_ERROR, kFunction, "BindAndExecute Failed.");
            return false;
        }
    } catch (const mysqlpp::Exception& error) {
        return call.StatementFailed(error, MV_STATUS_STORE_ERROR);
    }
    return call.Succeeded(connection, LOG_LEVEL_INFO, "Exit.");
} catch (...) {
    return ExportFailed(__func__, kSourceUnit, pdwStatus, MV_STATUS_STORE_ERROR);
}

uint8_t MORVELAN_STDCALL GetAvailabeRptProcTask(const std::vector<RPT_CLIENT_ENTRY>* pBusyClients,
                                                RPT_PROC_TASK* pTask, uint32_t* pdwStatus) try {
    static constexpr char kFunction[] = "GetAvailabeRptProcTask";
    const ServerCall call = ServerCall::Enter(kFunction, pdwStatus);
    PelmorConnection connection;
    if (!StartCall(call, pBusyClients != nullptr && pTask != nullptr, connection)) {
        return false;
    }
    try {
        SqlFormatBuffer sql;
        const char* select = kSelectAny;
        if (!pBusyClients->empty()) {
            select = sql.Format(kSelectNotBusy, QuotedGuidList(*pBusyClients).c_str());
        }
        CppMySqlTable table;
        table = RunSelect(select, *connection);
        if (table.RowCount() == 0) {
            MV_LOG(LOG_LEVEL_INFO, kFunction, "Data not present for other client.");
            connection.Close();
            return call.Fail(MV_STATUS_NOT_FOUND);
        }
        CopyTask(table, *pTask);
    } catch (const mysqlpp::Exception& error) {
        return call.StatementFailed(error, MV_STATUS_STORE_ERROR);
    }
    return call.Succeeded(connection, LOG_LEVEL_INFO, "Exit.");
} catch (...) {
    return ExportFailed(__func__, kSourceUnit, pdwStatus, MV_STATUS_STORE_ERROR);
}

uint8_t MORVELAN_STDCALL GetNextRptProcTaskForClient(const char* szClientGuid, RPT_PROC_TASK* pTask,
                                                     uint32_t* pdwStatus) try {
    static constexpr char kFunction[] = "GetNextRptProcTaskForClient";
    const ServerCall call = ServerCall::Enter(kFunction, pdwStatus);
    PelmorConnection connection;
    if (!StartCall(call, szClientGuid != nullptr && pTask != nullptr, connection)) {
        return false;
    }
    try {
        SqlFormatBuffer sql;
        CppMySqlTable table;
        table = RunSelect(sql.Format(kSelectForClient, szClientGuid), *connection);
        if (table.RowCount() == 0) {
            MV_LOG(LOG_LEVEL_INFO, kFunction, "Data not present for client guid: %s.",
                   szClientGuid);
            connection.Close();
            return call.Fail(MV_STATUS_NOT_FOUND);
        }
        CopyTask(table, *pTask);
    } catch (const mysqlpp::Exception& error) {
        MV_LOG(LOG_LEVEL_ERROR, kFunction, "MySQL Exception: %s)", error.what());
        return call.Fail(MV_STATUS_STORE_ERROR);
    }
    return call.Succeeded(connection, LOG_LEVEL_INFO, "Exit.");
} catch (...) {
    return ExportFailed(__func__, kSourceUnit, pdwStatus, MV_STATUS_STORE_ERROR);
}

uint8_t MORVELAN_STDCALL RemoveRptProcTask(const uint32_t* pdwTaskId, uint32_t* pdwStatus) try {
    static constexpr char kFunction[] = "RemoveRptProcTask";
    const ServerCall call = ServerCall::Enter(kFunction, pdwStatus);
    PelmorConnection connection;
    if (!StartCall(call, pdwTaskId != nullptr, connection)) return false;
    try {
        RemoveTask(*connection, *pdwTaskId, kFunction);
    } catch (const mysqlpp::Exception& error) {
        return call.StatementFailed(error, MV_STATUS_STORE_ERROR);
    }
    return call.Succeeded(connection, LOG_LEVEL_INFO, "Exit.");
} catch (...) {
    return ExportFailed(__func__, kSourceUnit, pdwStatus, MV_STATUS_STORE_ERROR);
}

uint8_t MORVELAN_STDCALL ReAddTaskToReportQueue(const uint32_t* pdwTaskId,
                                                uint32_t* pdwStatus) try {
    static constexpr char kFunction[] = "ReAddTaskToReportQueue";
    const ServerCall call = ServerCall::Enter(kFunction, pdwStatus);
    PelmorConnection connection;
    if (!StartCall(call, pdwTaskId != nullptr, connection)) return false;
    const unsigned long taskId = *pdwTaskId;
    SqlFormatBuffer copySql;
    SqlFormatBuffer deleteSql;
    const char* lastSql = nullptr;
    bool begun = false;
    try {
        lastSql = copySql.Format(kCopyTask, taskId);
        RunStatement(*connection, "start transaction;");
        begun = true;
        if (RunWrite(*connection, lastSql) == 0) {
            lastSql = kRollback;
            RunStatement(*connection, kRollback);
            MV_LOG(LOG_LEVEL_INFO, kFunction, "Data not present for task id: %lu.", taskId);
            connection.Close();
            return call.Fail(MV_STATUS_NOT_FOUND);
        }
        lastSql = deleteSql.Format(kDeleteTask, taskId);
        RunWrite(*connection, lastSql);
        RunStatement(*connection, "commit;");
    } catch (const mysqlpp::Exception& error) {
        call.StatementFailed(error, "Query: %s", lastSql, MV_STATUS_STORE_ERROR);
        if (begun) RollbackQuietly(*connection, kRollback);
        return false;
    }
    return call.Succeeded(connection, LOG_LEVEL_INFO, "Exit.");
} catch (...) {
    return ExportFailed(__func__, kSourceUnit, pdwStatus, MV_STATUS_STORE_ERROR);
}
