// Reading patch-management servers back: by GUID (also inside a caller's
// transaction), every server, a server with its schedule, and the server list
// of the database-access library.
#include <functional>

#include "platform/pelmor/pelmor_control.h"
#include "server/pm_server_lookup.h"
#include "server/pm_server_registration.h"
#include "tests/server/pm_server_fixture.h"
#include "tests/support/packed_member.h"

namespace {

// Registers servers through AddAdmnPMServer, reads them back through the lookup calls, and
// compares records, status numbers, log lines and counts of opened and closed connections.
// Register zeroes the counters and the log after storing a server, so what a test sees afterwards
// belongs to the calls it examines. Failures come from two sources: hooks of the Pelmor control
// header, and SQL that hides a table or writes a row registration would not write. The cases of a
// loop share one database, so key, table and rows must be put back before the next case. Most
// status variables start at 99, which tells a call that wrote nothing from one that wrote 0.
class PmServerLookupTest : public PmServerTest {
protected:
    // The assertion is fatal for this helper only: if the registration fails, the counters and the
    // log stay as they are and the calling test goes on to its own checks.
    void Register(const std::string& guid, const std::string& name) {
        ADMN_PMS_SETTINGS_WITH_SCHEDULE server = Server(guid, name);
        uint32_t status = 99;
        ASSERT_TRUE(AddAdmnPMServer(&server, &status));
        PelmorResetCounters();
        logs.Clear();
    }
};

// Compares member by member with non-fatal checks, so one run shows every member that differs.
// EXPECT_EQ binds its operands to references, which a packed member may not allow, hence Aligned
// around many of them. A member added to the record has to be added here too, or its loss between
// storing and reading goes unnoticed.
void ExpectSameSettings(const ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS& a,
                        const ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS& b) {
    EXPECT_EQ(Aligned(a.identity.pm_server), Aligned(b.identity.pm_server));
    EXPECT_EQ(Aligned(a.identity.pm_server_guid), Aligned(b.identity.pm_server_guid));
    EXPECT_EQ(Aligned(a.identity.pm_server_name), Aligned(b.identity.pm_server_name));
    EXPECT_EQ(a.identity.status, b.identity.status);
    EXPECT_EQ(Aligned(a.identity.status_update_time), Aligned(b.identity.status_update_time));
    EXPECT_EQ(Aligned(a.identity.pm_server_local_ip), Aligned(b.identity.pm_server_local_ip));
    EXPECT_EQ(Aligned(a.port), Aligned(b.port));
    EXPECT_EQ(a.ssl_enable, b.ssl_enable);
    EXPECT_EQ(a.parent_server_type, b.parent_server_type);
    EXPECT_EQ(Aligned(a.parent_server), Aligned(b.parent_server));
    EXPECT_EQ(a.download_patch, b.download_patch);
    EXPECT_EQ(Aligned(a.patch_severity), Aligned(b.patch_severity));
    EXPECT_EQ(Aligned(a.filter_anchor), Aligned(b.filter_anchor));
    EXPECT_EQ(a.proxy.proxy_status, b.proxy.proxy_status);
    EXPECT_EQ(Aligned(a.proxy.proxy_server), Aligned(b.proxy.proxy_server));
    EXPECT_EQ(Aligned(a.proxy.proxy_port), Aligned(b.proxy.proxy_port));
    EXPECT_EQ(a.proxy.proxy_authentication, b.proxy.proxy_authentication);
    EXPECT_EQ(Aligned(a.proxy.proxy_username), Aligned(b.proxy.proxy_username));
    EXPECT_EQ(Aligned(a.proxy.proxy_password), Aligned(b.proxy.proxy_password));
    EXPECT_EQ(Aligned(a.last_sync_status), Aligned(b.last_sync_status));
}

TEST_F(PmServerLookupTest, ARegisteredServerReadsBackWhole) {
    Register("g-1", "one");
    ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS read;
    uint32_t status = 99;
    ASSERT_TRUE(GetPMServerInfo("g-1", &read, &status, nullptr));
    EXPECT_EQ(status, 0u);
    // The expected record is built anew from the same two arguments, so the check relies on Server
    // giving equal records for equal arguments.
    ExpectSameSettings(read, Server("g-1", "one").settings);
    // The comparison is done by the database: it gives 1 for the plain password, NULL for a NULL
    // column and 0 for any other value, so "0" also shows that something was stored.
    EXPECT_EQ(Cell("select proxy_password = '" + std::string(kPassword) +
                   "' from pm_server_info"),
              "0")
        << "stored encrypted";
    // The one open is that of the read: Register zeroed the counters, and the query made by Cell
    // is not counted.
    EXPECT_EQ(PelmorOpenCount(), 1u);
    EXPECT_EQ(PelmorCloseCount(), 1u);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_INFO, "GetPMServerInfo", "Success."));
    EXPECT_TRUE(NoSecretLogged());
}

