// URL table, generic data and the compatible-version list against the same
// statements run through the bare engine, each with its own open and close.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <vector>

#include "bench/bare_sqlite.h"
#include "bench/ratio_reporter.h"
#include "database/encoded_blob.h"
#include "local/pms_compatible.h"
#include "local/vtr_info.h"
#include "local/vtrurls.h"

namespace {

constexpr char kUrl[] = "https://console.example.invalid/updates/manifest";

void WriteBare(sqlite3* db, const char* statement) {
    sqlite3_exec(db, "BEGIN TRANSACTION;", nullptr, nullptr, nullptr);
    sqlite3_exec(db, statement, nullptr, nullptr, nullptr);
    sqlite3_exec(db, "COMMIT TRANSACTION;", nullptr, nullptr, nullptr);
}

// Every benchmark here starts from its stored row (the repetitions run in
// any order).
void StoreUrl() { SetVTRUrl(3, kUrl); }

void BM_SetVTRUrl(benchmark::State& state) {
    StoreUrl();
    for (auto _ : state) benchmark::DoNotOptimize(SetVTRUrl(3, kUrl));
}

void BM_SetVTRUrl_Baseline(benchmark::State& state) {
    StoreUrl();
    char* store = sqlite3_mprintf("insert or replace into VTRUrls values (3, %Q);", kUrl);
    for (auto _ : state) {
        BareConnection connection;
        HasTableBare(connection.get(), "VTRUrls");
        WriteBare(connection.get(), store);
    }
    sqlite3_free(store);
}

void BM_GetVTRUrl(benchmark::State& state) {
    StoreUrl();
    char buffer[260];
    for (auto _ : state) benchmark::DoNotOptimize(GetVTRUrl(3, buffer, sizeof buffer));
}

void BM_GetVTRUrl_Baseline(benchmark::State& state) {
    StoreUrl();
    for (auto _ : state) {
        BareConnection connection;
        HasTableBare(connection.get(), "VTRUrls");
        LoadBare(connection.get(), "select * from VTRUrls where UrlId = 3;");
    }
}

std::vector<unsigned char> GenericBytes() {
    std::vector<unsigned char> bytes(1024);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7);
    return bytes;
}

void StoreGenericData() {
    std::vector<unsigned char> bytes = GenericBytes();
    uint32_t status = 0;
    SetGenericData(5, bytes.data(), static_cast<uint32_t>(bytes.size()), &status);
}

void BM_SetGenericData(benchmark::State& state) {
    StoreGenericData();
    std::vector<unsigned char> bytes = GenericBytes();
    uint32_t status = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            SetGenericData(5, bytes.data(), static_cast<uint32_t>(bytes.size()), &status));
    }
}

void BM_SetGenericData_Baseline(benchmark::State& state) {
    StoreGenericData();
    std::vector<unsigned char> bytes = GenericBytes();
    EncodedBlob blob;
    blob.AssignRaw(bytes.data(), static_cast<int>(bytes.size()));
    char* insert = sqlite3_mprintf("insert into GenericData (DataId, Data ) values (5, %Q);",
                                   blob.EncodedText());
    for (auto _ : state) {
        BareConnection connection;
        sqlite3* db = connection.get();
        HasTableBare(db, "GenericData");
        sqlite3_exec(db, "BEGIN TRANSACTION;", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "delete from GenericData where DataId=5;", nullptr, nullptr, nullptr);
        sqlite3_exec(db, insert, nullptr, nullptr, nullptr);
        sqlite3_exec(db, "COMMIT TRANSACTION;", nullptr, nullptr, nullptr);
    }
    sqlite3_free(insert);
}

void BM_GetGenericData(benchmark::State& state) {
    StoreGenericData();
    std::vector<unsigned char> buffer(1024);
    uint32_t status = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            GetGenericData(5, buffer.data(), static_cast<uint32_t>(buffer.size()), &status));
    }
}

void BM_GetGenericData_Baseline(benchmark::State& state) {
    StoreGenericData();
    for (auto _ : state) {
        BareConnection connection;
        HasTableBare(connection.get(), "GenericData");
        LoadBare(connection.get(), "select * from GenericData where DataId=5;");
    }
}

void StoreVersions() {
    PMS_VERSION_LIST versions = {{5, 0}, {5, 1}, {6, 0}, {6, 2}};
    uint32_t status = 0;
    SetPMSVersionList(&versions, &status);
}

void BM_GetPMSVersionList(benchmark::State& state) {
    StoreVersions();
    uint32_t status = 0;
    for (auto _ : state) {
        PMS_VERSION_LIST* list = nullptr;
        if (GetPMSVersionList(&list, &status)) FreePMSVersionList(list);
    }
}

void BM_GetPMSVersionList_Baseline(benchmark::State& state) {
    StoreVersions();
    for (auto _ : state) {
        BareConnection connection;
        HasTableBare(connection.get(), "pms_compatible");
        LoadBare(connection.get(), "select * from pms_compatible;");
    }
}

BENCHMARK(BM_SetVTRUrl);
BENCHMARK(BM_SetVTRUrl_Baseline);
BENCHMARK(BM_GetVTRUrl);
BENCHMARK(BM_GetVTRUrl_Baseline);
BENCHMARK(BM_SetGenericData);
BENCHMARK(BM_SetGenericData_Baseline);
BENCHMARK(BM_GetGenericData);
BENCHMARK(BM_GetGenericData_Baseline);
BENCHMARK(BM_GetPMSVersionList);
BENCHMARK(BM_GetPMSVersionList_Baseline);

[[maybe_unused]] const int registered =
    RegisterBenchmarkPair({"BM_SetVTRUrl", "BM_SetVTRUrl_Baseline", 1.15, false}) +
    RegisterBenchmarkPair({"BM_GetVTRUrl", "BM_GetVTRUrl_Baseline", 1.15, false}) +
    RegisterBenchmarkPair({"BM_SetGenericData", "BM_SetGenericData_Baseline", 1.15, false}) +
    RegisterBenchmarkPair({"BM_GetGenericData", "BM_GetGenericData_Baseline", 1.15, false}) +
    RegisterBenchmarkPair({"BM_GetPMSVersionList", "BM_GetPMSVersionList_Baseline", 1.15, false});

}  // namespace
