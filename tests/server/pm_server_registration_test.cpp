// Registering, checking, changing and removing patch-management servers.
#include <algorithm>
#include <functional>
#include <future>
#include <thread>
#include <tuple>

#include "platform/pelmor/pelmor_control.h"
#include "server/pm_server_lookup.h"
#include "server/pm_server_registration.h"
#include "tests/server/pm_server_fixture.h"
#include "tests/support/packed_member.h"
#include "tests/support/server_accounts.h"

namespace {

// Runs registration, validation, update, anchor change and removal against a real database, and
// checks the results with direct SQL beside the returned status, the log, the connection counts
// and the recorded policy calls. A registration writes a server row and, where a schedule is given
// or a default exists, a schedule row. An update changes both in one transaction, its own or the
// caller's, and hands port and SSL setting on to the policies. A removal asks the policies first
// and deletes the server row last. Several tests run calls on many threads or against an older
// transaction, to show that one GUID never ends up with two rows. Hidden tables, armed failures
// and a changed key last beyond a single call, so loops undo them after each case.
class PmServerRegistrationTest : public PmServerTest {
protected:
    // Takes the record by value, so a test can pass the same one again whatever the call does to
    // its copy. Each registration made here also checks that the result is true exactly when the
    // status is 0, and the status alone is then enough for the caller.
    uint32_t Add(ADMN_PMS_SETTINGS_WITH_SCHEDULE server) {
        uint32_t status = 99;
        const bool added = AddAdmnPMServer(&server, &status);
        EXPECT_EQ(added, status == 0);
        return status;
    }
    // The fixture's schedule is enabled, so this leaves a schedule row as well as the server row.
    // Counters and log are cleared because the registration itself opens a connection and writes
    // records.
    void Register(const std::string& guid, const std::string& name) {
        ASSERT_EQ(Add(Server(guid, name)), 0u);
        PelmorResetCounters();
        logs.Clear();
    }
    // Gives the columns in table order, or one text with the row count when there is not exactly
    // one row. A missing row thus shows as "rows:0" in the failed comparison and rows[0] is never
    // read from an empty list. The GUID goes into the SQL unescaped, so only plain ones may be
    // passed.
    std::vector<std::string> Schedule(const std::string& guid) {
        auto rows = Rows("select * from pm_schd_patch_sync_info where pm_server_guid = '" + guid +
                         "';");
        return rows.size() == 1 ? rows[0] : std::vector<std::string>{"rows:" + std::to_string(rows.size())};
    }
};

using Row = std::vector<std::string>;

// The GUID of a schedule record, which the updates do not read. A copy of
// it, not a literal, initialises the record's member (tests/support/packed_member.h).
const std::string kUnreadGuid = "not-read";

// A caller's transaction that a failed assertion does not leave open.
class CallerTransaction {
public:
    // The result is kept for Began because a fatal gtest assertion cannot be used in a
    // constructor.
    CallerTransaction() : began_(BeginTransaction(&handle_) != 0) {}
    // Two copies would hold the same handle and both try to end its transaction.
    CallerTransaction(const CallerTransaction&) = delete;
    CallerTransaction& operator=(const CallerTransaction&) = delete;
    ~CallerTransaction() {
        // A null handle means there is nothing to roll back, as when the transaction did not
        // begin.
        if (handle_ != nullptr) RollbackTransaction(&handle_);
    }
    bool Began() const { return began_; }
    // With a null handle the lookup and update calls work on connections of their own. A test
    // therefore asserts Began first, or it would quietly examine the path without a handle.
    TRANSACTION_HANDLE Handle() const { return handle_; }
    bool Commit() { return CommitTransaction(&handle_) != 0; }

private:
    // Has to stay above began_: members are initialised in the order of declaration, and began_ is
    // set by the call that fills this handle. The other way round, the null here would overwrite
    // the handle just received.
    TRANSACTION_HANDLE handle_ = nullptr;
    bool began_;
};

TEST_F(PmServerRegistrationTest, AnOwnScheduleIsStoredUnderTheSettingsGuid) {
    ASSERT_EQ(Add(Server("g-1", "one")), 0u);
    // In column order: GUID, enable_schedule, frequency, week_day, month_day, start_hr, start_min
    // and last_sync_date. The schedule record carries a GUID of its own, "ignored-g-1", and the
    // check below shows that no row is stored under it.
    EXPECT_EQ(Schedule("g-1"), (Row{"g-1", "1", "1", "5", "28", "23", "45", "0"}));
    EXPECT_EQ(Count("pm_schd_patch_sync_info", "ignored-g-1"), "0");
    EXPECT_EQ(Cell("select last_sync_status from pm_server_info"), "0") << "left to the table";
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_DETAIL, "AddAdmnPMServer",
                              "Adding server name: one IP: one.example.test Port: 8443"));
    // "Exit." is written at error level after a success too, so an error record of this function
    // does not by itself mean a failure.
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "AddAdmnPMServer", "Exit."));
    // Checks, server row and schedule row share one connection.
    EXPECT_EQ(PelmorOpenCount(), 1u);
    EXPECT_EQ(PelmorCloseCount(), 1u);
    EXPECT_TRUE(NoSecretLogged());
}

TEST_F(PmServerRegistrationTest, HostileTextsAreStoredAndFoundExactly) {
    // Holds a quote and a backslash before another quote, so escaping only one of the two kinds
    // would end the SQL text early and let the rest run as statements.
    const std::string guid = "g'1\\'; delete from pm_server_info; -- ";
    ADMN_PMS_SETTINGS_WITH_SCHEDULE server = Server(guid, "n'); drop table pm_server_info; --");
    // A final backslash would escape the closing quote of the SQL text if it were copied as it is.
    server.settings.proxy.proxy_password = "p\\w'd\\";
    server.schedule.frequency = 7;
    ASSERT_EQ(Add(server), 0u);
    ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS read;
    uint32_t status = 99;
    ASSERT_TRUE(GetPMServerInfo(guid, &read, &status, nullptr));
    EXPECT_EQ(Aligned(read.identity.pm_server_guid), guid);
    EXPECT_EQ(Aligned(read.identity.pm_server_name),
              Aligned(server.settings.identity.pm_server_name));
    EXPECT_EQ(Aligned(read.proxy.proxy_password), Aligned(server.settings.proxy.proxy_password));
    // The fixture's "default" schedule row is left out, so one row remains for Cell to read.
    EXPECT_EQ(Cell("select frequency from pm_schd_patch_sync_info where pm_server_guid != 'default'"),
              "7")
        << "a new server's frequency is written as given";
    // Status 14 means that the name check found the stored name, so the search escapes the text in
    // the same way as the insert.
    EXPECT_EQ(Add(server), 14u);
    const std::string anchor = "a\\'b";
    ASSERT_TRUE(UpdatePMServerAnchor(&guid, &anchor, &status));
    uint8_t inUse = 0;
    ASSERT_TRUE(RemovePMServer(&guid, &inUse, &status));
    // The removal matched the one row by its odd GUID, and the table is still there to be counted.
    EXPECT_EQ(Cell("select count(*) from pm_server_info"), "0");
}

