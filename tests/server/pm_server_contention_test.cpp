// Patch-management server writes while other callers write and other
// sessions hold locks.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/pelmor/pelmor_control.h"
#include "server/pm_filters.h"
#include "server/pm_options.h"
#include "server/pm_server_hierarchy.h"
#include "server/pm_server_lookup.h"
#include "server/pm_server_registration.h"
#include "server/transactions.h"
#include "tests/server/pm_filter_items.h"
#include "tests/server/pm_server_fixture.h"
#include "tests/support/other_session.h"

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
    // Registers guid with a schedule row and a selection in each filter.
    void RegisterWithSelections(const std::string& guid) {
        ADMN_PMS_SETTINGS_WITH_SCHEDULE server = Server(guid, "name-" + guid);
        uint32_t status = 99;
        ASSERT_TRUE(AddAdmnPMServer(&server, &status)) << status;
        Exec("insert into pm_sync_products values ('p', '" + guid + "');"
             "insert into pm_sync_categories values ('c', '" + guid + "');"
             "insert into pm_sync_languages values (1, '" + guid + "');");
    }
    // The rows that the library keeps of guid, and the procedure's record of
    // its calls for guid.
    std::string RowsOf(const std::string& guid) {
        std::string counts;
        for (const char* table : {"pm_server_info", "pm_schd_patch_sync_info", "pm_sync_products",
                                  "pm_sync_categories", "pm_sync_languages",
                                  "pm_removed_server_log"}) {
            counts += std::string(table) + ":" + Count(table, guid) + " ";
        }
        return counts;
    }
    static constexpr const char* kAllRows =
        "pm_server_info:1 pm_schd_patch_sync_info:1 pm_sync_products:1 pm_sync_categories:1 "
        "pm_sync_languages:1 pm_removed_server_log:0 ";
    static constexpr const char* kNoRows =
        "pm_server_info:0 pm_schd_patch_sync_info:0 pm_sync_products:0 pm_sync_categories:0 "
        "pm_sync_languages:0 pm_removed_server_log:1 ";

    static uint32_t Remove(const std::string& guid) {
        uint8_t inUse = 0;
        uint32_t status = 99;
        return RemovePMServer(&guid, &inUse, &status) ? status : status + 1000;
    }
    static uint32_t Update(const std::string& guid) {
        ADMN_PMS_SETTINGS_WITH_SCHEDULE server = Server(guid, "name");
        server.schedule.start_min = 7;
        uint32_t status = 99;
        return UpdateAdmnPMSettings(guid, &server.settings, &server.schedule, 0, &status, nullptr)
                   ? status
                   : status + 1000;
    }
    // Calls of the other writes, by the status that they report.
    static uint32_t AnchorUpdate() {
        const std::string guid = "g-1";
        const std::string anchor = "new-anchor";
        uint32_t status = 99;
        return UpdatePMServerAnchor(&guid, &anchor, &status) ? status : status + 1000;
    }
    static uint32_t StatusUpdate() {
        uint32_t status = 99;
        return SetPMServerStatus("g-1", 9, 42, &status) ? status : status + 1000;
    }
    static uint32_t Registration() {
        ADMN_PMS_SETTINGS_WITH_SCHEDULE server = Server("g-9", "nine");
        uint32_t status = 99;
        return AddAdmnPMServer(&server, &status) ? status : status + 1000;
    }
    static uint32_t FilterWrite(const char* mode) {
        const std::string guid = "g-1";
        const std::string writeMode = mode;
        PM_PRODUCT_FILTER_LIST products;
        products.items.push_back(Product("p2", 1, "product two", "", "type"));
        PM_CATEGORY_FILTER_LIST categories;
        PM_LANGUAGE_FILTER_LIST languages;
        uint32_t status = 99;
        return UpdatePatchMgmtFilters(&guid, &products, &categories, &languages, &writeMode, &status)
                   ? status
                   : status + 1000;
    }
    static uint32_t ScanModeWrite() {
        PM_SCAN_NOW_SETTINGS settings{2};
        uint32_t status = 99;
        return SetPatchScanNowSettings(&settings, &status) ? status : status + 1000;
    }
    // True when function logged that the server ended a lock wait.
    bool LoggedLockWaitTimeout(const std::string& function) {
        return logs.ContainsStart(LOG_LEVEL_ERROR, function,
                                  "MySQL Exception: Lock wait timeout exceeded");
    }
    // Waits until another session runs a statement that holds fragment.
    void AwaitStatement(const std::string& fragment) {
        for (int i = 0; i < 200; ++i) {
            if (Cell("select count(*) from information_schema.processlist where id <> "
                     "connection_id() and info like '%" + fragment + "%'") != "0") {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        ADD_FAILURE() << "no session runs " << fragment;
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
                server.schedule = {1, std::string(), 0, 1, 2, 3, static_cast<uint16_t>(i)};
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

// An update of the server that runs while the remove waits for another
// session's row of the server waits for the remove in turn: it then finds
// no server and inserts no schedule row, and the server can be registered
// again.
TEST_F(PmServerContentionTest, AnUpdateBesideAHeldRemoveLeavesNoScheduleRow) {
    RegisterWithSelections("g-1");
    ASSERT_FALSE(HasFailure());
    Exec("delete from pm_sync_products where pm_server_guid = 'g-1';");
    OtherSession holder({"start transaction;", "insert into pm_sync_products values ('q', 'g-1');"});
    ASSERT_TRUE(holder.Holding());
    auto remove = std::async(std::launch::async, [] { return Remove("g-1"); });
    AwaitStatement("delete from pm_sync_products");
    auto update = std::async(std::launch::async, [] { return Update("g-1"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    holder.Run("rollback;");
    EXPECT_EQ(remove.get(), 0u);
    EXPECT_EQ(update.get(), MV_STATUS_NOT_FOUND + 1000) << "the server is gone";
    EXPECT_EQ(RowsOf("g-1"), kNoRows);

    ADMN_PMS_SETTINGS_WITH_SCHEDULE again = Server("g-1", "again");
    uint32_t status = 99;
    ASSERT_TRUE(AddAdmnPMServer(&again, &status));
    ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS settings;
    ADMN_PMS_SCHEDULE_SETTINGS schedule;
    EXPECT_TRUE(GetAdmnPatchMgmtSettings("g-1", &settings, &schedule, &status));
    EXPECT_EQ(status, 0u);
}

// A remove and an update of one server at once: whichever runs first, a
// remove that succeeds leaves no row of the server.
TEST_F(PmServerContentionTest, ARemoveAndAnUpdateAtOnceLeaveNoRowOfARemovedServer) {
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Truncate({"pm_server_info", "pm_schd_patch_sync_info", "pm_removed_server_log"});
        RegisterWithSelections("g-1");
        Exec("delete from pm_schd_patch_sync_info where pm_server_guid = 'g-1';");
        const std::vector<uint32_t> statuses =
            AtOnce<uint32_t>({[] { return Remove("g-1"); }, [] { return Update("g-1"); }});
        ASSERT_EQ(statuses[0], 0u);
        EXPECT_TRUE(statuses[1] == 0u || statuses[1] == MV_STATUS_NOT_FOUND + 1000)
            << statuses[1];
        EXPECT_EQ(Count("pm_server_info", "g-1"), "0");
        EXPECT_EQ(Count("pm_schd_patch_sync_info", "g-1"), "0");
        if (HasFailure()) break;
    }
    EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
}

// A remove whose statement fails changes nothing: the procedure's work
// and the deletes that ran before it are undone.
TEST_F(PmServerContentionTest, ARemoveWithAFailingStatementLeavesTheServerAsItWas) {
    const struct {
        const char* table;
        const char* failingStatement;
    } cases[] = {
        {"pm_schd_patch_sync_info",
         "Query = delete from pm_schd_patch_sync_info where pm_server_guid = 'g-1';"},
        {"pm_sync_languages", "Query = delete from pm_sync_languages where pm_server_guid = 'g-1';"},
        {"pm_server_info", "Query = delete from pm_server_info where pm_server_guid = 'g-1';"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        Truncate({"pm_server_info", "pm_schd_patch_sync_info", "pm_sync_products",
                  "pm_sync_categories", "pm_sync_languages", "pm_removed_server_log"});
        RegisterWithSelections("g-1");
        Exec(std::string("create trigger mv_refuse_delete before delete on ") + c.table +
             " for each row signal sqlstate '45000' set message_text = 'refused';");
        logs.Clear();
        EXPECT_EQ(Remove("g-1"), MV_STATUS_SERVER_DB_ERROR + 1000);
        Exec("drop trigger mv_refuse_delete;");
        EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "RemovePMServer", "MySQL Exception: refused"));
        EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "RemovePMServer", c.failingStatement));
        EXPECT_EQ(RowsOf("g-1"), kAllRows);
        EXPECT_EQ(Remove("g-1"), 0u) << "the server can be removed afterwards";
        EXPECT_EQ(RowsOf("g-1"), kNoRows);
    }
    EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
}

// The server ends a caller's transaction when it picks it as a deadlock's
// victim: the handle's session is then in autocommit. Every later call on
// the handle fails with status 10 and writes nothing, and the commit fails;
// the rollback still succeeds.
TEST_F(PmServerContentionTest, CallsOnAHandleWhoseTransactionTheServerEndedWriteNothing) {
    const struct {
        const char* end;
        uint8_t (*call)(TRANSACTION_HANDLE*);
        bool ended;
    } cases[] = {{"CommitTransaction", CommitTransaction, false},
                 {"RollbackTransaction", RollbackTransaction, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end);
        Truncate({"pm_server_info", "pm_schd_patch_sync_info", "pm_sync_products",
                  "pm_sync_categories", "pm_sync_languages"});
        RegisterWithSelections("g-1");
        RegisterWithSelections("g-2");
        Exec("create table if not exists mv_heavy (v int) engine=InnoDB;");
        PelmorResetCounters();
        TRANSACTION_HANDLE handle = nullptr;
        ASSERT_TRUE(BeginTransaction(&handle));
        ADMN_PMS_SETTINGS_WITH_SCHEDULE server = Server("g-1", "one");
        uint32_t status = 99;
        ASSERT_TRUE(UpdateAdmnPMSettings("g-1", &server.settings, &server.schedule, 0, &status,
                                         handle));

        // A heavier transaction, so that the handle's is the victim.
        OtherSession other({"start transaction;",
                            "insert into mv_heavy select seq from seq_1_to_200;",
                            "update pm_server_info set port = 1 where pm_server_guid = 'g-2';"});
        auto waiting = std::async(std::launch::async, [&other] {
            other.Run("update pm_server_info set port = 2 where pm_server_guid = 'g-1';");
        });
        AwaitStatement("update pm_server_info set port = 2");
        server = Server("g-2", "two");
        EXPECT_FALSE(UpdateAdmnPMSettings("g-2", &server.settings, &server.schedule, 0, &status,
                                          handle));
        EXPECT_EQ(status, MV_STATUS_SERVER_DB_ERROR);
        waiting.get();
        other.Release();
        logs.Clear();

        server = Server("g-1", "one");
        server.settings.port = 7777;
        EXPECT_FALSE(UpdateAdmnPMSettings("g-1", &server.settings, &server.schedule, 0, &status,
                                          handle));
        EXPECT_EQ(status, MV_STATUS_SERVER_DB_ERROR);
        EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "UpdateAdmnPMSettings",
                                  "The transaction of the handle has ended, so returning."));
        ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS read;
        status = 99;
        EXPECT_FALSE(GetPMServerInfo("g-1", &read, &status, handle));
        EXPECT_EQ(status, MV_STATUS_SERVER_DB_ERROR);
        EXPECT_EQ(Cell("select port from pm_server_info where pm_server_guid = 'g-1'"), "2");

        EXPECT_EQ(c.call(&handle), c.ended);
        EXPECT_EQ(handle, nullptr);
        EXPECT_EQ(logs.Contains(LOG_LEVEL_ERROR, c.end, kTransactionEnded), !c.ended);
        EXPECT_EQ(Cell("select port from pm_server_info where pm_server_guid = 'g-1'"), "2");
        EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
    }
    Exec("drop table mv_heavy;");
}