TEST_F(PmServerLookupTest, FailuresOfGetPMServerInfo) {
    Register("g-1", "one");
    // The statuses group the failures: 3 for unusable arguments, 11 when there is no key or no
    // connection, 1 when the number of rows is not one, 10 when the statement or the decryption
    // fails.
    const struct {
        const char* name;
        std::string guid;
        bool nullRecord;
        std::function<void()> arrange;
        uint32_t status;
        const char* logged;
    } cases[] = {
        {"empty GUID", "", false, nullptr, 3, "Invalid input to function."},
        {"null record", "g-1", true, nullptr, 3, "Invalid input to function."},
        {"no key", "g-1", false, [] { PelmorSetProxyPasswordKey(nullptr); },
         11, "Proxy password key is not set, Error: 1168."},
        {"open fails", "g-1", false,
         [] { PelmorFailNextOpen(PelmorOpenFault::ReturnFalse); }, 11,
         "DBOpenMySQLDatabase failed."},
        {"open gives null", "g-1", false,
         [] { PelmorFailNextOpen(PelmorOpenFault::ReturnNullTrue); }, 11,
         "DBOpenMySQLDatabase failed."},
        {"no row", "g-2", false, nullptr, 1, "Number of records found = 0 != 1, so returning."},
        {"GUID stored twice", "g-1", false,
         [this] {
             // Only the GUID is given, so pm_server stays NULL. The cleanup at the end of the loop
             // finds this row by that and spares the registered g-1. The insert works because the
             // table itself does not forbid a second row with the same GUID.
             Exec("insert into pm_server_info (pm_server_guid) values ('g-1');");
         },
         1, "Number of records found = 2 != 1, so returning."},
        {"wrong key", "g-1", false,
         [] { PelmorSetProxyPasswordKey("another key"); }, 10,
         "CopyPMSettingsFromDB failed, Error : 10."},
        {"server error", "g-1", false,
         [this] { HideTable("pm_server_info"); }, 10, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A case with nullptr holds an empty std::function, and calling that would throw
        // std::bad_function_call.
        if (c.arrange) c.arrange();
        // Zeroed after the arrangement, so the counts are those of the read. A failure armed just
        // before for the next open has to survive this call, or the two open cases would succeed.
        PelmorResetCounters();
        ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS read;
        uint32_t status = 99;
        EXPECT_FALSE(GetPMServerInfo(c.guid, c.nullRecord ? nullptr : &read, &status, nullptr));
        EXPECT_EQ(status, c.status);
        // Some cases fail before a connection is opened and some after, so the check is that the
        // two counts agree, not that they have a certain value.
        EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
        if (c.logged != nullptr) {
            EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "GetPMServerInfo", c.logged));
        }
        EXPECT_TRUE(NoSecretLogged());
        // The table has to be back before the delete below, which works on pm_server_info itself.
        RestoreTable();
        PelmorSetProxyPasswordKey(kKey);
        Exec("delete from pm_server_info where pm_server is null;");
    }
    // Stands in for the "server error" case, which has no text of its own in the table above: only
    // the prefix is fixed, the rest comes from the database server.
    EXPECT_TRUE(logs.AnyTextContains("MySQL Exception: "));
}