TEST_F(PmServerRegistrationTest, WithoutAnOwnScheduleTheDefaultRowIsCopied) {
    // Only the value 1 is used elsewhere for an own schedule; 2 is here to show that another
    // non-zero value counts as not enabled.
    for (uint8_t enable : {0, 2}) {
        SCOPED_TRACE(static_cast<int>(enable));
        ADMN_PMS_SETTINGS_WITH_SCHEDULE server = Server("g-" + std::to_string(enable), "n" + std::to_string(enable));
        server.schedule.enable_schedule = enable;
        ASSERT_EQ(Add(server), 0u);
        // These are the values of the fixture's "default" row, its last_sync_date of 1700000000
        // included, stored under the new GUID. The fixture's own schedule, 5, 28, 23, 45, does not
        // appear.
        EXPECT_EQ(Schedule("g-" + std::to_string(enable)),
                  (Row{"g-" + std::to_string(enable), "0", "1", "3", "15", "2", "30", "1700000000"}));
    }
    // Takes the "default" row away, so there is nothing to copy. That is no error: the server is
    // stored alone, a state which the update tests below start from.
    Exec("delete from pm_schd_patch_sync_info;");
    ADMN_PMS_SETTINGS_WITH_SCHEDULE server = Server("g-3", "n3");
    server.schedule.enable_schedule = 0;
    EXPECT_EQ(Add(server), 0u) << "no default row: the server has no schedule";
    EXPECT_EQ(Count("pm_schd_patch_sync_info", "g-3"), "0");
}

TEST_F(PmServerRegistrationTest, RefusalsOfAddAdmnPMServer) {
    Register("g-1", "one");
    // The cases also fix the order of the checks: when name and GUID both exist the name wins,
    // with 14 and not 12. An empty key counts as no key.
    const struct {
        const char* name;
        std::string guid;
        std::string serverName;
        std::function<void()> arrange;
        uint32_t status;
        const char* logged;
    } cases[] = {
        {"empty name", "g-2", "", nullptr, 3, "PM server name is empty."},
        {"no key", "g-2", "two", [] { PelmorSetProxyPasswordKey(""); }, 11,
         "Proxy password key is not set, Error: 1168."},
        {"open fails", "g-2", "two", [] { PelmorFailNextOpen(PelmorOpenFault::ReturnFalse); }, 11,
         "DBOpenMySQLDatabase failed."},
        {"open gives null", "g-2", "two",
         [] { PelmorFailNextOpen(PelmorOpenFault::ReturnNullTrue); }, 11,
         "DBOpenMySQLDatabase failed."},
        {"name exists", "g-2", "one", nullptr, 14, "PM server name already exist. so returning FALSE"},
        {"name and GUID exist", "g-1", "one", nullptr, 14,
         "PM server name already exist. so returning FALSE"},
        {"GUID exists", "g-1", "two", nullptr, 12, "PM server GUID already exist. so returning FALSE "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.arrange) c.arrange();
        PelmorResetCounters();
        EXPECT_EQ(Add(Server(c.guid, c.serverName)), c.status);
        EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "AddAdmnPMServer", c.logged));
        EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
        // The one row is g-1 from the start of the test, so a refused call has written no server.
        EXPECT_EQ(Cell("select count(*) from pm_server_info"), "1");
        // Run after each case, needed after the one that empties the key: without it all later
        // cases would end with 11.
        PelmorSetProxyPasswordKey(kKey);
    }
    uint32_t status = 99;
    EXPECT_FALSE(AddAdmnPMServer(nullptr, &status));
    EXPECT_EQ(status, 3u);
}

// An empty name gives the same status 3, so the logged text is what tells the two refusals apart.
TEST_F(PmServerRegistrationTest, AnEmptyGuidIsRefusedBeforeAnyStatement) {
    EXPECT_EQ(Add(Server("", "one")), 3u);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "AddAdmnPMServer", "PM server GUID is empty."));
    EXPECT_EQ(PelmorOpenCount(), 0u);
    EXPECT_EQ(Cell("select count(*) from pm_server_info"), "0");
    EXPECT_EQ(Add(Server("", "")), 3u);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "AddAdmnPMServer", "PM server name is empty."))
        << "the name is checked first";
}

// Each thread registers its server through a connection of its own; all
// are released at once. Gives each call's status.
std::vector<uint32_t> RegisterAtOnce(const std::vector<ADMN_PMS_SETTINGS_WITH_SCHEDULE>& servers) {
    // Sized before any thread starts. Each thread writes only its own element and the vector never
    // grows, so no lock is needed.
    std::vector<uint32_t> statuses(servers.size(), 99);
    std::promise<void> go;
    std::shared_future<void> start = go.get_future().share();
    std::vector<std::thread> callers;
    for (size_t i = 0; i < servers.size(); ++i) {
        // The index is captured by value, since the loop changes it while threads run. Everything
        // else is captured by reference and stays alive because the threads are joined before the
        // function returns.
        callers.emplace_back([&, i] {
            // Copied before the wait, so that after the release nothing but the registration
            // itself lies between the threads.
            ADMN_PMS_SETTINGS_WITH_SCHEDULE server = servers[i];
            start.wait();
            const bool added = AddAdmnPMServer(&server, &statuses[i]);
            // A result that contradicts its status is moved out of the range of real statuses:
            // false with 0 becomes 1000, true with 12 becomes 1012. The caller's counts of winners
            // and losers then miss it.
            if (added != (statuses[i] == 0)) statuses[i] = 1000 + statuses[i];
        });
    }
    // Lets all waiting threads go at once. A thread that reaches its wait later passes straight
    // through.
    go.set_value();
    for (std::thread& caller : callers) caller.join();
    return statuses;
}

// Rounds of several callers registering one GUID under different names, or
// one name under different GUIDs. The first round of each starts from empty
// tables, the later ones from tables that hold the earlier rounds' servers.
TEST_F(PmServerRegistrationTest, OfConcurrentRegistrationsOfOneGuidOrNameExactlyOneSucceeds) {
    constexpr int kCallers = 8;
    constexpr int kRounds = 12;
    const struct {
        const char* name;
        bool sameGuid;
        uint32_t loserStatus;
        const char* sharedColumn;
    } races[] = {{"one GUID", true, 12, "pm_server_guid"}, {"one name", false, 14, "pm_server_name"}};
    for (const auto& race : races) {
        SCOPED_TRACE(race.name);
        Truncate({"pm_server_info"});
        // The "default" schedule row stays, because half of the callers copy it.
        Exec("delete from pm_schd_patch_sync_info where pm_server_guid != 'default';");
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(round);
            const std::string shared = "shared-" + std::to_string(round);
            std::vector<ADMN_PMS_SETTINGS_WITH_SCHEDULE> servers;
            for (int caller = 0; caller < kCallers; ++caller) {
                const std::string own = "r" + std::to_string(round) + "-c" + std::to_string(caller);
                servers.push_back(race.sameGuid ? Server(shared, own) : Server(own, shared));
                // Callers 0, 2, 4 and 6 copy the default schedule, callers 1, 3, 5 and 7 bring
                // their own, so both ways of writing the schedule row meet in one race.
                servers.back().schedule.enable_schedule = static_cast<uint8_t>(caller % 2);
            }
            const std::vector<uint32_t> statuses = RegisterAtOnce(servers);
            // With eight callers this has to be one 0 and seven times the loser's status. A call
            // that gave up for another reason, such as a 10 for the lock, is in neither count and
            // fails the checks.
            const auto winners = std::count(statuses.begin(), statuses.end(), 0u);
            const auto losers = std::count(statuses.begin(), statuses.end(), race.loserStatus);
            EXPECT_EQ(winners, 1);
            EXPECT_EQ(losers, kCallers - 1);
            const std::string where =
                " where " + std::string(race.sharedColumn) + " = '" + shared + "'";
            EXPECT_EQ(Cell("select count(*) from pm_server_info" + where), "1");
            // Counts schedule rows under the winner's GUID. In the race for one GUID all callers
            // share it, so a row left by a loser would raise the count above 1.
            EXPECT_EQ(Cell("select count(*) from pm_schd_patch_sync_info where pm_server_guid in "
                           "(select pm_server_guid from pm_server_info" + where + ")"),
                      "1");
        }
        // Each round leaves exactly its winner, twelve in all.
        EXPECT_EQ(Cell("select count(*) from pm_server_info"), std::to_string(kRounds));
    }
    EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
}

