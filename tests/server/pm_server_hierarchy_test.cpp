// The master of a patch-management server, server status and the alert flag.
#include "platform/pelmor/pelmor_control.h"
#include "server/pm_server_hierarchy.h"
#include "server/pm_server_support.h"
#include "tests/server/pm_server_fixture.h"

namespace {

class PmServerHierarchyTest : public PmServerTest {};

TEST_F(PmServerHierarchyTest, TheWalkFollowsParentsToTheMasterAndEndsOnEveryChain) {
    const struct {
        const char* name;
        std::vector<std::vector<std::string>> rows;  // guid, parent_server_type, parent_server
        std::string start;
        bool found;
        std::string master;
        int selects;
    } cases[] = {
        {"own master (0)", {{"a", "0", "x"}}, "a", true, "a", 1},
        {"own master (1)", {{"a", "1", "x"}}, "a", true, "a", 1},
        {"one level", {{"a", "2", "b"}, {"b", "1", ""}}, "a", true, "b", 2},
        {"three levels", {{"a", "2", "b"}, {"b", "3", "c"}, {"c", "1", ""}}, "a", true, "c", 3},
        {"end mark 256", {{"a", "2", "b"}, {"b", "256", "c"}}, "a", true, "b", 2},
        {"missing parent", {{"a", "2", "b"}, {"b", "2", "gone"}}, "a", false, "", 3},
        {"missing start", {}, "a", false, "", 1},
        {"cycle", {{"a", "2", "b"}, {"b", "2", "a"}}, "a", false, "", 2},
        {"own parent", {{"a", "2", "a"}}, "a", false, "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Truncate({"pm_server_info"});
        for (const auto& row : c.rows) InsertHierarchyRow(row[0], row[1], row[2]);
        logs.Clear();
        PelmorResetCounters();
        std::string master = "untouched";
        uint32_t status = 99;
        EXPECT_EQ(GetMasterPMServer(c.start, &master, &status), c.found);
        EXPECT_EQ(status, c.found ? 0u : 1u);
        EXPECT_EQ(master, c.found ? c.master : "untouched");
        int selects = 0;
        for (const auto& record : logs.Records()) {
            if (record.text.rfind("Query: select * from pm_server_info", 0) == 0) ++selects;
        }
        EXPECT_EQ(selects, c.selects);
        EXPECT_EQ(PelmorOpenCount(), 1u);
        EXPECT_EQ(PelmorCloseCount(), 1u);
    }
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "GetMasterPMServer",
                              "Server (a) is its own ancestor, no master found, so returning."));
}

TEST_F(PmServerHierarchyTest, FailuresOfGetMasterPMServer) {
    std::string master = "untouched";
    uint32_t status = 99;
    EXPECT_FALSE(GetMasterPMServer("", &master, &status));
    EXPECT_EQ(status, 3u);
    PelmorFailNextOpen(PelmorOpenFault::ReturnNullTrue);
    EXPECT_FALSE(GetMasterPMServer("a", &master, &status));
    EXPECT_EQ(status, 11u);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "GetMasterPMServer", "Open database failed."));
    HideTable("pm_server_info");
    EXPECT_FALSE(GetMasterPMServer("a", &master, &status));
    EXPECT_EQ(status, 10u);
    EXPECT_EQ(master, "untouched");
    EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
}