// Another session holds the rows that a write needs past the connection's
// read timeout. The server ends the write's wait before that timeout ends
// the call, so the call that fails (status 10) has changed nothing, also
// once the other session lets go.
TEST_F(PmServerContentionTest, AWriteThatCannotGetItsLocksBeforeTheReadTimeoutChangesNothing) {
    constexpr const char* kHoldServer =
        "select * from pm_server_info where pm_server_guid = 'g-1' for update;";
    const struct {
        const char* function;
        std::string held;
        std::function<uint32_t()> call;
        std::string unchanged;
        std::string before;
    } cases[] = {
        {"UpdatePMServerAnchor", kHoldServer, AnchorUpdate,
         "select filter_anchor from pm_server_info where pm_server_guid = 'g-1'", "anchor-g-1"},
        {"SetPMServerStatus", kHoldServer, StatusUpdate,
         "select status from pm_server_info where pm_server_guid = 'g-1'", "3"},
        {"UpdateSettingsForPMServer", kHoldServer, [] { return Update("g-1"); },
         "select start_min from pm_schd_patch_sync_info where pm_server_guid = 'g-1'", "45"},
        {"RemovePMServer", kHoldServer, [] { return Remove("g-1"); },
         "select count(*) from pm_removed_server_log", "0"},
        {"AddAdmnPMServer", "select * from pm_server_info for update;", Registration,
         "select count(*) from pm_server_info where pm_server_guid = 'g-9'", "0"},
        {"UpdatePatchMgmtFilters",
         "select * from pm_sync_products where pm_server_guid = 'g-1' for update;",
         [] { return FilterWrite("update"); },
         "select group_concat(product_guid) from pm_sync_products where pm_server_guid = 'g-1'",
         "p"},
        {"UpdatePatchMgmtFilters", "select * from pm_products for update;",
         [] { return FilterWrite("new"); }, "select count(*) from pm_products", "1"},
        {"SetPatchScanNowSettings", "select * from pm_patch_scan_settings for update;",
         ScanModeWrite, "select scan_mode from pm_patch_scan_settings", "0"},
    };
    SetEnvironment("PELMOR_DB_READ_TIMEOUT", "3");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function + (": " + c.held));
        Truncate({"pm_server_info", "pm_schd_patch_sync_info", "pm_sync_products",
                  "pm_sync_categories", "pm_sync_languages", "pm_removed_server_log",
                  "pm_products", "pm_patch_scan_settings"});
        RegisterWithSelections("g-1");
        Exec("insert into pm_products values ('p', 'product', '', 'type');"
             "insert into pm_patch_scan_settings values (0);");
        ASSERT_EQ(Cell(c.unchanged), c.before);
        logs.Clear();
        OtherSession holder({"start transaction;", c.held});
        ASSERT_TRUE(holder.Holding());
        EXPECT_EQ(c.call(), MV_STATUS_SERVER_DB_ERROR + 1000);
        holder.Release();
        EXPECT_TRUE(LoggedLockWaitTimeout(c.function));
        // The server would run a statement that the client gave up on now.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ(Cell(c.unchanged), c.before);
    }
    EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
}

// No call changes the session variables of a caller's handle.
TEST_F(PmServerContentionTest, CallsOnAHandleLeaveItsSessionVariablesAsTheyWere) {
    RegisterWithSelections("g-1");
    TRANSACTION_HANDLE handle = nullptr;
    ASSERT_TRUE(BeginTransaction(&handle));
    mysqlpp::Connection& session = *TransactionConnection(handle);
    session.query("set session innodb_lock_wait_timeout = 17, lock_wait_timeout = 19;").execute();
    ADMN_PMS_SETTINGS_WITH_SCHEDULE server = Server("g-1", "one");
    uint32_t status = 99;
    EXPECT_TRUE(UpdateAdmnPMSettings("g-1", &server.settings, &server.schedule, 0, &status,
                                     handle));
    ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS read;
    EXPECT_TRUE(GetPMServerInfo("g-1", &read, &status, handle));
    mysqlpp::StoreQueryResult waits =
        session.query("select @@session.innodb_lock_wait_timeout, @@session.lock_wait_timeout;")
            .store();
    EXPECT_EQ(std::string(waits[0][0].data()) + " " + waits[0][1].data(), "17 19");
    EXPECT_TRUE(RollbackTransaction(&handle));
}

}  // namespace