TEST_F(PmServerLookupTest, WithAHandleTheReadRunsInTheTransactionAndLeavesItOpen) {
    Register("g-1", "one");
    TRANSACTION_HANDLE handle = nullptr;
    ASSERT_TRUE(BeginTransaction(&handle));
    // The stored port is 8443. The update below writes 9999 in the open transaction, so the port
    // alone tells which state a read saw: 9999 inside the transaction, 8443 from outside and again
    // after the rollback.
    ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS changed = Server("g-1", "one").settings;
    changed.port = 9999;
    ADMN_PMS_SCHEDULE_SETTINGS schedule = Server("g-1", "one").schedule;
    uint32_t status = 99;
    ASSERT_TRUE(UpdateAdmnPMSettings("g-1", &changed, &schedule, 0, &status, handle));
    // Zeroed once the transaction has its connection, so the zeros checked below say that neither
    // the successful nor the failing read opened or closed one.
    PelmorResetCounters();

    ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS read;
    ASSERT_TRUE(GetPMServerInfo("g-1", &read, &status, handle));
    EXPECT_EQ(Aligned(read.port), 9999) << "seen with the handle";
    EXPECT_FALSE(GetPMServerInfo("g-2", &read, &status, handle));
    EXPECT_EQ(status, 1u);
    EXPECT_EQ(PelmorOpenCount(), 0u);
    EXPECT_EQ(PelmorCloseCount(), 0u);
    // This read opens a connection of its own, so it has to come after the zero counts have been
    // checked.
    ASSERT_TRUE(GetPMServerInfo("g-1", &read, &status, nullptr));
    EXPECT_EQ(Aligned(read.port), 8443) << "not seen without it";

    ASSERT_TRUE(RollbackTransaction(&handle)) << "the handle is still usable";
    ASSERT_TRUE(GetPMServerInfo("g-1", &read, &status, nullptr));
    EXPECT_EQ(Aligned(read.port), 8443) << "undone by the rollback";
}

// With a handle, ending the transaction is the caller's business even after a failed statement: no
// close is counted after the read, and one after the rollback. No server is registered, but the
// hidden table is met first, so the status is 10 and not the 1 of a missing row.
TEST_F(PmServerLookupTest, AServerErrorWithAHandleLeavesItOpenAndUsable) {
    HideTable("pm_server_info");
    TRANSACTION_HANDLE handle = nullptr;
    ASSERT_TRUE(BeginTransaction(&handle));
    PelmorResetCounters();
    ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS read;
    uint32_t status = 99;
    EXPECT_FALSE(GetPMServerInfo("g-1", &read, &status, handle));
    EXPECT_EQ(status, 10u);
    EXPECT_EQ(PelmorCloseCount(), 0u);
    EXPECT_TRUE(RollbackTransaction(&handle));
    EXPECT_EQ(PelmorCloseCount(), 1u) << "closed by the rollback only";
}

TEST_F(PmServerLookupTest, GetPMServerInfoExHandsOutARecordOnlyOnSuccess) {
    Register("g-1", "one");
    const std::string guid = "g-1";
    ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS* record = nullptr;
    uint32_t status = 99;
    ASSERT_TRUE(GetPMServerInfoEx(&guid, &record, &status));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(Aligned(record->identity.pm_server_name), "one");
    // The record handed out belongs to the caller, who gives it back through this call.
    EXPECT_TRUE(FreePMServerInfoEx(record));

    const std::string empty;
    // The variable still holds the address just freed. Without this line the null check below
    // would look at that address and not at what the failed call left.
    record = nullptr;
    EXPECT_FALSE(GetPMServerInfoEx(&empty, &record, &status));
    EXPECT_EQ(status, 3u);
    EXPECT_EQ(record, nullptr);
    // The status of the inner GetPMServerInfo is passed on unchanged: the 3 for an empty GUID
    // appears both in the caller's variable and in this text.
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "GetPMServerInfoEx", "GetPMServerInfo failed. Error : 3."));

    // An empty GUID is reported through the status, but a null address for the GUID or for the
    // record leaves the status untouched. Setting 99 again makes that visible, since the call
    // above left 3.
    status = 99;
    EXPECT_FALSE(GetPMServerInfoEx(nullptr, &record, &status));
    EXPECT_FALSE(GetPMServerInfoEx(&guid, nullptr, &status));
    EXPECT_EQ(status, 99u) << "nothing written for a null address";
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "GetPMServerInfoEx", "invalid input."));
    EXPECT_FALSE(FreePMServerInfoEx(nullptr));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "FreePMServerInfoEx", "NULL == pAdmnPMSett."));
}

