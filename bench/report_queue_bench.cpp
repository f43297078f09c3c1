// One task queued, read back and removed through the library, against the
// same statements sent through the bare MariaDB client: once on one open
// connection (what the statements cost), once with a connection opened and
// closed per call as the library does (what statements, open and close
// cost). Needs the test server's PELMOR_DB_* settings.
#include <benchmark/benchmark.h>
#include <mysql.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/bare_mysql.h"
#include "bench/ratio_reporter.h"
#include "server/report_queue.h"

namespace {

constexpr char kGuid[] = "{BENCH-0000-0000-0000-000000000001}";
constexpr char kInsert[] =
    "insert into rpt_merging_task (client_guid, emergency_id, rpt_data ) values (?,?,?);";
constexpr char kSelect[] =
    "select * from rpt_merging_task where client_guid='{BENCH-0000-0000-0000-000000000001}' "
    "limit 0, 1;";
constexpr char kSelectAny[] = "select * from rpt_merging_task limit 0, 1;";

void InsertBare(MYSQL* mysql, const RPT_PROC_TASK& task) {
    MYSQL_STMT* statement = mysql_stmt_init(mysql);
    const std::string insert = Bounded(kInsert);
    mysql_stmt_prepare(statement, insert.c_str(), insert.size());
    unsigned long lengths[3] = {std::strlen(task.client_guid), 0, kReportDataSize};
    int32_t emergencyId = task.emergency_id;
    MYSQL_BIND binds[3] = {};
    binds[0].buffer_type = MYSQL_TYPE_STRING;
    binds[0].buffer = const_cast<char*>(task.client_guid);
    binds[0].length = &lengths[0];
    binds[1].buffer_type = MYSQL_TYPE_LONG;
    binds[1].buffer = &emergencyId;
    binds[2].buffer_type = MYSQL_TYPE_BLOB;
    binds[2].buffer = const_cast<uint8_t*>(task.rpt_data);
    binds[2].length = &lengths[2];
    mysql_stmt_bind_param(statement, binds);
    mysql_stmt_execute(statement);
    mysql_stmt_close(statement);
}

// Reads the task id of the first task that sql selects (by default the
// client's), as the library's copy does.
unsigned long SelectBare(MYSQL* mysql, RPT_PROC_TASK& task, const char* sql = kSelect) {
    mysql_query(mysql, sql);
    MYSQL_RES* result = mysql_store_result(mysql);
    MYSQL_ROW row = mysql_fetch_row(result);
    unsigned long* lengths = mysql_fetch_lengths(result);
    unsigned long id = std::strtoul(row[0], nullptr, 10);
    std::memcpy(task.rpt_data, row[3], std::min<unsigned long>(lengths[3], kReportDataSize));
    mysql_free_result(result);
    return id;
}

// Each statement waits at most 5 s for a lock, as the library's remove.
bool QueueIsEmptyBare(MYSQL* mysql) {
    mysql_query(mysql, Bounded(kSelectAny, 5).c_str());
    MYSQL_RES* rest = mysql_store_result(mysql);
    const bool empty = mysql_num_rows(rest) == 0;
    mysql_free_result(rest);
    return empty;
}

void RemoveBare(MYSQL* mysql, unsigned long id) {
    RunBareBounded(mysql, "delete from rpt_merging_task where task_id=" + std::to_string(id) + ";",
                   5);
    if (!QueueIsEmptyBare(mysql)) return;
    RunBareBounded(mysql, "LOCK TABLES rpt_merging_task WRITE;", 5);
    if (QueueIsEmptyBare(mysql)) RunBareBounded(mysql, "TRUNCATE TABLE rpt_merging_task;", 5);
    RunBare(mysql, "UNLOCK TABLES;");
}

// The task back under a new id with its retry count raised, in one transaction.
void ReAddBare(MYSQL* mysql, unsigned long id) {
    const std::string where = " where task_id=" + std::to_string(id) + ";";
    RunBare(mysql, "start transaction;");
    RunBareBounded(mysql, "insert into rpt_merging_task (client_guid, emergency_id, rpt_data, "
                          "retry_count ) select client_guid, emergency_id, rpt_data, "
                          "retry_count + 1 from rpt_merging_task" + where);
    RunBareBounded(mysql, "delete from rpt_merging_task" + where);
    RunBare(mysql, "commit;");
}

RPT_PROC_TASK BenchTask() {
    RPT_PROC_TASK task{};
    std::memcpy(task.client_guid, kGuid, sizeof kGuid);
    task.emergency_id = 3;
    for (uint32_t i = 0; i < kReportDataSize; ++i) task.rpt_data[i] = static_cast<uint8_t>(i);
    return task;
}

// Creates the queue table, empty or (argument 1) with one task of another
// client that stays, so that no remove empties the queue and truncates it.
// False (and the benchmark skipped) without a server.
bool PrepareServer(benchmark::State& state) {
    MYSQL* mysql = ConnectWithSchema(state);
    if (mysql == nullptr) return false;
    RunBare(mysql, "TRUNCATE TABLE rpt_merging_task;");
    if (state.range(0) == 1) {
        RunBare(mysql, "insert into rpt_merging_task (client_guid, emergency_id, rpt_data) values "
                       "('{BENCH-OTHER}', 1, repeat(x'00', 787));");
    }
    mysql_close(mysql);
    return true;
}

void BM_ReportQueueRoundTrip(benchmark::State& state) {
    if (!PrepareServer(state)) return;
    const RPT_PROC_TASK task = BenchTask();
    RPT_PROC_TASK got;
    uint32_t status = 0;
    for (auto _ : state) {
        AddTaskToReportQueue(&task, &status);
        GetNextRptProcTaskForClient(kGuid, &got, &status);
        uint32_t id = static_cast<uint32_t>(got.task_id);
        RemoveRptProcTask(&id, &status);
    }
    if (status != 0) state.SkipWithError("a queue call failed");
}

void BM_ReportQueueRoundTrip_BareOneConnection(benchmark::State& state) {
    if (!PrepareServer(state)) return;
    const RPT_PROC_TASK task = BenchTask();
    RPT_PROC_TASK got{};
    MYSQL* mysql = ConnectBare();
    for (auto _ : state) {
        InsertBare(mysql, task);
        RemoveBare(mysql, SelectBare(mysql, got));
    }
    mysql_close(mysql);
}

void BM_ReportQueueRoundTrip_BareOpenPerCall(benchmark::State& state) {
    if (!PrepareServer(state)) return;
    const RPT_PROC_TASK task = BenchTask();
    RPT_PROC_TASK got{};
    for (auto _ : state) {
        MYSQL* mysql = ConnectBare();
        InsertBare(mysql, task);
        mysql_close(mysql);
        mysql = ConnectBare();
        unsigned long id = SelectBare(mysql, got);
        mysql_close(mysql);
        mysql = ConnectBare();
        RemoveBare(mysql, id);
        mysql_close(mysql);
    }
}

// A task taken and put back for a retry: the one task of the queue is read by
// GetAvailabeRptProcTask and re-added under a new id.
void BM_ReportQueueRetry(benchmark::State& state) {
    if (!PrepareServer(state)) return;
    const std::vector<RPT_CLIENT_ENTRY> noneBusy;
    RPT_PROC_TASK got;
    uint32_t status = 0;
    for (auto _ : state) {
        GetAvailabeRptProcTask(&noneBusy, &got, &status);
        const uint32_t id = static_cast<uint32_t>(got.task_id);
        ReAddTaskToReportQueue(&id, &status);
    }
    if (status != 0) state.SkipWithError("a queue call failed");
}

void BM_ReportQueueRetry_BareOpenPerCall(benchmark::State& state) {
    if (!PrepareServer(state)) return;
    RPT_PROC_TASK got{};
    for (auto _ : state) {
        MYSQL* mysql = ConnectBare();
        const unsigned long id = SelectBare(mysql, got, kSelectAny);
        mysql_close(mysql);
        mysql = ConnectBare();
        ReAddBare(mysql, id);
        mysql_close(mysql);
    }
}

// Argument 0: every remove empties the queue and truncates it; 1: it does not.
BENCHMARK(BM_ReportQueueRoundTrip)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReportQueueRoundTrip_BareOneConnection)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReportQueueRoundTrip_BareOpenPerCall)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
// Argument 1: the queue holds the one task that is retried.
BENCHMARK(BM_ReportQueueRetry)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReportQueueRetry_BareOpenPerCall)->Arg(1)->Unit(benchmark::kMicrosecond);

// Against one open connection the library's three opens and closes per round
// dominate by design (its ceiling here is a record, not a target); the goal
// is on the library's own work over statements, opens and closes.
int RegisterPairs() {
    for (const char* arg : {"/0", "/1"}) {
        const std::string measured = std::string("BM_ReportQueueRoundTrip") + arg;
        RegisterBenchmarkPair(
            {measured, std::string("BM_ReportQueueRoundTrip_BareOneConnection") + arg, 4.0, false});
        RegisterBenchmarkPair(
            {measured, std::string("BM_ReportQueueRoundTrip_BareOpenPerCall") + arg, 1.10, false});
    }
    RegisterBenchmarkPair(
        {"BM_ReportQueueRetry/1", "BM_ReportQueueRetry_BareOpenPerCall/1", 1.10, false});
    return 0;
}

[[maybe_unused]] const int registered = RegisterPairs();

}  // namespace