TEST_F(PmServerRegistrationTest, ARegistrationThatCannotTakeTheLockWritesNothing) {
    // Another session holds the registration lock of this database.
    Exec("do GET_LOCK(concat('morvelan_pm_server_registration', '@', md5(database())), 0);");
    // IS_USED_LOCK gives NULL when nobody holds the lock, so this proves that the name is really
    // taken before the registration is tried. MySQL's lock names are valid for the whole server,
    // hence the database in the name. Its md5 always has 32 characters: 31 + 1 + 32 = 64, the
    // longest name MySQL accepts.
    const std::string held = Cell(
        "select IS_USED_LOCK(concat('morvelan_pm_server_registration', '@', md5(database())))");
    ASSERT_NE(held, "<null>");
    // The refusal also shows that registration uses this very lock name; with another one it would
    // succeed here.
    EXPECT_EQ(Add(Server("g-1", "one")), 10u);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "AddAdmnPMServer",
                              "PM server registration lock not obtained, so returning FALSE"));
    EXPECT_EQ(Cell("select count(*) from pm_server_info"), "0");
    EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
    // A lock of this kind belongs to the session that took it, so the release has to run on the
    // same connection as the GET_LOCK above.
    Exec("do RELEASE_LOCK(concat('morvelan_pm_server_registration', '@', md5(database())));");
    EXPECT_EQ(Add(Server("g-1", "one")), 0u);
}

TEST_F(PmServerRegistrationTest, AFailedScheduleInsertLeavesNoServerBehind) {
    // The server row can still be written, only the schedule insert fails. That no server remains
    // shows that both belong to one unit of work.
    HideTable("pm_schd_patch_sync_info");
    EXPECT_EQ(Add(Server("g-1", "one")), 10u);
    RestoreTable();
    EXPECT_EQ(Count("pm_server_info", "g-1"), "0");
    EXPECT_TRUE(logs.AnyTextContains("MySQL Exception: "));
    // This statement may appear in the log as it holds no password or key. The next test covers
    // the statements that do.
    EXPECT_TRUE(logs.AnyTextContains("Query: insert into pm_schd_patch_sync_info (pm_server_guid"));
    EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
    EXPECT_TRUE(NoSecretLogged());
    EXPECT_EQ(Add(Server("g-1", "one")), 0u) << "nothing half-registered is in the way";
}

TEST_F(PmServerRegistrationTest, AFailedStatementHoldingTheSecretsIsNotLogged) {
    // Three characters are too few for the fixture's user name, so the insert and the update fail
    // in the very statements that carry the proxy password.
    Exec("alter table pm_server_info modify proxy_username varchar(3);");
    // Both rows are written by SQL, because a registration would fail on the narrowed column. The
    // update needs them to get as far as its own failure.
    Exec("insert into pm_server_info (pm_server_guid) values ('g-1');"
         "insert into pm_schd_patch_sync_info (pm_server_guid) values ('g-1');");
    EXPECT_EQ(Add(Server("g-2", "two")), 10u);
    ADMN_PMS_SETTINGS_WITH_SCHEDULE server = Server("g-1", "one");
    uint32_t status = 99;
    EXPECT_FALSE(UpdateAdmnPMSettings("g-1", &server.settings, &server.schedule, 0, &status, nullptr));
    EXPECT_EQ(status, 10u);
    // The column gets its width back before the checks, so that a failing check cannot leave it
    // narrow.
    Exec("alter table pm_server_info modify proxy_username varchar(255);");
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "AddAdmnPMServer",
                              "MySQL Exception: Data too long for column [quoted text withheld]"));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "UpdateSettingsForPMServer",
                              "MySQL Exception: Data too long for column [quoted text withheld]"));
    // A failed statement is elsewhere logged as "Query", but not here, since its text would
    // contain the password. The server's message is kept with its quoted parts replaced, as those
    // can repeat values.
    EXPECT_FALSE(logs.AnyTextContains("Query"));
    EXPECT_TRUE(NoSecretLogged());
}

TEST_F(PmServerRegistrationTest, AddPMSValidationsChecksNameThenGuid) {
    Register("g-1", "one");
    // The same statuses for taken names and GUIDs as in AddAdmnPMServer, but here a missing GUID
    // and a missing name share one text. The successful case is recognised by "Exit.", again at
    // error level.
    const struct {
        std::string guid;
        std::string name;
        uint32_t status;
        const char* logged;
    } cases[] = {
        {"g-2", "two", 0, "Exit."},
        {"", "two", 3, "Invalid input to function."},
        {"g-2", "", 3, "Invalid input to function."},
        {"g-1", "one", 14, "PM server name already exist."},
        {"g-1", "two", 12, "PM server GUID already exist."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.guid + "/" + c.name);
        uint32_t status = 99;
        EXPECT_EQ(AddPMSValidations(c.guid, c.name, &status), c.status == 0);
        EXPECT_EQ(status, c.status);
        EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "AddPMSValidations", c.logged));
    }
    uint32_t status = 99;
    PelmorFailNextOpen(PelmorOpenFault::ReturnFalse);
    EXPECT_FALSE(AddPMSValidations("g-2", "two", &status));
    EXPECT_EQ(status, 11u);
    HideTable("pm_server_info");
    // The same arguments passed in the table above, so the 10 comes from the hidden table alone.
    // The logged query is the one for the name, which is the first to run.
    EXPECT_FALSE(AddPMSValidations("g-2", "two", &status));
    EXPECT_EQ(status, 10u);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "AddPMSValidations",
                              "Query: select * from pm_server_info where pm_server_name='two';"));
    EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
}