TEST_F(PmServerLookupTest, GetAllPMServerSettingsListsEveryServerButTheDefaultRow) {
    uint32_t status = 99;
    P_ADMN_PMS_SETTINGS_LIST list = nullptr;
    // The only row is now the "default" one. It does not count as a server, so the list call
    // reports status 1 as it would for an empty table.
    Exec("insert into pm_server_info (pm_server_guid) values ('default');");
    EXPECT_FALSE(GetAllPMServerSettings(&list, &status));
    EXPECT_EQ(status, 1u);
    EXPECT_EQ(list, nullptr);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "GetAllPMServerSettings", "No records found"));

    // Only the list leaves the "default" row out. The lookup by GUID treats it like any other row,
    // and its columns without a value do not make the read fail.
    ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS pseudo;
    EXPECT_TRUE(GetPMServerInfo("default", &pseudo, &status, nullptr)) << "found by its GUID";
    Register("g-1", "one");
    Register("g-2", "two");
    ASSERT_TRUE(GetAllPMServerSettings(&list, &status));
    EXPECT_EQ(status, 0u);
    ASSERT_NE(list, nullptr);
    // Three rows are stored, and the "default" one is left out. The checks below expect g-1 before
    // g-2.
    ASSERT_EQ(list->items.size(), 2u);
    ExpectSameSettings(list->items[0], Server("g-1", "one").settings);
    ExpectSameSettings(list->items[1], Server("g-2", "two").settings);
    EXPECT_TRUE(FreeAllPMServerSettings(list));
    EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
    EXPECT_TRUE(NoSecretLogged());
}

TEST_F(PmServerLookupTest, FailuresOfGetAllPMServerSettings) {
    Register("g-1", "one");
    // One row that cannot be decrypted fails the whole list: g-1 is readable, yet no partial list
    // is handed out. The value is written by SQL because registration would encrypt it with the
    // key in use.
    Exec("insert into pm_server_info (pm_server_guid, proxy_password) values "
         "('g-2', AES_ENCRYPT('x', 'another key'));");
    P_ADMN_PMS_SETTINGS_LIST list = nullptr;
    uint32_t status = 99;
    EXPECT_FALSE(GetAllPMServerSettings(&list, &status));
    EXPECT_EQ(status, 10u) << "a row that the key does not decrypt";
    EXPECT_EQ(list, nullptr);

    // The undecryptable row is still stored, so reading it would give 10. The 11 shows that the
    // key is checked before any row is read.
    PelmorSetProxyPasswordKey(nullptr);
    EXPECT_FALSE(GetAllPMServerSettings(&list, &status));
    EXPECT_EQ(status, 11u);
    // A missing key and a failed open both give 11, so the key has to be back before the open is
    // made to fail.
    PelmorSetProxyPasswordKey(kKey);

    PelmorFailNextOpen(PelmorOpenFault::ReturnFalse);
    EXPECT_FALSE(GetAllPMServerSettings(&list, &status));
    EXPECT_EQ(status, 11u);

    status = 99;
    EXPECT_FALSE(GetAllPMServerSettings(nullptr, &status));
    EXPECT_EQ(status, 99u);
    EXPECT_FALSE(FreeAllPMServerSettings(nullptr));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "FreeAllPMServerSettings", "NULL == pAdmnPMSSettingst."));
    EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
}

