// Several processes with several threads each on one configuration
// directory: nothing added is lost, every read sees one writer's whole value,
// and every call either succeeds or says that it failed.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "local/kxservdb.h"
#include "local/redirected_clients.h"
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

}  // namespace