TEST_F(PmServerRegistrationTest, UpdateChangesTheChangeableColumnsAndTellsThePolicies) {
    Register("g-1", "one");
    PelmorAddPolicy({"g-1", 80, 0});
    // A mark that the update has to wipe: the schedule row checked below ends in 0 and not in 77.
    Exec("update pm_schd_patch_sync_info set last_sync_date = 77 where pm_server_guid = 'g-1';");
    ADMN_PMS_SETTINGS_WITH_SCHEDULE changed = Server("g-1", "renamed");
    ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS& s = changed.settings;
    // This member and the next four, up to filter_anchor, must not reach the table, and neither
    // must the name "renamed". The checks further down compare them with the values from the
    // registration.
    s.identity.pm_server = "other-host";
    s.identity.status = 9;
    s.identity.status_update_time = 1;
    s.identity.pm_server_local_ip = "1.1.1.1";
    s.filter_anchor = "other-anchor";
    s.port = 9443;
    s.ssl_enable = 0;
    s.parent_server_type = 2;
    s.parent_server = "p-2";
    s.download_patch = 0;
    s.patch_severity = 3;
    s.proxy.proxy_status = 0;
    s.proxy.proxy_server = "proxy-2";
    // Above 2147483647, the largest signed 32-bit number, so a conversion through a signed type on
    // the way in or out would show.
    s.proxy.proxy_port = 4000000000u;
    s.proxy.proxy_authentication = 0;
    s.proxy.proxy_username = "user-2";
    s.proxy.proxy_password = "pw-2";
    // The numbers are enable_schedule, then after the GUID frequency, week_day, month_day,
    // start_hr and start_min. Each of the last four is different, so two swapped columns would be
    // noticed.
    changed.schedule = {0, kUnreadGuid, 0, 1, 2, 3, 4};
    uint32_t status = 99;
    ASSERT_TRUE(UpdateAdmnPMSettings("g-1", &s, &changed.schedule, 0xBEEF, &status, nullptr));
    EXPECT_EQ(status, 0u);

    ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS read;
    ASSERT_TRUE(GetPMServerInfo("g-1", &read, &status, nullptr));
    // The reference is bound to a member of a temporary, which keeps the whole temporary record
    // alive until the end of the test.
    const ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS& before = Server("g-1", "one").settings;
    EXPECT_EQ(Aligned(read.identity.pm_server), Aligned(before.identity.pm_server));
    EXPECT_EQ(Aligned(read.identity.pm_server_name), "one");
    EXPECT_EQ(read.identity.status, before.identity.status);
    EXPECT_EQ(Aligned(read.identity.status_update_time),
              Aligned(before.identity.status_update_time));
    EXPECT_EQ(Aligned(read.identity.pm_server_local_ip),
              Aligned(before.identity.pm_server_local_ip));
    EXPECT_EQ(Aligned(read.filter_anchor), Aligned(before.filter_anchor));
    EXPECT_EQ(Aligned(read.port), 9443);
    EXPECT_EQ(read.ssl_enable, 0);
    EXPECT_EQ(read.parent_server_type, 2);
    EXPECT_EQ(Aligned(read.parent_server), "p-2");
    EXPECT_EQ(read.download_patch, 0);
    EXPECT_EQ(Aligned(read.patch_severity), 3);
    EXPECT_EQ(Aligned(read.proxy.proxy_server), "proxy-2");
    EXPECT_EQ(Aligned(read.proxy.proxy_port), 4000000000u);
    EXPECT_EQ(Aligned(read.proxy.proxy_username), "user-2");
    EXPECT_EQ(Aligned(read.proxy.proxy_password), "pw-2");
    EXPECT_EQ(Schedule("g-1"), (Row{"g-1", "0", "0", "1", "2", "3", "4", "0"}));

    // The last policy call belongs to the update, because the read in between makes none. It is
    // copied so that its members can be checked one by one.
    const PelmorPolicyCallRecord call = PelmorPolicyCalls().back();
    EXPECT_EQ(call.call, PelmorPolicyCall::UpdatePMSSettingsInPolicies);
    EXPECT_EQ(call.serverGuid, "g-1");
    EXPECT_EQ(call.port, 9443u);
    EXPECT_EQ(call.sslEnable, 0u);
    // The number given to the update has no influence on the rows; it has to arrive at the policy
    // call unchanged.
    EXPECT_EQ(call.policyArgument, 0xBEEFu);
    EXPECT_EQ(call.connectionsOpen, 0u) << "the call's connection is closed before the copy";
    EXPECT_EQ(PelmorCurrentPolicies()[0].port, 9443u);
    EXPECT_TRUE(NoSecretLogged());
}

TEST_F(PmServerRegistrationTest, ThePolicyCopyGetsTheRecordsGuidAndItsFailureIsOnlyLogged) {
    Register("g-1", "one");
    // Two GUIDs are in play: the argument "g-1" selects the rows, while the one inside the record
    // goes to the policy call.
    ADMN_PMS_SETTINGS_WITH_SCHEDULE server = Server("record-guid", "one");
    // The copy runs after the rows are committed, so its failure can no longer undo them. The call
    // succeeds and the error number 87 is found only in the log.
    PelmorFailNextPolicyCall(PelmorPolicyCall::UpdatePMSSettingsInPolicies, 87);
    uint32_t status = 99;
    ASSERT_TRUE(UpdateAdmnPMSettings("g-1", &server.settings, &server.schedule, 0, &status, nullptr));
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(PelmorPolicyCalls().back().serverGuid, "record-guid");
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "UpdateSettingsForPMServer",
                              "DBUpdatePMSSettingsInPolicies failed, Error: 87 but not returning."));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_INFO, "UpdateAdmnPMSettings", "Success."));
    // By default MySQL counts only rows whose values changed. An update that repeats the stored
    // values counts 0, and this must not be taken for a missing server.
    ASSERT_TRUE(UpdateAdmnPMSettings("g-1", &server.settings, &server.schedule, 0, &status, nullptr))
        << "the same values again still find the row";
}

TEST_F(PmServerRegistrationTest, FailuresOfUpdateAdmnPMSettings) {
    Register("g-1", "one");
    // No case reaches the policies, not even the last one, whose settings half succeeds before the
    // schedule half fails. Each failure is reported under the outer function by the half in which
    // it happened.
    const struct {
        const char* name;
        std::string guid;
        std::function<void()> arrange;
        uint32_t status;
        const char* logged;
        size_t policyCalls;
    } cases[] = {
        {"empty GUID", "", nullptr, 3, "Invalid input to function.", 0},
        {"no key", "g-1", [] { PelmorSetProxyPasswordKey(nullptr); }, 11,
         "Get the settings for PM Server failed.", 0},
        {"open fails", "g-1", [] { PelmorFailNextOpen(PelmorOpenFault::ReturnFalse); }, 11,
         "Get the settings for PM Server failed.", 0},
        {"no server row", "g-2", nullptr, 1, "Get the settings for PM Server failed.", 0},
        {"server table error", "g-1", [this] { HideTable("pm_server_info"); }, 10,
         "Get the settings for PM Server failed.", 0},
        {"schedule table error", "g-1", [this] { HideTable("pm_schd_patch_sync_info"); }, 10,
         "Get the schedule settings for PM Server failed.", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.arrange) c.arrange();
        PelmorResetCounters();
        // Clears the recorded calls, so that the number compared below is that of this case.
        PelmorResetPolicies();
        ADMN_PMS_SETTINGS_WITH_SCHEDULE server = Server(c.guid, "one");
        uint32_t status = 99;
        EXPECT_FALSE(UpdateAdmnPMSettings(c.guid, &server.settings, &server.schedule, 0, &status,
                                          nullptr));
        EXPECT_EQ(status, c.status);
        EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "UpdateAdmnPMSettings", c.logged));
        EXPECT_EQ(PelmorPolicyCalls().size(), c.policyCalls);
        EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
        EXPECT_TRUE(NoSecretLogged());
        RestoreTable();
        PelmorSetProxyPasswordKey(kKey);
    }
    ADMN_PMS_SETTINGS_WITH_SCHEDULE server = Server("g-1", "one");
    uint32_t status = 99;
    // A null settings record and a null schedule record are both refused as input, like the empty
    // GUID.
    EXPECT_FALSE(UpdateAdmnPMSettings("g-1", nullptr, &server.schedule, 0, &status, nullptr));
    EXPECT_EQ(status, 3u);
    EXPECT_FALSE(UpdateAdmnPMSettings("g-1", &server.settings, nullptr, 0, &status, nullptr));
    EXPECT_EQ(status, 3u);
}

