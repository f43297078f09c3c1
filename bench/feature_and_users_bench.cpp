// The feature table (whole record) and the pending web-console users
// against the same statements run through the bare engine, each with its
// own open and close per call.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "bench/bare_sqlite.h"
#include "bench/ratio_reporter.h"
#include "local/bldcfg.h"
#include "local/webcon_users.h"

namespace {

VTR_FEATURE_RECORD BenchFeatures() {
    VTR_FEATURE_RECORD record{};
    record.shProductType = 5;
    record.bFirewallProtection = 1;
    record.bPatchManagement = 1;
    return record;
}

// The feature benchmarks start from the stored record (the repetitions run
// in any order).
void StoreFeatures() {
    VTR_FEATURE_RECORD record = BenchFeatures();
    uint32_t status = 0;
    WriteZDVTRFeatures(&record, &status);
}

void BM_WriteZDVTRFeatures(benchmark::State& state) {
    StoreFeatures();
    VTR_FEATURE_RECORD record = BenchFeatures();
    uint32_t status = 0;
    for (auto _ : state) benchmark::DoNotOptimize(WriteZDVTRFeatures(&record, &status));
}

// The insert of the row exactly as the library stored it (every cell quoted
// by the engine itself), read back from the file after the library's write.
std::string StoredFeatureInsert() {
    BareConnection connection;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(connection.get(),
                       "select 'insert into VTRFeature values (' || group_concat(quote(value), ', ') "
                       "|| ');' from (select value from json_each((select json_array(ProductType, "
                       "SpamProtection, IDSIPSProtection, FirewallProtection, PhishingProtection, "
                       "BrowsingProtection, ParentalControl, ApplicationControl, DeviceControl, "
                       "SMSNotification, Burnisher, Pocketrun, VulnerabilityScan, "
                       "FileActivityMonitor, DataLeakPrevention, AssetManagement, RoamingClient, "
                       "Cloud, PatchManagement) from VTRFeature))));",
                       -1, &statement, nullptr);
    std::string insert;
    if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0) != nullptr) {
        insert = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
    return insert;
}

void BM_WriteZDVTRFeatures_Baseline(benchmark::State& state) {
    StoreFeatures();
    const std::string insert = StoredFeatureInsert();
    for (auto _ : state) {
        BareConnection connection;
        sqlite3* db = connection.get();
        sqlite3_exec(db, "begin immediate transaction;", nullptr, nullptr, nullptr);
        HasTableBare(db, "VTRFeature");
        sqlite3_exec(db, "delete from VTRFeature;", nullptr, nullptr, nullptr);
        sqlite3_exec(db, insert.c_str(), nullptr, nullptr, nullptr);
        sqlite3_exec(db, "commit transaction;", nullptr, nullptr, nullptr);
    }
}

void BM_ReadZDVTRFeatures(benchmark::State& state) {
    StoreFeatures();
    VTR_FEATURE_RECORD record{};
    uint32_t status = 0;
    for (auto _ : state) benchmark::DoNotOptimize(ReadZDVTRFeatures(&record, &status));
}

void BM_ReadZDVTRFeatures_Baseline(benchmark::State& state) {
    StoreFeatures();
    for (auto _ : state) {
        BareConnection connection;
        HasTableBare(connection.get(), "VTRFeature");
        LoadBare(connection.get(), "select * from VTRFeature;");
    }
}

constexpr char kSelectPending[] =
    "select Username, UserGUID, Password, UserType, UserStatus, PendingTask, EmailId, "
    "TempPassword, IsTempPwdAuthenticated, IsAdminEmailIdSet, LockTime, LoginAttempts from "
    "WebConUsers where PendingTask != 0;";

// Ten users with a pending task, written as the console's writer would.
void StoreUsers() {
    BareConnection connection;
    sqlite3_exec(connection.get(),
                 "create table if not exists WebConUsers (Username blob, UserGUID varchar(40), "
                 "Password blob, UserType integer, UserStatus integer, PendingTask integer, EmailId "
                 "varchar(350), TempPassword varchar(20), IsTempPwdAuthenticated integer, "
                 "IsAdminEmailIdSet integer, LockTime integer, LoginAttempts integer); delete from "
                 "WebConUsers;",
                 nullptr, nullptr, nullptr);
    for (int user = 0; user < 10; ++user) {
        char* insert = sqlite3_mprintf(
            "insert into WebConUsers values ('\x01user%d', '{GUID-%d}', '\x01secret', 1, 1, 2, "
            "'user%d@example.invalid', 'tmp%d', 0, 1, 0, 0);",
            user, user, user, user);
        sqlite3_exec(connection.get(), insert, nullptr, nullptr, nullptr);
        sqlite3_free(insert);
    }
}

void BM_GetUserListForPendingTask(benchmark::State& state) {
    StoreUsers();
    std::vector<WEBCON_USER_INFO> users;
    uint32_t status = 0;
    for (auto _ : state) benchmark::DoNotOptimize(GetUserListForPendingTask(&users, &status));
}

void BM_GetUserListForPendingTask_Baseline(benchmark::State& state) {
    StoreUsers();
    for (auto _ : state) {
        BareConnection connection;
        HasTableBare(connection.get(), "WebConUsers");
        LoadBare(connection.get(), kSelectPending);
    }
}

BENCHMARK(BM_WriteZDVTRFeatures);
BENCHMARK(BM_WriteZDVTRFeatures_Baseline);
BENCHMARK(BM_ReadZDVTRFeatures);
BENCHMARK(BM_ReadZDVTRFeatures_Baseline);
BENCHMARK(BM_GetUserListForPendingTask);
BENCHMARK(BM_GetUserListForPendingTask_Baseline);

[[maybe_unused]] const int registered =
    RegisterBenchmarkPair({"BM_WriteZDVTRFeatures", "BM_WriteZDVTRFeatures_Baseline", 1.15, false}) +
    RegisterBenchmarkPair({"BM_ReadZDVTRFeatures", "BM_ReadZDVTRFeatures_Baseline", 1.15, false}) +
    RegisterBenchmarkPair(
        {"BM_GetUserListForPendingTask", "BM_GetUserListForPendingTask_Baseline", 1.15, false});

}  // namespace
