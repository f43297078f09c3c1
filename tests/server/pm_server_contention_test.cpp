// Patch-management server writes while other callers write and other
// sessions hold locks.
#include <atomic>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/pelmor/pelmor_control.h"
#include "server/pm_server_lookup.h"
#include "server/pm_server_registration.h"
#include "tests/server/pm_server_fixture.h"

namespace {

class PmServerContentionTest : public PmServerTest {
protected:
    // Registers servers g-0 ... g-(count-1) with no schedule row.
    void RegisterWithoutSchedules(int count) {
        Exec("delete from pm_schd_patch_sync_info where pm_server_guid = 'default';");
        for (int i = 0; i < count; ++i) {
            ADMN_PMS_SETTINGS_WITH_SCHEDULE server = Server(Guid(i), "name-" + std::to_string(i));
            server.schedule.enable_schedule = 0;
            uint32_t status = 99;
            ASSERT_TRUE(AddAdmnPMServer(&server, &status)) << status;
        }
        ASSERT_EQ(Cell("select count(*) from pm_schd_patch_sync_info"), "0");
    }
    static std::string Guid(int i) { return "g-" + std::to_string(i); }
    std::string Count(const std::string& table, const std::string& guid) {
        return Cell("select count(*) from " + table + " where pm_server_guid = '" + guid + "';");
    }
};

// Runs each call on a thread of its own, all released at one moment, and
// returns what each returned.
template <typename Result>
std::vector<Result> AtOnce(const std::vector<std::function<Result()>>& calls) {
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::future<Result>> running;
    for (const auto& call : calls) {
        running.push_back(std::async(std::launch::async, [&] {
            ++ready;
            while (!go) std::this_thread::yield();
            return call();
        }));
    }
    while (ready < static_cast<int>(calls.size())) std::this_thread::yield();
    go = true;
    std::vector<Result> results;
    for (auto& result : running) results.push_back(result.get());
    return results;
}

// The tests of concurrent updates also run on a server whose binary log is
// in STATEMENT format (scripts/test.sh); this checks that they do.
TEST_F(PmServerContentionTest, ConcurrentUpdatesRunOnTheExpectedBinaryLogFormat) {
    const char* expected = std::getenv("MORVELAN_EXPECT_BINLOG_FORMAT");
    if (expected == nullptr) GTEST_SKIP() << "no binary log format expected";
    EXPECT_EQ(Cell("select @@log_bin"), "1");
    EXPECT_EQ(Cell("select @@binlog_format"), expected);
}

// Servers without a schedule row, each updated by its own caller at the
// same moment without a handle: no update waits for another's gap locks,
// each succeeds and leaves its server one schedule row with its values.
TEST_F(PmServerContentionTest, ConcurrentUpdatesOfDifferentServersWithoutAScheduleRowAllSucceed) {
    constexpr int kServers = 8;
    RegisterWithoutSchedules(kServers);
    ASSERT_FALSE(HasFailure());
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Exec("delete from pm_schd_patch_sync_info;");
        std::vector<std::function<uint32_t()>> updates;
        for (int i = 0; i < kServers; ++i) {
            updates.push_back([this, i] {
                ADMN_PMS_SETTINGS_WITH_SCHEDULE server = Server(Guid(i), "name");
                server.schedule = {1, "", 0, 1, 2, 3, static_cast<uint8_t>(i)};
                uint32_t status = 99;
                if (!UpdateAdmnPMSettings(Guid(i), &server.settings, &server.schedule, 0, &status,
                                          nullptr)) {
                    return status + 1000;
                }
                return status;
            });
        }
        for (uint32_t status : AtOnce(updates)) EXPECT_EQ(status, 0u);
        for (int i = 0; i < kServers; ++i) {
            EXPECT_EQ(Cell("select group_concat(start_min) from pm_schd_patch_sync_info where "
                           "pm_server_guid = '" + Guid(i) + "'"),
                      std::to_string(i));
        }
        if (HasFailure()) break;
    }
    EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
}

}  // namespace
