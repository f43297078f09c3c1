// Every server export called with null pointers and with hostile or
// over-long texts: a clear false with its status (or the defined result), no
// crash, every connection it opened closed, and no SQL but its own.
#include <functional>
#include <string>
#include <vector>

#include <mysql++/connection.h>

#include "platform/pelmor/pelmor_control.h"
#include "server/admin_settings.h"
#include "server/mysqlset.h"
#include "server/pass_through.h"
#include "server/pm_filters.h"
#include "server/pm_options.h"
#include "server/pm_server_hierarchy.h"
#include "server/pm_server_lookup.h"
#include "server/pm_server_registration.h"
#include "server/report_queue.h"
#include "server/transactions.h"
#include "tests/support/bad_calls.h"
#include "tests/support/server_fixture.h"

namespace {

// Calls the server library's exports with null arguments and then with awkward text as GUIDs, and
// checks that both are turned down without side effects. The null calls sit in a table that pairs
// a lambda with the status it must give, and one helper runs the whole table. The text calls run
// in a loop between two snapshots of the database's table names, so a statement smuggled in
// through a GUID would show as a missing or extra table. Both tests end by comparing the counts of
// opened and closed connections, which catches an early return that leaks one.
const std::vector<std::string> kHostileTexts = {
    "o'brien",
    "a\\b",
    "a\\\\'b",
    "'; drop table rpt_merging_task; --",
    "\\'; drop table pm_server_info; -- ",
    "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x94\x91",
    std::string(5000, 'G'),
};

class ServerBadInputTest : public ServerTest {
protected:
    // One row per table name, in the order the server gives them, so two snapshots can be compared
    // with a plain equality.
    std::vector<std::vector<std::string>> Tables() { return Rows("show tables;"); }
    void ExpectEveryOpenClosed() { EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount()); }
};

TEST_F(ServerBadInputTest, NullPointersAreRefused) {
    // The last member is the status the call must leave. Entries whose lambda ignores its status
    // pointer carry kNoStatus, and those with kAnyStatus still pass the pointer but are not tied
    // to one value. Most refusals give 3, while the web console calls give 1 for null data, so a
    // new entry needs the value of its own family.
    const std::vector<BadCall> calls = {
        {"AddTaskToReportQueue", [](uint32_t* s) { return AddTaskToReportQueue(nullptr, s); }, 3},
        {"GetAvailabeRptProcTask(null task)",
         [](uint32_t* s) { std::vector<RPT_CLIENT_ENTRY> busy; return GetAvailabeRptProcTask(&busy, nullptr, s); }, 3},
        {"GetNextRptProcTaskForClient(null guid)",
         [](uint32_t* s) { RPT_PROC_TASK task{}; return GetNextRptProcTaskForClient(nullptr, &task, s); }, 3},
        {"GetNextRptProcTaskForClient(null task)",
         [](uint32_t* s) { return GetNextRptProcTaskForClient("c", nullptr, s); }, 3},
        {"RemoveRptProcTask", [](uint32_t* s) { return RemoveRptProcTask(nullptr, s); }, 3},
        {"ReAddTaskToReportQueue", [](uint32_t* s) { return ReAddTaskToReportQueue(nullptr, s); }, 3},
        {"BeginTransaction", [](uint32_t*) { return BeginTransaction(nullptr); }, kNoStatus},
        {"CommitTransaction", [](uint32_t*) { return CommitTransaction(nullptr); }, kNoStatus},
        {"RollbackTransaction(null handle)",
         [](uint32_t*) { TRANSACTION_HANDLE none = nullptr; return RollbackTransaction(&none); }, kNoStatus},
        {"GetTQAdminSetting(null out)", [](uint32_t* s) { return GetTQAdminSetting(3, 0, 0, nullptr, s); }, 3},
        {"SetTQAdminSetting(null data)", [](uint32_t* s) { return SetTQAdminSetting(3, 0, nullptr, 0, s); }, 3},
        {"FreeTQAdminSetting(null data)", [](uint32_t* s) { return FreeTQAdminSetting(3, 0, nullptr, s); }, 3},
        {"ExportWebConUser(null data)", [](uint32_t* s) { return ExportWebConUser(nullptr, 1, s); }, 1},
        {"ExportWebConUser(null error)", [](uint32_t*) { int data = 0; return ExportWebConUser(&data, 1, nullptr); }, kNoStatus},
        {"ImportWebConUser(null data)", [](uint32_t* s) { return ImportWebConUser(nullptr, s); }, 1},
        {"GetPMServerInfo(null record)",
         [](uint32_t* s) { return GetPMServerInfo("g", nullptr, s, nullptr); }, 3},
        {"GetPMServerInfoEx(null out)",
         [](uint32_t* s) { std::string g = "g"; return GetPMServerInfoEx(&g, nullptr, s); }, kAnyStatus},
        {"FreePMServerInfoEx(null)", [](uint32_t*) { return FreePMServerInfoEx(nullptr); }, kNoStatus},
        {"GetAllPMServerSettings(null)", [](uint32_t* s) { return GetAllPMServerSettings(nullptr, s); }, kAnyStatus},
        {"FreeAllPMServerSettings(null)", [](uint32_t*) { return FreeAllPMServerSettings(nullptr); }, kNoStatus},
        {"GetAdmnPatchMgmtSettings(null)",
         [](uint32_t* s) { return GetAdmnPatchMgmtSettings("g", nullptr, nullptr, s); }, 3},
        {"GetAdmnPatchMgmtServers(null)", [](uint32_t* s) { return GetAdmnPatchMgmtServers(nullptr, s); }, 3},
        {"AddAdmnPMServer(null)", [](uint32_t* s) { return AddAdmnPMServer(nullptr, s); }, 3},
        {"UpdateAdmnPMSettings(null)",
         [](uint32_t* s) { return UpdateAdmnPMSettings("g", nullptr, nullptr, 0, s, nullptr); }, kAnyStatus},
        {"UpdatePMServerAnchor(null)",
         [](uint32_t* s) { return UpdatePMServerAnchor(nullptr, nullptr, s); }, 3},
        {"RemovePMServer(null guid)",
         [](uint32_t* s) { uint8_t inUse = 0; return RemovePMServer(nullptr, &inUse, s); }, 3},
        {"GetMasterPMServer(null out)", [](uint32_t* s) { return GetMasterPMServer("g", nullptr, s); }, 3},
        {"GetPMServerAlert(null)", [](uint32_t* s) { return GetPMServerAlert(nullptr, s); }, 3},
        {"UpdatePatchMgmtFilters(null guid)",
         [](uint32_t* s) { std::string mode = "new"; return UpdatePatchMgmtFilters(nullptr, nullptr, nullptr, nullptr, &mode, s); }, 3},
        {"GetPatchMgmtFilters(null lists)",
         [](uint32_t* s) { return GetPatchMgmtFilters("g", nullptr, nullptr, nullptr, s); }, 3},
        {"GetPatchScanNowSettings(null)", [](uint32_t* s) { return GetPatchScanNowSettings(nullptr, s); }, 3},
        {"SetPatchScanNowSettings(null)", [](uint32_t* s) { return SetPatchScanNowSettings(nullptr, s); }, 3},
        {"GetPatchODInstallSettings(null)", [](uint32_t* s) { return GetPatchODInstallSettings(nullptr, s); }, 3},
    };
    ExpectRefused(calls);
    ExpectEveryOpenClosed();
}

