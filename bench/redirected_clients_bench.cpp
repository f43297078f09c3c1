// The counter calls against the same SQL run through the bare engine, each
// with its own open and close per call.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "bench/bare_sqlite.h"
#include "bench/ratio_reporter.h"
#include "local/redirected_clients.h"

namespace {

constexpr char kHasTable[] =
    "select count(*) from sqlite_master where type='table' and name='RedirctnAccounting'";

void TableBare(sqlite3* db, const char* sql) {
    char** results = nullptr;
    int rows = 0;
    int columns = 0;
    sqlite3_get_table(db, sql, &results, &rows, &columns, nullptr);
    sqlite3_free_table(results);
}

// Every benchmark here starts from the stored counter (the repetitions run
// in any order).
void StoreCounter() {
    uint32_t add = 1;
    uint32_t status = 0;
    UpdateRedirectedClientsCount(&add, &status);
}

void BM_UpdateRedirectedClientsCount(benchmark::State& state) {
    StoreCounter();
    uint32_t add = 1;
    uint32_t status = 0;
    for (auto _ : state) benchmark::DoNotOptimize(UpdateRedirectedClientsCount(&add, &status));
}

void BM_UpdateRedirectedClientsCount_Baseline(benchmark::State& state) {
    StoreCounter();
    for (auto _ : state) {
        BareConnection connection;
        sqlite3* db = connection.get();
        ScalarBare(db, kHasTable);
        TableBare(db, "select RedrctdCnt from RedirctnAccounting;");
        sqlite3_exec(db, "BEGIN TRANSACTION;", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "update RedirctnAccounting set RedrctdCnt = RedrctdCnt + 1;", nullptr,
                     nullptr, nullptr);
        sqlite3_exec(db, "COMMIT TRANSACTION;", nullptr, nullptr, nullptr);
    }
}

void BM_GetRedirectedClientsCount(benchmark::State& state) {
    StoreCounter();
    uint32_t count = 0;
    uint32_t status = 0;
    for (auto _ : state) benchmark::DoNotOptimize(GetRedirectedClientsCount(&count, &status));
}

void BM_GetRedirectedClientsCount_Baseline(benchmark::State& state) {
    StoreCounter();
    for (auto _ : state) {
        BareConnection connection;
        ScalarBare(connection.get(), kHasTable);
        benchmark::DoNotOptimize(ScalarBare(connection.get(), "select RedrctdCnt from RedirctnAccounting;"));
    }
}

BENCHMARK(BM_UpdateRedirectedClientsCount);
BENCHMARK(BM_UpdateRedirectedClientsCount_Baseline);
BENCHMARK(BM_GetRedirectedClientsCount);
BENCHMARK(BM_GetRedirectedClientsCount_Baseline);

[[maybe_unused]] const int registered = RegisterBenchmarkPair(
    {"BM_UpdateRedirectedClientsCount", "BM_UpdateRedirectedClientsCount_Baseline", 1.15, false}) +
    RegisterBenchmarkPair(
        {"BM_GetRedirectedClientsCount", "BM_GetRedirectedClientsCount_Baseline", 1.15, false});

}  // namespace