// Level, function and text of a record; a "MySQL Exception: " text is kept
// to that prefix, since the server's message varies.
using RecordLine = std::tuple<uint32_t, std::string, std::string>;

std::vector<RecordLine> RecordLines(const std::vector<QuilmoraRecord>& records) {
    static const std::string kException = "MySQL Exception: ";
    std::vector<RecordLine> lines;
    for (const auto& record : records) {
        // Searching backwards from position 0 can match only at the start, so this is a test for
        // the prefix that does not scan the text.
        const bool exception = record.text.rfind(kException, 0) == 0;
        lines.emplace_back(record.level, record.function, exception ? kException : record.text);
    }
    return lines;
}

// Each path of UpdateAdmnPMSettings writes the records of the call and of
// its two halves, in their order; without a handle the policy copy follows
// the commit.
TEST_F(PmServerRegistrationTest, BothPathsWriteTheRecordsOfTheCallAndItsHalves) {
    const std::string kCall = "UpdateAdmnPMSettings";
    const std::string kSettings = "UpdateSettingsForPMServer";
    const std::string kSchedule = "UpdateSchdSettingsForPMServer";
    const RecordLine called{LOG_LEVEL_INFO, kCall, "Called..."};
    // The settings half logs only server and port, as its statement carries the password. The
    // schedule half below logs its whole statement.
    const std::vector<RecordLine> settingsHalf = {
        {LOG_LEVEL_INFO, kSettings, "Called..."},
        {LOG_LEVEL_DETAIL, kSettings, "Updating server (one.example.test) With Port (9443)"}};
    const RecordLine settingsExit{LOG_LEVEL_ERROR, kSettings, "Exit."};
    const RecordLine policyFailed{LOG_LEVEL_ERROR, kSettings,
                                  "DBUpdatePMSSettingsInPolicies failed, Error: 5 but not "
                                  "returning."};
    const std::vector<RecordLine> scheduleStart = {
        {LOG_LEVEL_INFO, kSchedule, "Called..."},
        {LOG_LEVEL_DETAIL, kSchedule, "updating server (g-1) "},
        {LOG_LEVEL_DETAIL, kSchedule,
         "Query = Update pm_schd_patch_sync_info set enable_schedule = 1, frequency = 1, "
         "week_day = 5, month_day = 28, start_hr = 23, start_min = 45, last_sync_date = 0  where "
         "pm_server_guid = 'g-1';"}};
    const RecordLine scheduleExit{LOG_LEVEL_INFO, kSchedule, "Exit."};
    const RecordLine success{LOG_LEVEL_INFO, kCall, "Success."};
    // Puts the parts into one flat list. Single records have to be wrapped in a list of their own
    // to be passed.
    auto join = [](std::initializer_list<std::vector<RecordLine>> parts) {
        std::vector<RecordLine> all;
        for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    const std::vector<RecordLine> succeeded =
        join({{called}, settingsHalf, {settingsExit}, scheduleStart, {scheduleExit}, {success}});
    // The two policy failures differ in one place only. Without a handle the failure comes after
    // the end of the schedule half, because the copy waits for the commit; with a handle it comes
    // inside the settings half, before its "Exit.".
    const struct {
        const char* name;
        bool withHandle;
        std::function<void()> arrange;
        std::vector<RecordLine> records;
    } cases[] = {
        {"success without a handle", false, nullptr, succeeded},
        {"success with a handle", true, nullptr, succeeded},
        {"open fails", false, [] { PelmorFailNextOpen(PelmorOpenFault::ReturnFalse); },
         join({{called},
               {{LOG_LEVEL_INFO, kSettings, "Called..."},
                {LOG_LEVEL_ERROR, kSettings, "DBOpenMySQLDatabase failed."},
                {LOG_LEVEL_ERROR, kCall, "Get the settings for PM Server failed."}}})},
        {"schedule half fails without a handle", false,
         [this] { HideTable("pm_schd_patch_sync_info"); },
         join({{called}, settingsHalf, {settingsExit},
               {scheduleStart[0], scheduleStart[1], scheduleStart[2],
                {LOG_LEVEL_ERROR, kSchedule, "MySQL Exception: "},
                {LOG_LEVEL_ERROR, kCall, "Get the schedule settings for PM Server failed."}}})},
        {"policy copy fails without a handle", false,
         [] { PelmorFailNextPolicyCall(PelmorPolicyCall::UpdatePMSSettingsInPolicies, 5); },
         join({{called}, settingsHalf, {settingsExit}, scheduleStart, {scheduleExit},
               {policyFailed, success}})},
        {"policy copy fails with a handle", true,
         [] { PelmorFailNextPolicyCall(PelmorPolicyCall::UpdatePMSSettingsInPolicies, 5); },
         join({{called}, settingsHalf, {policyFailed, settingsExit}, scheduleStart,
               {scheduleExit, success}})},
    };
    Register("g-1", "one");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRANSACTION_HANDLE handle = nullptr;
        if (c.withHandle) {
            ASSERT_TRUE(BeginTransaction(&handle));
        }
        if (c.arrange) c.arrange();
        // Cleared after the transaction has begun and the failure is arranged, so the comparison
        // below sees the records of the update and no others.
        logs.Clear();
        ADMN_PMS_SETTINGS_WITH_SCHEDULE server = Server("g-1", "one");
        server.settings.port = 9443;
        uint32_t status = 99;
        // The result is not looked at: success and failure cases run through here alike, and their
        // records tell them apart.
        UpdateAdmnPMSettings("g-1", &server.settings, &server.schedule, 0, &status, handle);
        EXPECT_EQ(RecordLines(logs.Records()), c.records);
        if (c.withHandle) {
            ASSERT_TRUE(RollbackTransaction(&handle));
        }
        RestoreTable();
    }
}