TEST_F(ServerBadInputTest, HostileGuidsFindNothingAndRunNoOtherSql) {
    // Taken before the first text runs, since the comparison at the end needs the state that no
    // call has touched yet.
    const auto tables = Tables();
    // The texts with backslashes matter as much as those with quotes. With quotes doubled but
    // backslashes left alone, the text \'; drop table would become \''; drop table: the backslash
    // takes the first quote, the second closes the literal, and the rest runs as SQL. The
    // 5000-character text goes far beyond the length of a usual GUID.
    for (const std::string& text : kHostileTexts) {
        uint32_t status = 0;
        RPT_PROC_TASK task{};
        EXPECT_FALSE(GetNextRptProcTaskForClient(text.c_str(), &task, &status)) << text;
        // Status 1 here, against 3 for a null GUID: the text is accepted as input and the search
        // simply finds no task for it.
        EXPECT_EQ(status, 1u) << text;

        ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS settings{};
        EXPECT_FALSE(GetPMServerInfo(text, &settings, &status, nullptr)) << text;
        std::string master;
        // From here on the results are not checked, because these exports may differ in what they
        // report for an unknown GUID. What counts is that they return, that the tables survive and
        // that their connections are closed.
        GetMasterPMServer(text, &master, &status);
        PM_PRODUCT_FILTER_LIST products;
        PM_CATEGORY_FILTER_LIST categories;
        PM_LANGUAGE_FILTER_LIST languages;
        GetPatchMgmtFilters(text, &products, &categories, &languages, &status);
        uint8_t inUse = 0;
        RemovePMServer(&text, &inUse, &status);
        // The text goes in both as the key and as the stored value, so both places in the
        // statement are exercised.
        UpdatePMServerAnchor(&text, &text, &status);
        SetPMServerStatus(text, 1, 0, &status);
        AddPMSValidations(text, text, &status);
    }
    // Compares table names and not rows, so it notices a dropped or created table but not a
    // changed record.
    EXPECT_EQ(Tables(), tables) << "no table was dropped or created";
    ExpectEveryOpenClosed();
}

}  // namespace