TEST_F(PmServerHierarchyTest, SetPMServerStatusWritesStatusAndTimeOfEveryRowOfTheGuid) {
    InsertHierarchyRow("a", "0", "");
    InsertHierarchyRow("a", "0", "");
    InsertHierarchyRow("b", "0", "");
    uint32_t status = 99;
    ASSERT_TRUE(SetPMServerStatus("a", 200, 8000000000LL, &status));
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(Rows("select status, status_update_time from pm_server_info where pm_server_guid = 'a';"),
              (std::vector<std::vector<std::string>>{{"200", "8000000000"}, {"200", "8000000000"}}));
    EXPECT_EQ(Cell("select status from pm_server_info where pm_server_guid = 'b';"), "<null>");
    EXPECT_TRUE(SetPMServerStatus("a", 200, 8000000000LL, &status)) << "unchanged values";
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_DETAIL, "SetPMServerStatus", "PM Server: a, Status: 200"));

    EXPECT_FALSE(SetPMServerStatus("gone", 4, 1, &status));
    EXPECT_EQ(status, 1u) << "no row has the GUID";
    EXPECT_EQ(Cell("select count(*) from pm_server_info where status = 4;"), "0");
    EXPECT_FALSE(SetPMServerStatus("", 4, 1, &status));
    EXPECT_EQ(status, 3u);
    PelmorFailNextOpen(PelmorOpenFault::ReturnFalse);
    EXPECT_FALSE(SetPMServerStatus("a", 4, 1, &status));
    EXPECT_EQ(status, 11u);
    HideTable("pm_server_info");
    EXPECT_FALSE(SetPMServerStatus("a", 4, 1, &status));
    EXPECT_EQ(status, 10u);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "SetPMServerStatus",
                              "Query = update pm_server_info set status=4 , status_update_time=1 "
                              "where pm_server_guid = 'a';"));
    EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
}

TEST_F(PmServerHierarchyTest, GetPMServerAlertCountsEveryRowInTheAlertState) {
    const struct {
        const char* name;
        const char* rows;
        uint8_t alert;
        const char* logged;
    } cases[] = {
        {"none", "('a', 3), ('b', 0)", 0, "Invalid PMS count: 0."},
        {"one", "('a', 4), ('b', 0)", 1, "Invalid PMS count: 1."},
        {"the default row", "('default', 4), ('b', 4)", 1, "Invalid PMS count: 2."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Truncate({"pm_server_info"});
        Exec(std::string("insert into pm_server_info (pm_server_guid, status) values ") + c.rows + ";");
        uint8_t alert = 9;
        uint32_t status = 99;
        ASSERT_TRUE(GetPMServerAlert(&alert, &status));
        EXPECT_EQ(status, 0u);
        EXPECT_EQ(alert, c.alert);
        EXPECT_TRUE(logs.Contains(LOG_LEVEL_DETAIL, "GetPMServerAlert", c.logged));
    }
    uint8_t alert = 9;
    uint32_t status = 99;
    EXPECT_FALSE(GetPMServerAlert(nullptr, &status));
    EXPECT_EQ(status, 3u);
    PelmorFailNextOpen(PelmorOpenFault::ReturnFalse);
    EXPECT_FALSE(GetPMServerAlert(&alert, &status));
    EXPECT_EQ(status, 11u);
    HideTable("pm_server_info");
    EXPECT_FALSE(GetPMServerAlert(&alert, &status));
    EXPECT_EQ(status, 10u);
    EXPECT_EQ(alert, 9);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "GetPMServerAlert",
                              "Query: SELECT * FROM pm_server_info where status = 4"));
    EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
}

TEST(PmServerLogTextTest, AServerTextIsCutWhereItStartsQuoting) {
    const struct {
        const char* text;
        const char* kept;
    } cases[] = {
        {"You have an error in your SQL syntax; check the manual that corresponds to your "
         "MariaDB server version for the right syntax to use near 'k3y-Qv7#Z' at line 1",
         "You have an error in your SQL syntax; check the manual that corresponds to your "
         "MariaDB server version for the right syntax to use near [quoted text withheld]"},
        {"Incorrect string value: '\\xFFpw-Xj...' for column `db`.`t`.`c` at row 1",
         "Incorrect string value: [quoted text withheld]"},
        {"Lost connection to server during query", "Lost connection to server during query"},
        {"", ""},
        {nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
        EXPECT_EQ(WithoutQuotedPart(c.text), c.kept);
    }
}

}  // namespace