TEST_F(PmServerRegistrationTest, WithAHandleBothHalvesRunInTheCallersTransaction) {
    Register("g-1", "one");
    // The way to end the transaction is a function pointer, so both cases run the same steps and
    // differ only in the port that remains, 9443 or 8443.
    const struct {
        const char* name;
        uint8_t (*end)(TRANSACTION_HANDLE*);
        const char* portAfter;
    } cases[] = {{"commit", CommitTransaction, "9443"}, {"rollback", RollbackTransaction, "8443"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PelmorResetPolicies();
        PelmorAddPolicy({"g-1", 8443, 1});
        TRANSACTION_HANDLE handle = nullptr;
        ASSERT_TRUE(BeginTransaction(&handle));
        // Zeroed after the transaction has its connection: the update must neither open another
        // nor close this one.
        PelmorResetCounters();
        ADMN_PMS_SETTINGS_WITH_SCHEDULE server = Server("g-1", "one");
        server.settings.port = 9443;
        server.schedule.start_min = 1;
        uint32_t status = 99;
        ASSERT_TRUE(UpdateAdmnPMSettings("g-1", &server.settings, &server.schedule, 0, &status,
                                         handle));
        EXPECT_EQ(PelmorOpenCount(), 0u);
        EXPECT_EQ(PelmorCloseCount(), 0u);
        EXPECT_EQ(Cell("select port from pm_server_info"), "8443") << "not seen outside";
        // A failing update in the middle, for a server that does not exist. It must leave the
        // transaction open, with the earlier change to g-1 still in it.
        EXPECT_FALSE(UpdateAdmnPMSettings("g-2", &server.settings, &server.schedule, 0, &status,
                                          handle));
        EXPECT_EQ(status, 1u);
        ASSERT_TRUE(c.end(&handle)) << "the handle is still usable after a failure";
        EXPECT_EQ(Cell("select port from pm_server_info"), c.portAfter);
        // Holds after the rollback too: the policies then have 9443 while the row is back at 8443,
        // because with a handle the copy is made during the call and does not wait for the commit.
        EXPECT_EQ(PelmorCurrentPolicies()[0].port, 9443u)
            << "the policy copy is not part of the caller's transaction";
        // Puts the committed port back for the next case, which expects 8443 at its start.
        Exec("update pm_server_info set port = 8443;");
    }
}

TEST_F(PmServerRegistrationTest, AFailingScheduleHalfLeavesTheSettingsInTheCallersTransaction) {
    Register("g-1", "one");
    // Only the second half can fail. With a handle the update undoes nothing by itself: the new
    // port is visible in the transaction, and the caller decides. The commit here keeps it, unlike
    // the path without a handle, which rolls the settings back.
    HideTable("pm_schd_patch_sync_info");
    TRANSACTION_HANDLE handle = nullptr;
    ASSERT_TRUE(BeginTransaction(&handle));
    ADMN_PMS_SETTINGS_WITH_SCHEDULE server = Server("g-1", "one");
    server.settings.port = 9443;
    uint32_t status = 99;
    EXPECT_FALSE(
        UpdateAdmnPMSettings("g-1", &server.settings, &server.schedule, 0, &status, handle));
    EXPECT_EQ(status, 10u);
    ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS read;
    ASSERT_TRUE(GetPMServerInfo("g-1", &read, &status, handle)) << "the handle still works";
    EXPECT_EQ(Aligned(read.port), 9443);
    ASSERT_TRUE(CommitTransaction(&handle));
    EXPECT_EQ(Cell("select port from pm_server_info"), "9443");
}

// A server registered when no "default" schedule existed has no schedule
// row; its update stores the schedule given, with or without a handle.
TEST_F(PmServerRegistrationTest, AServerWithoutAScheduleRowStaysUpdatable) {
    for (const bool withHandle : {false, true}) {
        SCOPED_TRACE(withHandle ? "with a handle" : "without a handle");
        // Emptying the schedule table also removes the "default" row. A server registered with its
        // schedule disabled therefore gets no schedule row at all.
        Truncate({"pm_server_info", "pm_schd_patch_sync_info"});
        ADMN_PMS_SETTINGS_WITH_SCHEDULE server = Server("g-1", "one");
        server.schedule.enable_schedule = 0;
        ASSERT_EQ(Add(server), 0u);
        ASSERT_EQ(Count("pm_schd_patch_sync_info", "g-1"), "0");
        server.settings.port = 9443;
        server.schedule = {1, kUnreadGuid, 0, 6, 12, 4, 5};
        TRANSACTION_HANDLE handle = nullptr;
        if (withHandle) {
            ASSERT_TRUE(BeginTransaction(&handle));
        }
        // The first update finds no schedule row and has to create it. The second finds that row
        // with the same values, so it changes nothing and must still succeed without adding
        // another.
        for (int update = 0; update < 2; ++update) {
            uint32_t status = 99;
            EXPECT_TRUE(UpdateAdmnPMSettings("g-1", &server.settings, &server.schedule, 0, &status,
                                             handle));
            EXPECT_EQ(status, 0u);
        }
        if (withHandle) {
            ASSERT_TRUE(CommitTransaction(&handle));
        }
        EXPECT_EQ(Cell("select port from pm_server_info"), "9443");
        EXPECT_EQ(Schedule("g-1"), (Row{"g-1", "1", "0", "6", "12", "4", "5", "0"}));
        uint32_t status = 99;
        // A missing schedule row is filled in, but only for a server that exists. For g-2 the
        // update stops at the server row, and the count below shows that no stray schedule is
        // left.
        EXPECT_FALSE(UpdateAdmnPMSettings("g-2", &server.settings, &server.schedule, 0, &status,
                                          nullptr));
        EXPECT_EQ(status, 1u) << "only a missing server row is missing";
        EXPECT_EQ(Count("pm_schd_patch_sync_info", "g-2"), "0");
    }
    EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
}

// The schedule row that another call inserted after a caller's transaction
// read the server is found by an update on that transaction, also when the
// update changes no value of it.
TEST_F(PmServerRegistrationTest, AnUpdateOnAnOlderTransactionFindsTheNewestScheduleRow) {
    Truncate({"pm_server_info", "pm_schd_patch_sync_info"});
    ADMN_PMS_SETTINGS_WITH_SCHEDULE server = Server("g-1", "one");
    server.schedule.enable_schedule = 0;
    ASSERT_EQ(Add(server), 0u) << "no default schedule: the server has no schedule row";
    ASSERT_EQ(Count("pm_schd_patch_sync_info", "g-1"), "0");
    server.schedule = {1, kUnreadGuid, 0, 6, 12, 4, 5};

    CallerTransaction transaction;
    ASSERT_TRUE(transaction.Began());
    ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS read;
    uint32_t status = 99;
    // Under InnoDB's usual repeatable read, the first read fixes what plain reads of this
    // transaction see. The schedule row committed by the next call stays invisible to them, though
    // an update or a locking read finds it.
    ASSERT_TRUE(GetPMServerInfo("g-1", &read, &status, transaction.Handle()));
    ASSERT_TRUE(
        UpdateAdmnPMSettings("g-1", &server.settings, &server.schedule, 0, &status, nullptr));
    ASSERT_EQ(Count("pm_schd_patch_sync_info", "g-1"), "1");
    // The hard case: the row exists but a plain read in this transaction does not show it, and the
    // values are equal, so the count of changed rows is 0. Trusting either sign would lead to a
    // second insert.
    EXPECT_TRUE(UpdateAdmnPMSettings("g-1", &server.settings, &server.schedule, 0, &status,
                                     transaction.Handle()));
    EXPECT_EQ(status, 0u);
    ASSERT_TRUE(transaction.Commit());

    EXPECT_EQ(Count("pm_schd_patch_sync_info", "g-1"), "1");
    ADMN_PMS_SCHEDULE_SETTINGS schedule;
    // The read accepts exactly one schedule row for a GUID. A duplicate would make it fail with
    // status 1 from then on.
    EXPECT_TRUE(GetAdmnPatchMgmtSettings("g-1", &read, &schedule, &status));
    EXPECT_EQ(status, 0u);
    const std::string guid = "g-1";
    EXPECT_TRUE(UpdatePMServerAnchor(&guid, &server.settings.filter_anchor, &status))
        << "an anchor equal to the stored one";
    EXPECT_EQ(status, 0u);
}

// Updates of one server without a schedule row, on threads of their own,
// with and without a handle (whose transaction read the server first), all
// with the same values: each succeeds and one schedule row results.
TEST_F(PmServerRegistrationTest, ConcurrentUpdatesLeaveOneScheduleRow) {
    constexpr int kUpdates = 8;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Truncate({"pm_server_info", "pm_schd_patch_sync_info"});
        ADMN_PMS_SETTINGS_WITH_SCHEDULE server = Server("g-1", "one");
        server.schedule.enable_schedule = 0;
        ASSERT_EQ(Add(server), 0u);
        std::vector<std::future<uint32_t>> updates;
        for (int i = 0; i < kUpdates; ++i) {
            // Without std::launch::async the library may put a task off until get() is called and
            // run them one after another, with no overlap to test. Each task has its own copy of
            // the record, and mutable lets it change that copy.
            updates.push_back(std::async(std::launch::async, [server, i]() mutable {
                const bool withHandle = i % 2 == 1;
                TRANSACTION_HANDLE handle = nullptr;
                // 1000 and 1001 mark a transaction that did not begin or did not commit, so these
                // are not mistaken for a status of the update.
                if (withHandle && !BeginTransaction(&handle)) return 1000u;
                ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS read;
                uint32_t status = 99;
                // Updates 1, 3, 5 and 7 read first, so their view of the tables may date from
                // before the schedule row existed. The other four work without a handle.
                if (withHandle) GetPMServerInfo("g-1", &read, &status, handle);
                server.schedule = {1, {}, 0, 1, 2, 3, 4};
                if (!UpdateAdmnPMSettings("g-1", &server.settings, &server.schedule, 0, &status,
                                          handle)) {
                    // Rolled back before returning, since the open transaction would keep its row
                    // locks and hold up the other updates.
                    if (withHandle) RollbackTransaction(&handle);
                    return status;
                }
                if (withHandle && !CommitTransaction(&handle)) return 1001u;
                return status;
            }));
        }
        // get() waits for each thread, so the count below is taken when no update is running any
        // more.
        for (auto& update : updates) EXPECT_EQ(update.get(), 0u);
        EXPECT_EQ(Count("pm_schd_patch_sync_info", "g-1"), "1");
    }
    EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
}

