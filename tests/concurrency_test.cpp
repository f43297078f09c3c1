// Several processes with several threads each on one configuration
// directory: nothing added is lost, every read sees one writer's whole value,
// and every call either succeeds or says that it failed.
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "local/bldcfg.h"
#include "local/kxservdb.h"
#include "local/redirected_clients.h"
#include "local/vtr_info.h"
#include "local/vtrurls.h"
#include "tests/support/local_fixture.h"
#include "tests/support/processes.h"

namespace {

constexpr int kProcesses = 4;
constexpr int kThreads = 4;

// Runs body(process, thread) on kThreads threads in each of kProcesses
// processes; true when every body returned true everywhere.
bool RunEverywhere(const std::function<bool(int, int)>& body) {
    int failures = RunInProcesses(kProcesses, [&](int process) {
        std::atomic<bool> allOk{true};
        std::vector<std::thread> threads;
        for (int thread = 0; thread < kThreads; ++thread) {
            threads.emplace_back([&, thread] {
                if (!body(process, thread)) allOk = false;
            });
        }
        for (auto& thread : threads) thread.join();
        return allOk.load();
    });
    return failures == 0;
}

using ConcurrencyTest = LocalStoreTest;

TEST_F(ConcurrencyTest, CounterKeepsTheExactSumInOneRow) {
    constexpr int kAdditions = 20;
    EXPECT_TRUE(RunEverywhere([](int process, int thread) {
        for (int i = 0; i < kAdditions; ++i) {
            uint32_t add = static_cast<uint32_t>(1 + process + thread);
            uint32_t status = 99;
            if (!UpdateRedirectedClientsCount(&add, &status) || status != 0) return false;
        }
        return true;
    }));
    uint32_t expected = 0;
    for (int process = 0; process < kProcesses; ++process) {
        for (int thread = 0; thread < kThreads; ++thread) expected += (1 + process + thread) * kAdditions;
    }
    EXPECT_EQ(QueryRaw("select RedrctdCnt from RedirctnAccounting;"),
              std::vector<std::string>{std::to_string(expected)});
}

// The text a writer stores: its name repeated, so a mixed value shows.
std::string WriterText(int process, int thread, int round) {
    std::string unit = "p" + std::to_string(process) + "t" + std::to_string(thread) + "r" +
                       std::to_string(round) + ";";
    std::string text;
    while (text.size() < 200) text += unit;
    return text;
}

bool IsOneWritersText(const std::string& text) {
    size_t unit = text.find(';');
    if (unit == std::string::npos) return false;
    std::string first = text.substr(0, unit + 1);
    for (size_t at = 0; at < text.size(); at += first.size()) {
        if (text.compare(at, first.size(), first, 0, std::min(first.size(), text.size() - at)) != 0) {
            return false;
        }
    }
    return true;
}

TEST_F(ConcurrencyTest, UrlsOfEachWriterAndOfASharedNumberStayWhole) {
    constexpr int kRounds = 10;
    constexpr int32_t kSharedId = 1000;
    EXPECT_TRUE(RunEverywhere([](int process, int thread) {
        const int32_t ownId = process * kThreads + thread;
        char buffer[512];
        for (int round = 0; round < kRounds; ++round) {
            std::string text = WriterText(process, thread, round);
            if (!SetVTRUrl(ownId, text.c_str())) return false;
            if (!GetVTRUrl(ownId, buffer, sizeof buffer) || text != buffer) return false;
            // Two writers may race to create the shared row; the loser says so.
            if (!SetVTRUrl(kSharedId, text.c_str()) && round == 0) continue;
            if (GetVTRUrl(kSharedId, buffer, sizeof buffer) && !IsOneWritersText(buffer)) return false;
        }
        return true;
    }));
    EXPECT_EQ(QueryRaw("select count(*) from VTRUrls;"),
              std::vector<std::string>{std::to_string(kProcesses * kThreads + 1)});
    for (const std::string& url : QueryRaw("select Url from VTRUrls;")) {
        EXPECT_TRUE(IsOneWritersText(url)) << url;
    }
}

// One handle per process, shared by its threads.
TEST_F(ConcurrencyTest, TypedStoreThroughSharedAndSeparateHandles) {
    constexpr int kRounds = 10;
    constexpr int32_t kSharedId = 1000;
    int failures = RunInProcesses(kProcesses, [](int process) {
        SETTINGS_DB_HANDLE handle = nullptr;
        if (!OpenDatabase(&handle)) return false;
        std::atomic<bool> allOk{true};
        std::vector<std::thread> threads;
        for (int thread = 0; thread < kThreads; ++thread) {
            threads.emplace_back([&, thread] {
                const int32_t ownId = 1 + process * kThreads + thread;
                for (int round = 0; round < kRounds && allOk; ++round) {
                    std::string text = WriterText(process, thread, round);
                    std::vector<char> buffer(512, 0);
                    bool ok = SetDataByType(handle, 1, ownId, kxservdb::kTypeBytes,
                                            static_cast<int32_t>(text.size()), text.data()) &&
                              GetDataByType(handle, 1, ownId, kxservdb::kTypeBytes,
                                            static_cast<int32_t>(text.size()), buffer.data()) &&
                              text == std::string(buffer.data(), text.size());
                    ok = ok && SetDataByType(handle, 2, kSharedId, kxservdb::kTypeBytes,
                                             static_cast<int32_t>(text.size()), text.data());
                    std::fill(buffer.begin(), buffer.end(), 0);
                    ok = ok && GetDataByType(handle, 2, kSharedId, kxservdb::kTypeBytes, 200,
                                             buffer.data()) &&
                         IsOneWritersText(std::string(buffer.data(), 200));
                    if (!ok) allOk = false;
                }
            });
        }
        for (auto& thread : threads) thread.join();
        return CloseDatabase(handle) && allOk.load();
    });
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(QueryRaw("select count(*) from KXSettings;"),
              std::vector<std::string>{std::to_string(kProcesses * kThreads)});
    EXPECT_EQ(QueryRaw("select count(*) from JWSettings;"), std::vector<std::string>{"1"});
}

// Every byte of the value is the writer's mark, so a mixed value shows.
bool IsUniform(const uint8_t* bytes, size_t size) {
    for (size_t i = 1; i < size; ++i) {
        if (bytes[i] != bytes[0]) return false;
    }
    return true;
}

uint8_t WriterMark(int process, int thread) { return static_cast<uint8_t>(1 + process * kThreads + thread); }

TEST_F(ConcurrencyTest, GenericDataReadsAreNeverMissingOrMixed) {
    constexpr int kRounds = 15;
    std::vector<uint8_t> first(2048, 0xAA);
    uint32_t status = 0;
    ASSERT_TRUE(SetGenericData(9, first.data(), static_cast<uint32_t>(first.size()), &status));
    EXPECT_TRUE(RunEverywhere([](int process, int thread) {
        std::vector<uint8_t> value(2048, WriterMark(process, thread));
        std::vector<uint8_t> read(2048);
        uint32_t callStatus = 0;
        for (int round = 0; round < kRounds; ++round) {
            if (!SetGenericData(9, value.data(), static_cast<uint32_t>(value.size()), &callStatus)) {
                return false;
            }
            if (!GetGenericData(9, read.data(), static_cast<uint32_t>(read.size()), &callStatus) ||
                !IsUniform(read.data(), read.size())) {
                return false;
            }
        }
        return true;
    }));
    EXPECT_EQ(QueryRaw("select count(*) from GenericData;"), std::vector<std::string>{"1"});
}

TEST_F(ConcurrencyTest, BuildRecordReadsAreOneWritersWholeRecord) {
    constexpr int kRounds = 15;
    VTR_BUILD_INFO first{};
    first.BuildNumber = "0";
    std::memset(first.ProductGUID, 0, sizeof first.ProductGUID);
    uint32_t status = 0;
    ASSERT_TRUE(SetVtrBuildInfo(&first, &status));
    EXPECT_TRUE(RunEverywhere([](int process, int thread) {
        const uint8_t mark = WriterMark(process, thread);
        VTR_BUILD_INFO mine{};
        mine.BuildNumber = std::to_string(mark);
        std::memset(mine.ProductGUID, mark, sizeof mine.ProductGUID);
        uint32_t callStatus = 0;
        for (int round = 0; round < kRounds; ++round) {
            if (!SetVtrBuildInfo(&mine, &callStatus)) return false;
            VTR_BUILD_INFO read{};
            if (!GetVtrBuildInfo(&read, &callStatus)) return false;
            if (!IsUniform(read.ProductGUID, sizeof read.ProductGUID) ||
                read.BuildNumber != std::to_string(read.ProductGUID[0])) {
                return false;
            }
        }
        return true;
    }));
    EXPECT_EQ(QueryRaw("select count(*) from VtrBuildInfo;"), std::vector<std::string>{"1"});
}

TEST_F(ConcurrencyTest, WholeFeatureRecordsStayWhole) {
    constexpr int kRounds = 10;
    EXPECT_TRUE(RunEverywhere([](int process, int thread) {
        VTR_FEATURE_RECORD mine{};
        std::memset(&mine, WriterMark(process, thread), sizeof mine);
        uint32_t status = 0;
        for (int round = 0; round < kRounds; ++round) {
            if (!WriteZDVTRFeatures(&mine, &status)) return false;
            VTR_FEATURE_RECORD read{};
            if (!ReadZDVTRFeatures(&read, &status)) return false;
            if (!IsUniform(reinterpret_cast<const uint8_t*>(&read) + 2, sizeof read - 2)) return false;
        }
        return true;
    }));
    EXPECT_EQ(QueryRaw("select count(*) from VTRFeature;"), std::vector<std::string>{"1"});
}

TEST_F(ConcurrencyTest, FeatureWritesByIdKeepEachWritersLastValue) {
    // Sixteen writers, one feature id each (ids 1 to 17 without 12).
    auto featureOf = [](int process, int thread) {
        int index = process * kThreads + thread + 1;
        return index >= 12 ? index + 1 : index;
    };
    EXPECT_TRUE(RunEverywhere([&](int process, int thread) {
        uint32_t status = 0;
        for (int value = 0; value < 6; ++value) {
            if (!WriteZDVTRFeatureByID(featureOf(process, thread), value % 2 + 2 * (value == 5),
                                       &status)) {
                return false;
            }
        }
        return true;
    }));
    EXPECT_EQ(QueryRaw("select count(*) from VTRFeature;"), std::vector<std::string>{"1"});
    for (int process = 0; process < kProcesses; ++process) {
        for (int thread = 0; thread < kThreads; ++thread) {
            uint8_t value = 0;
            uint32_t status = 0;
            EXPECT_TRUE(ReadZDVTRFeatureByID(featureOf(process, thread), &value, &status));
            EXPECT_EQ(value, 3) << "feature " << featureOf(process, thread);
        }
    }
}

}  // namespace
