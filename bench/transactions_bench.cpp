// A caller's transaction begun and committed through the library, against
// the same statements through the bare MariaDB client: on one open
// connection, and with a connection opened and closed per transaction as
// the library does. Needs the test server's PELMOR_DB_* settings.
#include <benchmark/benchmark.h>
#include <mysql.h>

#include "bench/bare_mysql.h"
#include "bench/ratio_reporter.h"
#include "server/transactions.h"

namespace {

bool ServerReady(benchmark::State& state) {
    MYSQL* mysql = ConnectWithSchema(state);
    if (mysql == nullptr) return false;
    mysql_close(mysql);
    return true;
}

void BeginAndCommitBare(MYSQL* mysql) {
    RunBare(mysql, "start transaction;");
    RunBare(mysql, "commit;");
}

void BM_Transaction(benchmark::State& state) {
    if (!ServerReady(state)) return;
    bool ended = true;
    for (auto _ : state) {
        TRANSACTION_HANDLE handle = nullptr;
        ended = BeginTransaction(&handle) && CommitTransaction(&handle) && ended;
    }
    if (!ended) state.SkipWithError("a transaction call failed");
}

void BM_Transaction_BareOneConnection(benchmark::State& state) {
    if (!ServerReady(state)) return;
    MYSQL* mysql = ConnectBare();
    for (auto _ : state) BeginAndCommitBare(mysql);
    mysql_close(mysql);
}

void BM_Transaction_BareOpenPerCall(benchmark::State& state) {
    if (!ServerReady(state)) return;
    for (auto _ : state) {
        MYSQL* mysql = ConnectBare();
        BeginAndCommitBare(mysql);
        mysql_close(mysql);
    }
}

BENCHMARK(BM_Transaction)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Transaction_BareOneConnection)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Transaction_BareOpenPerCall)->Unit(benchmark::kMicrosecond);

// Against one open connection the library's open and close per transaction
// dominate by design (recorded, not a target); the goal is on the open per call.
[[maybe_unused]] const int registered =
    RegisterBenchmarkPair({"BM_Transaction", "BM_Transaction_BareOneConnection", 8.0, false}) +
    RegisterBenchmarkPair({"BM_Transaction", "BM_Transaction_BareOpenPerCall", 1.10, false});

}  // namespace
