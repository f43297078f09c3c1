// Every server export with each allocation of the call failing in turn: no
// exception leaves the export, and a failed call reports its family's status
// and logs an error. A server call makes a few hundred allocations at most
// (the client library allocates with malloc); a call that made more than
// kAttemptsPerExport would have that many of them failed, spread evenly.
#include <cstring>
#include <string>
#include <vector>

#include "platform/pelmor/mysql_settings.h"
#include "platform/pelmor/pelmor_control.h"
#include "platform/pelmor/security_key.h"
#include "platform/pelmor/security_key_control.h"
#include "platform/pelmor/web_console_users.h"
#include "platform/pelmor/web_console_users_control.h"
#include "server/mysqlset.h"
#include "server/pass_through.h"
#include "server/pm_filters.h"
#include "server/pm_options.h"
#include "server/pm_server_hierarchy.h"
#include "server/pm_server_lookup.h"
#include "server/pm_server_registration.h"
#include "server/report_queue.h"
#include "server/transactions.h"
#include "tests/allocation/failing_allocations.h"
#include "tests/server/pm_filter_items.h"
#include "tests/server/pm_server_fixture.h"

namespace {

constexpr uint64_t kAttemptsPerExport = 400;

// Texts passed by value stay within the standard string's own buffer, so
// that building the argument allocates nothing.
constexpr char kServerGuid[] = "pms-1";
constexpr char kChildGuid[] = "pms-2";
constexpr char kNewGuid[] = "pms-new";
constexpr char kClientGuid[] = "client-1";

uintptr_t Address(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

class ServerAllocationFailureTest : public PmServerTest {
protected:
    void SetUp() override {
        PmServerTest::SetUp();
        if (IsSkipped() || HasFailure()) return;
        Truncate({"rpt_merging_task", "pm_products", "pm_patch_categories_master",
                  "pm_languages", "pm_patch_scan_settings", "pm_patch_od_install_settings"});
        Exec("insert into pm_patch_scan_settings values (1);"
             "insert into pm_patch_od_install_settings values (0);"
             "insert into pm_products values ('P0', 'product', 'root', 'app');"
             "insert into pm_patch_categories_master values ('C0', 'critical');"
             "insert into pm_languages values (9, 'English');");
        Register(kServerGuid, "one");
        InsertHierarchyRow(kChildGuid, "2", kServerGuid);
        PelmorResetWebConUsers();
        PelmorResetSecurityKeys();
    }
    void TearDown() override {
        PelmorResetWebConUsers();
        PelmorResetSecurityKeys();
        PmServerTest::TearDown();
    }

    void Register(const char* guid, const char* name) {
        ADMN_PMS_SETTINGS_WITH_SCHEDULE server = Server(guid, name);
        uint32_t status = 0;
        ASSERT_TRUE(AddAdmnPMServer(&server, &status)) << status;
    }
    void Unregister(const std::string& guid) {
        Exec("delete from pm_server_info where pm_server_guid = '" + guid + "';"
             "delete from pm_schd_patch_sync_info where pm_server_guid = '" + guid + "';");
    }
    void QueueTask() {
        RPT_PROC_TASK task{};
        std::strcpy(task.client_guid, kClientGuid);
        uint32_t status = 0;
        ASSERT_TRUE(AddTaskToReportQueue(&task, &status));
    }
    uint32_t LastTaskId() {
        return static_cast<uint32_t>(std::stoul(Cell("select max(task_id) from rpt_merging_task;")));
    }
};

TEST_F(ServerAllocationFailureTest, NoExceptionLeavesAServerExport) {
    const std::vector<uint32_t> none = {kNoStatus};
    // 10 for a server error, 11 when no connection or key is to be had.
    const std::vector<uint32_t> pms = {MV_STATUS_SERVER_DB_ERROR, MV_STATUS_STORE_ERROR};
    const std::vector<uint32_t> queue = {MV_STATUS_STORE_ERROR};
    const std::vector<uint32_t> store11 = {MV_STATUS_STORE_ERROR};

    const std::string serverGuid = kServerGuid;
    const std::string newGuid = kNewGuid;
    const std::string anchor = "anchor";
    const std::string update = "update";
    const std::string newMode = "new";
    ADMN_PMS_SETTINGS_WITH_SCHEDULE newServer = Server(kNewGuid, "new");
    ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS settings;
    ADMN_PMS_SCHEDULE_SETTINGS schedule;
    ADMN_PMS_SETTINGS_WITH_SCHEDULE stored = Server(kServerGuid, "one");
    ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS* record = nullptr;
    P_ADMN_PMS_SETTINGS_LIST list = nullptr;
    PelmorPMServerList servers;
    PM_PRODUCT_FILTER_LIST products{};
    products.items = {Product("All", 1, "all products"),
                      Product("P0", 0, "product", "root", "app")};
    PM_CATEGORY_FILTER_LIST categories{};
    categories.items = {Category("C0", 1, "critical")};
    PM_LANGUAGE_FILTER_LIST languages{};
    languages.items = {Language(9, 1, "English")};
    PM_PRODUCT_FILTER_LIST readProducts{};
    PM_CATEGORY_FILTER_LIST readCategories{};
    PM_LANGUAGE_FILTER_LIST readLanguages{};
    PM_SCAN_NOW_SETTINGS scanNow{};
    PM_OD_INSTALL_SETTINGS odInstall{};
    std::string master;
    uint8_t flag = 0;
    TRANSACTION_HANDLE transaction = nullptr;
    RPT_PROC_TASK task{};
    std::strcpy(task.client_guid, kClientGuid);
    std::vector<RPT_CLIENT_ENTRY> busy(1);
    std::strcpy(busy[0].szClientGuid, "busy-client");
    uint32_t taskId = 0;
    PELMOR_MYSQL_SETTINGS connectionSettings{};
    PELMOR_WEBCON_USER users[2] = {};
    std::strcpy(users[0].userName, "admin");
    std::strcpy(users[1].userName, "operator");
    PELMOR_WEBCON_USER received[2] = {};
    PELMOR_WEBCON_IMPORT import{2, 0, received};
    PELMOR_VTR_SECURITY_KEY key{};
    key.length = 200;
    PELMOR_VTR_SECURITY_KEY* keyOut = nullptr;

    const auto noArrangement = [] {};
    const auto beginTransaction = [&] { ASSERT_TRUE(BeginTransaction(&transaction)); };
    // An end closes the connection and spends the handle on every path.
    const auto transactionEnded = [&](bool) {
        EXPECT_EQ(transaction, nullptr) << "a failed end kept its handle";
        if (transaction != nullptr) RollbackTransaction(&transaction);
    };
    const auto rollBackLeft = [&](bool) {
        if (transaction != nullptr) RollbackTransaction(&transaction);
    };
    const auto queueOne = [&] {
        Truncate({"rpt_merging_task"});
        QueueTask();
        taskId = LastTaskId();
    };

    const std::vector<FailingCall> calls = {
        {"GetMySqlSettings", store11, [&](uint32_t* s) { return GetMySqlSettings(&connectionSettings, s); }},
        {"ExportWebConUser", none, [&](uint32_t* e) { return ExportWebConUser(users, 2, e); }},
        {"ImportWebConUser", none, [&](uint32_t* e) { return ImportWebConUser(&import, e); },
         [&] { uint32_t e = 0; ASSERT_TRUE(ExportWebConUser(users, 2, &e)); }},
        {"SetVTRSecurityKey", none, [&](uint32_t* e) { return SetVTRSecurityKey(1, Address(&key), e); }},
        {"GetVTRSecurityKey", none, [&](uint32_t* e) { return GetVTRSecurityKey(1, Address(&keyOut), e); },
         [&] { uint32_t e = 0; ASSERT_TRUE(SetVTRSecurityKey(1, Address(&key), &e)); },
         [&](bool got) { if (got) FreeVtrSecurityKey(Address(keyOut)); keyOut = nullptr; }},
        {"FreeVtrSecurityKey", none, [&](uint32_t*) { FreeVtrSecurityKey(Address(keyOut)); return true; },
         [&] { uint32_t e = 0; ASSERT_TRUE(SetVTRSecurityKey(1, Address(&key), &e));
               ASSERT_TRUE(GetVTRSecurityKey(1, Address(&keyOut), &e)); }},
        {"AddTaskToReportQueue", {MV_STATUS_STORE_ERROR, MV_STATUS_FAILED},
         [&](uint32_t* s) { return AddTaskToReportQueue(&task, s); }},
        {"GetAvailabeRptProcTask", queue, [&](uint32_t* s) { return GetAvailabeRptProcTask(&busy, &task, s); }, queueOne},
        {"GetNextRptProcTaskForClient", queue,
         [&](uint32_t* s) { return GetNextRptProcTaskForClient(kClientGuid, &task, s); }, queueOne},
        {"RemoveRptProcTask", queue, [&](uint32_t* s) { return RemoveRptProcTask(&taskId, s); }, queueOne},
        {"ReAddTaskToReportQueue", queue, [&](uint32_t* s) { return ReAddTaskToReportQueue(&taskId, s); }, queueOne},
        {"GetAdmnPatchMgmtServers", {MV_STATUS_SERVER_DB_ERROR},
         [&](uint32_t* s) { return GetAdmnPatchMgmtServers(&servers, s); }},
        {"AddAdmnPMServer", pms, [&](uint32_t* s) { return AddAdmnPMServer(&newServer, s); },
         [&] { Unregister(kNewGuid); }},
        {"AddPMSValidations", pms, [&](uint32_t* s) { return AddPMSValidations(kNewGuid, "new", s); },
         [&] { Unregister(kNewGuid); }},
        {"GetAdmnPatchMgmtSettings", pms,
         [&](uint32_t* s) { return GetAdmnPatchMgmtSettings(kServerGuid, &settings, &schedule, s); }},
        {"GetPMServerInfo", pms, [&](uint32_t* s) { return GetPMServerInfo(kServerGuid, &settings, s, nullptr); }},
        {"UpdateAdmnPMSettings", pms,
         [&](uint32_t* s) { return UpdateAdmnPMSettings(kServerGuid, &stored.settings, &stored.schedule, 0, s, nullptr); }},
        {"UpdatePMServerAnchor", pms, [&](uint32_t* s) { return UpdatePMServerAnchor(&serverGuid, &anchor, s); }},
        {"UpdatePatchMgmtFilters(update)", pms,
         [&](uint32_t* s) { return UpdatePatchMgmtFilters(&serverGuid, &products, &categories, &languages, &update, s); }},
        {"UpdatePatchMgmtFilters(new)", pms,
         [&](uint32_t* s) { return UpdatePatchMgmtFilters(&serverGuid, &products, &categories, &languages, &newMode, s); }},
        {"GetPatchMgmtFilters", pms,
         [&](uint32_t* s) { return GetPatchMgmtFilters(kServerGuid, &readProducts, &readCategories, &readLanguages, s); }},
        {"GetMasterPMServer", pms, [&](uint32_t* s) { return GetMasterPMServer(kChildGuid, &master, s); }},
        {"BeginTransaction", none, [&](uint32_t*) { return BeginTransaction(&transaction); }, noArrangement, rollBackLeft},
        {"CommitTransaction", none, [&](uint32_t*) { return CommitTransaction(&transaction); }, beginTransaction, transactionEnded},
        {"RollbackTransaction", none, [&](uint32_t*) { return RollbackTransaction(&transaction); }, beginTransaction, transactionEnded},
        {"RemovePMServer", pms, [&](uint32_t* s) { return RemovePMServer(&newGuid, &flag, s); },
         [&] { Unregister(kNewGuid); Register(kNewGuid, "new"); }},
        {"GetPatchScanNowSettings", pms, [&](uint32_t* s) { return GetPatchScanNowSettings(&scanNow, s); }},
        {"SetPatchScanNowSettings", pms, [&](uint32_t* s) { return SetPatchScanNowSettings(&scanNow, s); }},
        {"GetPatchODInstallSettings", pms, [&](uint32_t* s) { return GetPatchODInstallSettings(&odInstall, s); }},
        // Its record not allocated, it writes no status.
        {"GetPMServerInfoEx", {MV_STATUS_SERVER_DB_ERROR, MV_STATUS_STORE_ERROR, failing_allocations::kUnwritten},
         [&](uint32_t* s) { return GetPMServerInfoEx(&serverGuid, &record, s); }, noArrangement,
         [&](bool got) { if (got) FreePMServerInfoEx(record); record = nullptr; }},
        {"FreePMServerInfoEx", none, [&](uint32_t*) { return FreePMServerInfoEx(record); },
         [&] { uint32_t s = 0; ASSERT_TRUE(GetPMServerInfoEx(&serverGuid, &record, &s)); },
         [&](bool freed) { if (!freed) delete record; record = nullptr; }},
        {"SetPMServerStatus", pms, [&](uint32_t* s) { return SetPMServerStatus(kServerGuid, 3, 1700000000, s); }},
        {"GetPMServerAlert", pms, [&](uint32_t* s) { return GetPMServerAlert(&flag, s); }},
        {"GetAllPMServerSettings", pms, [&](uint32_t* s) { return GetAllPMServerSettings(&list, s); }, noArrangement,
         [&](bool got) { if (got) FreeAllPMServerSettings(list); list = nullptr; }},
        {"FreeAllPMServerSettings", none, [&](uint32_t*) { return FreeAllPMServerSettings(list); },
         [&] { uint32_t s = 0; ASSERT_TRUE(GetAllPMServerSettings(&list, &s)); },
         [&](bool freed) { if (!freed) delete list; list = nullptr; }},
        // Last: it hands the stand-in back the settings that it gave.
        {"SetMySqlSettings", store11, [&](uint32_t* s) { return SetMySqlSettings(&connectionSettings, s); },
         [&] { uint32_t s = 0; ASSERT_TRUE(GetMySqlSettings(&connectionSettings, &s));
               connectionSettings.keepPassword = 1; }},
    };
    const std::vector<std::string> leaking = RunWithFailingAllocations(calls, logs, kAttemptsPerExport);
    EXPECT_TRUE(leaking.empty()) << leaking.size() << " of " << calls.size()
                                 << " exports let an exception out";
}

}  // namespace