// The account may run "start transaction;", both updates and the read of
// the schedule row, but not the commit: nothing changes, the policies
// included.
TEST_F(PmServerRegistrationTest, WithoutAHandleAFailedCommitChangesNothing) {
    Register("g-1", "one");
    PelmorAddPolicy({"g-1", 8443, 1});
    ADMN_PMS_SETTINGS_WITH_SCHEDULE server = Server("g-1", "one");
    server.settings.port = 9443;
    server.schedule.start_min = 1;
    uint32_t status = 99;
    {
        // The 4 covers the statements named above: the start, two updates and one read. The commit
        // would be the fifth. The inner block ends the restriction before the checks that follow.
        const RestrictedAccount account({nullptr, 4});
        // Makes sure that the account was set up, or the update could fail for a reason that has
        // nothing to do with the commit.
        ASSERT_EQ(account.Error(), "");
        EXPECT_FALSE(
            UpdateAdmnPMSettings("g-1", &server.settings, &server.schedule, 0, &status, nullptr));
    }
    EXPECT_EQ(status, 10u);
    // The schedule half ran to its end, so the failure lies after both halves. The missing
    // "Success." below shows that the commit still counts towards the result.
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_INFO, "UpdateSchdSettingsForPMServer", "Exit."));
    EXPECT_FALSE(logs.Contains(LOG_LEVEL_INFO, "UpdateAdmnPMSettings", "Success."));
    EXPECT_EQ(Cell("select port from pm_server_info"), "8443");
    EXPECT_EQ(Cell("select start_min from pm_schd_patch_sync_info where pm_server_guid = 'g-1'"),
              "45");
    // The policies are told only after a successful commit. Otherwise they would now point to port
    // 9443 while the row says 8443.
    EXPECT_TRUE(PelmorPolicyCalls().empty());
    EXPECT_EQ(PelmorCurrentPolicies()[0].port, 8443u);
    EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
}

TEST_F(PmServerRegistrationTest, WithoutAHandleAFailingScheduleHalfUndoesTheSettings) {
    Register("g-1", "one");
    PelmorAddPolicy({"g-1", 8443, 1});
    HideTable("pm_schd_patch_sync_info");
    ADMN_PMS_SETTINGS_WITH_SCHEDULE server = Server("g-1", "one");
    // Port and password are changed by the settings half, which runs without error. Finding the
    // old values again afterwards shows that they were written and then rolled back.
    server.settings.port = 9443;
    server.settings.proxy.proxy_password = "changed";
    uint32_t status = 99;
    EXPECT_FALSE(
        UpdateAdmnPMSettings("g-1", &server.settings, &server.schedule, 0, &status, nullptr));
    EXPECT_EQ(status, 10u);
    RestoreTable();
    ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS read;
    ASSERT_TRUE(GetPMServerInfo("g-1", &read, &status, nullptr));
    EXPECT_EQ(Aligned(read.port), 8443);
    EXPECT_EQ(Aligned(read.proxy.proxy_password), kPassword);
    EXPECT_EQ(PelmorCurrentPolicies()[0].port, 8443u) << "the policies took the rolled-back port";
    EXPECT_TRUE(PelmorPolicyCalls().empty());
    EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
    EXPECT_TRUE(NoSecretLogged());
}