// Stored proxy passwords as the other components may leave them, in one
// row among registered servers: an empty value is an empty password, a value
// that is there and does not decrypt fails every read of it.
TEST_F(PmServerLookupTest, AZeroByteStoredProxyPasswordReadsAsAnEmptyPassword) {
    Register("g-1", "one");
    Register("g-3", "three");
    const std::string key = kKey;
    // The stored text is a piece of SQL put into the insert as it stands, which is why the quotes
    // are part of it and NULL or a function call can be used. The value from unhex is four bytes
    // long and begins with a zero byte: code that measured it as a C string would find length 0
    // and take it for an empty password.
    const struct {
        const char* name;
        std::string stored;
        bool readable;
    } cases[] = {
        {"zero bytes", "''", true},
        {"NULL", "NULL", true},
        {"an empty password encrypted", "AES_ENCRYPT('', '" + key + "')", true},
        {"a zero byte, then bytes that do not decrypt", "unhex('00A1B2C3')", false},
        {"encrypted with another key", "AES_ENCRYPT('x', 'another key')", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the g-2 row of the case before. In the first case the delete finds nothing.
        Exec("delete from pm_server_info where pm_server_guid = 'g-2';"
             "insert into pm_server_info (pm_server_guid, pm_server_name, proxy_password) "
             "values ('g-2', 'two', " + c.stored + ");");
        const uint32_t expected = c.readable ? 0 : 10;
        P_ADMN_PMS_SETTINGS_LIST list = nullptr;
        uint32_t status = 99;
        EXPECT_EQ(GetAllPMServerSettings(&list, &status), c.readable);
        EXPECT_EQ(status, expected);
        // The pointer starts null in each case and a failed call leaves it so, so this block runs
        // for the readable values only. The list then has g-1, g-2 and g-3.
        if (list != nullptr) {
            ASSERT_EQ(list->items.size(), 3u);
            for (const auto& item : list->items) {
                // The row is recognised by its GUID, so no order of the list is assumed. The two
                // neighbours must still show their own password beside the empty one.
                const bool empty = Aligned(item.identity.pm_server_guid) == "g-2";
                EXPECT_EQ(Aligned(item.proxy.proxy_password), empty ? "" : kPassword);
            }
            FreeAllPMServerSettings(list);
        }
        ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS read;
        // A caller may reuse a record. An empty stored password has to overwrite the old text, or
        // the caller would go on with a password of another server.
        read.proxy.proxy_password = "left over";
        EXPECT_EQ(GetPMServerInfo("g-2", &read, &status, nullptr), c.readable);
        EXPECT_EQ(status, expected);
        if (c.readable) {
            EXPECT_EQ(Aligned(read.proxy.proxy_password), "");
        }
        const std::string guid = "g-2";
        ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS* record = nullptr;
        EXPECT_EQ(GetPMServerInfoEx(&guid, &record, &status), c.readable);
        EXPECT_EQ(status, expected);
        if (record != nullptr) {
            EXPECT_EQ(Aligned(record->proxy.proxy_password), "");
            FreePMServerInfoEx(record);
        }
    }
    EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
}

TEST_F(PmServerLookupTest, GetAdmnPatchMgmtSettingsReadsServerAndSchedule) {
    Register("g-1", "one");
    ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS settings;
    ADMN_PMS_SCHEDULE_SETTINGS schedule;
    uint32_t status = 99;
    ASSERT_TRUE(GetAdmnPatchMgmtSettings("g-1", &settings, &schedule, &status));
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(Aligned(settings.identity.pm_server_name), "one");
    EXPECT_EQ(Aligned(schedule.pm_server_guid), "g-1");
    EXPECT_EQ(schedule.enable_schedule, 1);
    EXPECT_EQ(Aligned(schedule.frequency), 1);
    EXPECT_EQ(schedule.week_day, 5);
    EXPECT_EQ(schedule.month_day, 28);
    EXPECT_EQ(Aligned(schedule.start_hr), 23);
    EXPECT_EQ(Aligned(schedule.start_min), 45);

    // The values are written by SQL to bring in ones outside the ranges the record takes: a
    // frequency of 2 and a minute that needs more than 16 bits.
    Exec("update pm_schd_patch_sync_info set frequency = 2, start_min = 70000 "
         "where pm_server_guid = 'g-1';");
    // A marker that is not in the table, so an untouched member can be told from one that was
    // filled with the stored 2.
    schedule.frequency = 42;
    ASSERT_TRUE(GetAdmnPatchMgmtSettings("g-1", &settings, &schedule, &status));
    EXPECT_EQ(Aligned(schedule.frequency), 42)
        << "a stored frequency other than 0 or 1 is not taken";
    // Only the low 16 bits arrive: 70000 - 65536 = 4464.
    EXPECT_EQ(Aligned(schedule.start_min), 70000 - 65536);
    // Two calls with two connections each, one for the server row and one for the schedule row.
    // The update made by Exec is not counted.
    EXPECT_EQ(PelmorOpenCount(), 4u);
    EXPECT_EQ(PelmorCloseCount(), 4u);
}

TEST_F(PmServerLookupTest, FailuresOfGetAdmnPatchMgmtSettings) {
    Register("g-1", "one");
    const struct {
        const char* name;
        std::string guid;
        std::function<void()> arrange;
        uint32_t status;
        const char* function;
        const char* logged;
    } cases[] = {
        {"empty GUID", "", nullptr, 3, "GetAdmnPatchMgmtSettings", "Invalid input to function."},
        {"no server", "g-2", nullptr, 1, "GetAdmnPatchMgmtSettings",
         "Get the settings for PM Server failed."},
        {"two schedule rows", "g-1",
         [this] {
             // With this row g-1 has two schedules, and the read accepts exactly one. RestoreTable
             // does not take the row away again; the next case does by emptying the table, so the
             // order of these cases matters.
             Exec("insert into pm_schd_patch_sync_info (pm_server_guid) values ('g-1');");
         },
         1, "GetSchdSettingsForPMServer", "No record Found, so returning."},
        {"no schedule row", "g-1",
         [this] { Exec("delete from pm_schd_patch_sync_info;"); }, 1,
         "GetAdmnPatchMgmtSettings", "Get the schedule settings for PM Server failed."},
        {"schedule table error", "g-1",
         [this] { HideTable("pm_schd_patch_sync_info"); }, 10,
         "GetAdmnPatchMgmtSettings", "Get the schedule settings for PM Server failed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.arrange) c.arrange();
        ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS settings;
        ADMN_PMS_SCHEDULE_SETTINGS schedule;
        uint32_t status = 99;
        EXPECT_FALSE(GetAdmnPatchMgmtSettings(c.guid, &settings, &schedule, &status));
        EXPECT_EQ(status, c.status);
        // The function is part of the case because the two-row failure is looked for under the
        // inner schedule read, the others under the outer call.
        EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, c.function, c.logged));
        EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
        RestoreTable();
    }
}

