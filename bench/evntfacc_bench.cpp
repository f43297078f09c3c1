// Accounting writes and reads of one row through admin setting type 17,
// against the same statements run through the bare engine, each with its
// own open and close per call.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstring>

#include "bench/bare_sqlite.h"
#include "bench/ratio_reporter.h"
#include "database/encoded_blob.h"
#include "local/evntfacc.h"
#include "server/admin_settings.h"

namespace {

constexpr char kHasTable[] =
    "select count(*) from sqlite_master where type='table' and name='EvtNotifAccounting'";
// The where clause of the benchmark's row, with the stored text form of
// "BENCH-HOST" as UTF-16LE; released with sqlite3_free.
char* BenchWhere() {
    const char name[] = "BENCH-HOST";
    unsigned char units[2 * (sizeof name - 1)] = {};
    for (size_t i = 0; i + 1 < sizeof name; ++i) units[2 * i] = static_cast<unsigned char>(name[i]);
    EncodedBlob blob;
    blob.AssignRaw(units, sizeof units);
    return sqlite3_mprintf(
        "MachineName = %Q and VirusName = 'EICAR' COLLATE NOCASE and EventID = 5",
        blob.EncodedText());
}

EVT_NOTIF_ACCOUNT_INFO BenchRecord() {
    EVT_NOTIF_ACCOUNT_INFO record{};
    std::memcpy(record.MachineName, u"bench-host", sizeof u"bench-host");
    record.EventID = 5;
    std::strcpy(record.VirusName, "EICAR");
    std::strcpy(record.Guid, "{B3}");
    record.LastEmailTime = 1767225600;
    record.LastSmsTime = 1767229200;
    return record;
}

// Every benchmark here starts from the stored row (the repetitions run in
// any order).
void StoreBenchRecord() {
    EVT_NOTIF_ACCOUNT_INFO record = BenchRecord();
    uint32_t status = 0;
    SetTQAdminSetting(kEvtNotifAccountSettingType, 0, &record, 0, &status);
}

void BM_SetEvtNotifAccount(benchmark::State& state) {
    StoreBenchRecord();
    EVT_NOTIF_ACCOUNT_INFO record = BenchRecord();
    uint32_t status = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            SetTQAdminSetting(kEvtNotifAccountSettingType, 0, &record, 0, &status));
    }
}

void BM_SetEvtNotifAccount_Baseline(benchmark::State& state) {
    StoreBenchRecord();
    char* where = BenchWhere();
    char* count = sqlite3_mprintf("select count(*) from EvtNotifAccounting where %s;", where);
    char* update = sqlite3_mprintf(
        "update EvtNotifAccounting set Guid = '{B3}', LastEmailTime = 1767225600, LastSmsTime = "
        "1767229200, MACAddress = '', IPAddress = '', VirusName = 'EICAR' where %s;",
        where);
    for (auto _ : state) {
        BareConnection connection;
        sqlite3* db = connection.get();
        ScalarBare(db, kHasTable);
        ScalarBare(db, count);
        sqlite3_exec(db, "BEGIN TRANSACTION;", nullptr, nullptr, nullptr);
        sqlite3_exec(db, update, nullptr, nullptr, nullptr);
        sqlite3_exec(db, "COMMIT TRANSACTION;", nullptr, nullptr, nullptr);
    }
    sqlite3_free(update);
    sqlite3_free(count);
    sqlite3_free(where);
}

void BM_GetEvtNotifAccount(benchmark::State& state) {
    StoreBenchRecord();
    EVT_NOTIF_ACCOUNT_FILTER filter{};
    std::memcpy(filter.wszMachineName, u"BENCH-HOST", sizeof u"BENCH-HOST");
    filter.wEventID = 5;
    std::strcpy(filter.szVirusName, "eicar");
    uint32_t status = 0;
    for (auto _ : state) {
        void* found = nullptr;
        GetTQAdminSetting(kEvtNotifAccountSettingType, reinterpret_cast<uintptr_t>(&filter), 0,
                          &found, &status);
        FreeTQAdminSetting(kEvtNotifAccountSettingType, 0, found, &status);
    }
}

void BM_GetEvtNotifAccount_Baseline(benchmark::State& state) {
    StoreBenchRecord();
    char* where = BenchWhere();
    char* select = sqlite3_mprintf("select * from EvtNotifAccounting where %s;", where);
    for (auto _ : state) {
        BareConnection connection;
        sqlite3* db = connection.get();
        ScalarBare(db, kHasTable);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, select, -1, &statement, nullptr);
        if (sqlite3_step(statement) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_text(statement, 2));
            benchmark::DoNotOptimize(sqlite3_column_int64(statement, 3));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_free(select);
    sqlite3_free(where);
}

BENCHMARK(BM_SetEvtNotifAccount);
BENCHMARK(BM_SetEvtNotifAccount_Baseline);
BENCHMARK(BM_GetEvtNotifAccount);
BENCHMARK(BM_GetEvtNotifAccount_Baseline);

[[maybe_unused]] const int registered =
    RegisterBenchmarkPair(
        {"BM_SetEvtNotifAccount", "BM_SetEvtNotifAccount_Baseline", 1.15, false}) +
    RegisterBenchmarkPair({"BM_GetEvtNotifAccount", "BM_GetEvtNotifAccount_Baseline", 1.15, false});

}  // namespace