TEST_F(PmServerRegistrationTest, UpdatePMServerAnchor) {
    Register("g-1", "one");
    const std::string guid = "g-1";
    const std::string anchor = "new-anchor";
    uint32_t status = 99;
    ASSERT_TRUE(UpdatePMServerAnchor(&guid, &anchor, &status));
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(Cell("select filter_anchor from pm_server_info"), "new-anchor");
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_DETAIL, "UpdatePMServerAnchor",
                              "Query = update pm_server_info set filter_anchor = 'new-anchor' "
                              "where pm_server_guid = 'g-1';"));
    // MySQL counts no changed row here, so the call has to tell an equal anchor from a missing
    // server by other means.
    ASSERT_TRUE(UpdatePMServerAnchor(&guid, &anchor, &status)) << "an unchanged anchor";

    const std::string empty;
    const std::string missing = "g-2";
    // Pointers allow null as a case beside empty text; both count as bad input with status 3. A
    // GUID that is valid but not stored gives 1.
    const struct {
        const char* name;
        const std::string* guid;
        const std::string* anchor;
        uint32_t status;
    } cases[] = {{"empty anchor", &guid, &empty, 3},
                 {"empty GUID", &empty, &anchor, 3},
                 {"null GUID", nullptr, &anchor, 3},
                 {"null anchor", &guid, nullptr, 3},
                 {"no row", &missing, &anchor, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(UpdatePMServerAnchor(c.guid, c.anchor, &status));
        EXPECT_EQ(status, c.status);
    }
    PelmorFailNextOpen(PelmorOpenFault::ReturnNullTrue);
    EXPECT_FALSE(UpdatePMServerAnchor(&guid, &anchor, &status));
    EXPECT_EQ(status, 11u);
    HideTable("pm_server_info");
    EXPECT_FALSE(UpdatePMServerAnchor(&guid, &anchor, &status));
    EXPECT_EQ(status, 10u);
    EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
}

TEST_F(PmServerRegistrationTest, RemoveDeletesEverythingOfTheServerAndDrainsTheProcedure) {
    Register("g-1", "one");
    Register("g-2", "two");
    // Both servers get a row in each of the three sync tables, so the checks below can show that
    // the removal empties them for g-1 and leaves g-2 alone.
    for (const std::string guid : {"g-1", "g-2"}) {
        Exec("insert into pm_sync_products values ('p', '" + guid + "');"
             "insert into pm_sync_categories values ('c', '" + guid + "');"
             "insert into pm_sync_languages values (1, '" + guid + "');");
    }
    const std::string guid = "g-1";
    // Neither 0 nor 1, so the 0 checked below must have been written by the call.
    uint8_t inUse = 9;
    uint32_t status = 99;
    // MySQL refuses a further statement on a connection while results of a CALL are still unread.
    // The removal uses one connection throughout, so it gets through only if the procedure's
    // results are drained.
    ASSERT_TRUE(RemovePMServer(&guid, &inUse, &status));
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(inUse, 0);
    // All GUIDs in the log table are joined into one text, so a second run of the procedure would
    // show as "g-1,g-1".
    EXPECT_EQ(Cell("select group_concat(pm_server_guid) from pm_removed_server_log"), "g-1");
    for (const char* table : {"pm_server_info", "pm_schd_patch_sync_info", "pm_sync_products",
                              "pm_sync_categories", "pm_sync_languages"}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(Count(table, "g-1"), "0");
        EXPECT_EQ(Count(table, "g-2"), "1");
    }
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_DETAIL, "RemovePMServer",
                              "Query: CALL pm_delete_patchscan_data_of_uninstalled_pms_pr('g-1');"));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_DETAIL, "RemovePMServer",
                              "Query = delete from pm_server_info where pm_server_guid = 'g-1';"));
    EXPECT_EQ(PelmorPolicyCalls().back().serverGuid, "g-1");

    const std::string missing = "g-9";
    // No row has to exist: the procedure runs all the same, which brings the log to two entries,
    // and the deletes find nothing. One connection for each of the two removals gives the counts
    // below.
    ASSERT_TRUE(RemovePMServer(&missing, &inUse, &status)) << "a GUID without a row";
    EXPECT_EQ(Cell("select count(*) from pm_removed_server_log"), "2");
    EXPECT_EQ(PelmorOpenCount(), 2u);
    EXPECT_EQ(PelmorCloseCount(), 2u);
}

TEST_F(PmServerRegistrationTest, RefusalsOfRemovePMServer) {
    Register("g-1", "one");
    // Makes g-1 the parent of another server. This holds until the row is deleted further down,
    // and it is what later gives status 13.
    InsertHierarchyRow("child", "2", "g-1");
    const std::string guid = "g-1";
    const std::string empty;
    uint8_t inUse = 0;
    uint32_t status = 99;

    // Now two reasons speak against the removal, the policy and the child. The policy is asked
    // first, so the status is 2, and no connection has been opened by then.
    PelmorAddPolicy({"g-1", 80, 0});
    EXPECT_FALSE(RemovePMServer(&guid, &inUse, &status));
    EXPECT_EQ(status, 2u);
    EXPECT_EQ(inUse, 1);
    EXPECT_EQ(PelmorOpenCount(), 0u);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "RemovePMServer",
                              "PM server is already in use, so can't remove it."));
    PelmorResetPolicies();

    PelmorFailNextPolicyCall(PelmorPolicyCall::IsPMServerUsedInPolicy, 5);
    EXPECT_FALSE(RemovePMServer(&guid, &inUse, &status));
    EXPECT_EQ(status, 11u);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "RemovePMServer",
                              "DBIsPMServerUsedInPolicy failed, Error: 5."));

    // The policies are clear and the armed failure is used up, so the child server is what stops
    // the removal. The procedure has not run either, as its empty log shows.
    EXPECT_FALSE(RemovePMServer(&guid, &inUse, &status));
    EXPECT_EQ(status, 13u);
    EXPECT_EQ(inUse, 0);
    EXPECT_EQ(Cell("select count(*) from pm_removed_server_log"), "0");

    PelmorFailNextOpen(PelmorOpenFault::ReturnFalse);
    EXPECT_FALSE(RemovePMServer(&guid, &inUse, &status));
    EXPECT_EQ(status, 11u);

    EXPECT_FALSE(RemovePMServer(&empty, &inUse, &status));
    EXPECT_EQ(status, 3u);
    EXPECT_FALSE(RemovePMServer(&guid, nullptr, &status));
    EXPECT_EQ(status, 3u);

    // Without the child the removal gets past that check and reaches the deletes, where the hidden
    // table stops it.
    Exec("delete from pm_server_info where pm_server_guid = 'child';");
    HideTable("pm_sync_categories");
    EXPECT_FALSE(RemovePMServer(&guid, &inUse, &status));
    EXPECT_EQ(status, 10u);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "RemovePMServer",
                              "Query = delete from pm_sync_categories where pm_server_guid = 'g-1';"));
    EXPECT_EQ(Count("pm_server_info", "g-1"), "1") << "the server row goes last";
    EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
}

TEST_F(PmServerRegistrationTest, ThePolicyCheckGetsAtMost259Characters) {
    // No such server is registered, which is no obstacle since a GUID without a row can be
    // removed. Of the 300 characters the policy check receives the first 259, and the call
    // succeeds all the same.
    const std::string guid(300, 'x');
    uint8_t inUse = 0;
    uint32_t status = 99;
    ASSERT_TRUE(RemovePMServer(&guid, &inUse, &status));
    EXPECT_EQ(PelmorPolicyCalls().back().serverGuid, std::string(259, 'x'));
}

}  // namespace