TEST_F(PmServerLookupTest, GetAdmnPatchMgmtServersHandsTheListToTheDatabaseAccessLibrary) {
    PelmorAddListedServer({"g-1", "one"});
    PelmorPMServerList list;
    uint32_t status = 99;
    ASSERT_TRUE(GetAdmnPatchMgmtServers(&list, &status));
    EXPECT_EQ(status, 0u);
    ASSERT_EQ(list.servers.size(), 1u);
    EXPECT_EQ(list.servers[0].guid, "g-1");
    // Compares addresses: the library fills the caller's own list and not a copy that would have
    // to be carried over.
    EXPECT_EQ(PelmorPolicyCalls().back().serverList, &list);

    // The library's error number 1450 reaches only the log; the caller gets the general status 10.
    PelmorFailNextPolicyCall(PelmorPolicyCall::GetAdmnPatchMgmtServers, 1450);
    EXPECT_FALSE(GetAdmnPatchMgmtServers(&list, &status));
    EXPECT_EQ(status, 10u);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "GetAdmnPatchMgmtServers",
                              "DBGetAdmnPatchMgmtServers failed, Error: 1450."));

    EXPECT_FALSE(GetAdmnPatchMgmtServers(nullptr, &status));
    EXPECT_EQ(status, 3u);
    // Checked at the end for the whole test: neither the good call nor the two failing ones opened
    // a counted connection.
    EXPECT_EQ(PelmorOpenCount(), 0u);
}

}  // namespace
