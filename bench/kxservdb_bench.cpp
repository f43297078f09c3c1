// The typed store through one handle against the same SQL run through the
// bare engine on one connection.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstring>
#include <vector>

#include "bench/bare_sqlite.h"
#include "bench/ratio_reporter.h"
#include "database/encoded_blob.h"
#include "local/kxservdb.h"

namespace {

constexpr int32_t kValueBytes = 64;
constexpr char kHasTable[] =
    "select count(*) from sqlite_master where type='table' and name='KXSettings'";

std::vector<unsigned char> Value() {
    std::vector<unsigned char> value(kValueBytes);
    for (int32_t i = 0; i < kValueBytes; ++i) value[i] = static_cast<unsigned char>(i * 7);
    return value;
}

class StoreHandle {
public:
    StoreHandle() { OpenDatabase(&handle_); }
    ~StoreHandle() { CloseDatabase(handle_); }
    SETTINGS_DB_HANDLE get() const { return handle_; }

private:
    SETTINGS_DB_HANDLE handle_ = nullptr;
};

// The reads start from the stored value (the repetitions run in any order).
void StoreValue(const StoreHandle& store) {
    std::vector<unsigned char> value = Value();
    SetDataByType(store.get(), 1, 1, kxservdb::kTypeBytes, kValueBytes, value.data());
}

void BM_SetDataByType(benchmark::State& state) {
    StoreHandle store;
    std::vector<unsigned char> value = Value();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            SetDataByType(store.get(), 1, 1, kxservdb::kTypeBytes, kValueBytes, value.data()));
    }
}

void BM_SetDataByType_Baseline(benchmark::State& state) {
    StoreHandle store;  // makes the tables
    BareConnection connection;
    sqlite3* db = connection.get();
    std::vector<unsigned char> value = Value();
    std::vector<unsigned char> text(EncodedBufferSize(kValueBytes));
    EncodeBinary(value.data(), kValueBytes, text.data());
    for (auto _ : state) {
        ScalarBare(db, kHasTable);
        char* sql = sqlite3_mprintf("insert or replace into %s values (%d, %d, %Q);", "KXSettings",
                                    1, 3, reinterpret_cast<const char*>(text.data()));
        sqlite3_exec(db, "BEGIN TRANSACTION;", nullptr, nullptr, nullptr);
        sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        sqlite3_exec(db, "COMMIT TRANSACTION;", nullptr, nullptr, nullptr);
        sqlite3_free(sql);
    }
}

void BM_GetDataByType(benchmark::State& state) {
    StoreHandle store;
    StoreValue(store);
    std::vector<unsigned char> buffer(kValueBytes);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            GetDataByType(store.get(), 1, 1, kxservdb::kTypeBytes, kValueBytes, buffer.data()));
    }
}

void BM_GetDataByType_Baseline(benchmark::State& state) {
    StoreValue(StoreHandle());
    BareConnection connection;
    sqlite3* db = connection.get();
    std::vector<unsigned char> buffer(kValueBytes + 1);
    for (auto _ : state) {
        ScalarBare(db, kHasTable);
        char* sql = sqlite3_mprintf("select * from %s where ID = %d and Type = %d;", "KXSettings",
                                    1, 3);
        char** results = nullptr;
        int rows = 0;
        int columns = 0;
        sqlite3_get_table(db, sql, &results, &rows, &columns, nullptr);
        if (rows > 0) {
            const auto* cell = reinterpret_cast<const unsigned char*>(results[columns + 2]);
            std::vector<unsigned char> decoded(std::strlen(results[columns + 2]) + 1);
            int count = DecodeBinary(cell, decoded.data());
            if (count > 0) std::memcpy(buffer.data(), decoded.data(), static_cast<size_t>(count));
        }
        sqlite3_free_table(results);
        sqlite3_free(sql);
        benchmark::DoNotOptimize(buffer.data());
    }
}

BENCHMARK(BM_SetDataByType);
BENCHMARK(BM_SetDataByType_Baseline);
BENCHMARK(BM_GetDataByType);
BENCHMARK(BM_GetDataByType_Baseline);

[[maybe_unused]] const int registered =
    RegisterBenchmarkPair({"BM_SetDataByType", "BM_SetDataByType_Baseline", 1.15, false}) +
    RegisterBenchmarkPair({"BM_GetDataByType", "BM_GetDataByType_Baseline", 1.15, false});

}  // namespace
