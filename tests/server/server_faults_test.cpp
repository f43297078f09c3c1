// Server faults while calls run: the private server stopped and started
// again, and the library's sessions killed from another connection. Every
// call must end true, or false with its failure status, close what it
// opened and work again once the server is back.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <mysql++/mysql++.h>

#include "database/server_statements.h"
#include "platform/pelmor/admin_settings_control.h"
#include "platform/pelmor/pelmor_control.h"
#include "server/admin_settings.h"
#include "server/pm_filters.h"
#include "server/pm_options.h"
#include "server/pm_server_hierarchy.h"
#include "server/pm_server_lookup.h"
#include "server/pm_server_registration.h"
#include "server/report_queue.h"
#include "server/transactions.h"
#include "tests/server/pm_filter_items.h"
#include "tests/server/pm_server_fixture.h"
#include "tests/support/server_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kAddedClient[] = "added";    // queued by the adder, removed by the remover
constexpr char kCycledClient[] = "cycled";  // one task, re-added again and again
constexpr auto kRecoveryLimit = std::chrono::seconds(20);

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

RPT_PROC_TASK MakeTask(const char* guid, int32_t emergencyId) {
    RPT_PROC_TASK task;
    std::memset(&task, 0, sizeof task);
    std::strncpy(task.client_guid, guid, sizeof task.client_guid - 1);
    task.emergency_id = emergencyId;
    std::memset(task.rpt_data, emergencyId & 0xFF, kReportDataSize);
    return task;
}

// Results of one queue function across all threads.
class CallLog {
public:
    CallLog(const char* function, std::set<uint32_t> failureStatuses)
        : function_(function), failureStatuses_(std::move(failureStatuses)) {}

    // status by reference: it is read after the call in the other argument.
    bool Record(bool ok, const uint32_t& status) {
        std::lock_guard<std::mutex> hold(lock_);
        if (ok != (status == MV_STATUS_SUCCESS) && !(!ok && failureStatuses_.count(status))) {
            wrong_.push_back(function_ + (ok ? " true" : " false") + " with status " +
                             std::to_string(status));
        }
        if (ok) {
            ++succeeded_;
            lastSuccess_ = Clock::now();
        } else if (status != MV_STATUS_NOT_FOUND) {
            ++failed_;
        }
        return ok;
    }
    int Failed() {
        std::lock_guard<std::mutex> hold(lock_);
        return failed_;
    }
    bool SucceededSince(Clock::time_point moment) {
        std::lock_guard<std::mutex> hold(lock_);
        return succeeded_ > 0 && lastSuccess_ > moment;
    }
    std::vector<std::string> Wrong() {
        std::lock_guard<std::mutex> hold(lock_);
        return wrong_;
    }

private:
    std::mutex lock_;
    std::string function_;
    std::set<uint32_t> failureStatuses_;
    int succeeded_ = 0;
    int failed_ = 0;
    Clock::time_point lastSuccess_{};
    std::vector<std::string> wrong_;
};

// A connection of the test's own beside the fixture's, errors as results.
bool ConnectSide(mysqlpp::Connection& side) {
    const std::string socket = Environment("PELMOR_DB_SOCKET");
    if (side.connect(Environment("PELMOR_DB_NAME").c_str(), socket.c_str(),
                     Environment("PELMOR_DB_USER").c_str(),
                     Environment("PELMOR_DB_PASSWORD").c_str())) {
        return true;
    }
    ADD_FAILURE() << "cannot connect beside the fixture: " << side.error();
    return false;
}

// The ids of the test user's sessions but side's own and the one spared.
// SHOW PROCESSLIST rather than a select on information_schema: the server
// has been seen to crash when it shuts down just after such a select.
std::vector<std::string> OtherSessions(mysqlpp::Connection& side, const std::string& spared) {
    std::vector<std::string> ids;
    const std::string own = std::to_string(side.thread_id());
    for (const mysqlpp::Row& session : side.query("show processlist;").store()) {
        const std::string id(session["Id"]);
        if (std::string(session["User"]) == Environment("PELMOR_DB_USER") && id != own &&
            id != spared) {
            ids.push_back(id);
        }
    }
    return ids;
}

// Kills every session of the test user but the killer's own and the one
// spared (the fixture's) for the given time; returns how many were killed.
int KillSessionsFor(std::chrono::milliseconds duration, const std::string& spared) {
    mysqlpp::Connection killer(false);
    if (!ConnectSide(killer)) return 0;
    int killed = 0;
    const Clock::time_point end = Clock::now() + duration;
    while (Clock::now() < end) {
        for (const std::string& session : OtherSessions(killer, spared)) {
            mysqlpp::Query kill = killer.query("kill connection " + session);
            if (kill.exec()) ++killed;  // a session may have ended first
        }
    }
    return killed;
}

// True once the server holds no session of the test user but the spared
// one: the library left no connection open (the server needs a moment to
// drop a closed session).
bool NoSessionLeft(const std::string& spared) {
    mysqlpp::Connection side(false);
    if (!ConnectSide(side)) return false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (OtherSessions(side, spared).empty()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Four kinds of worker on the queue, each in a thread of its own, with what
// they saw kept for the checks at the end.
class QueueWorkload {
public:
    void Start() {
        threads_.emplace_back([this] { Loop([this] { AddOne(); }); });
        threads_.emplace_back([this] { Loop([this] { TakeAndRemoveOne(); }); });
        threads_.emplace_back([this] { Loop([this] { CycleOne(); }); });
        threads_.emplace_back([this] { Loop([this] { LookAround(); }); });
    }
    void Stop() {
        running_ = false;
        for (std::thread& thread : threads_) thread.join();
        threads_.clear();
    }
    // True once every function has succeeded after moment (waits up to the limit).
    bool AllSucceedSince(Clock::time_point moment) {
        const Clock::time_point limit = Clock::now() + kRecoveryLimit;
        while (Clock::now() < limit) {
            bool all = true;
            for (CallLog* log : Logs()) all = all && log->SucceededSince(moment);
            if (all) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    std::vector<CallLog*> Logs() { return {&add, &getAvailable, &getNext, &remove, &reAdd}; }

    CallLog add{"AddTaskToReportQueue", {MV_STATUS_FAILED, MV_STATUS_STORE_ERROR}};
    CallLog getAvailable{"GetAvailabeRptProcTask", {MV_STATUS_NOT_FOUND, MV_STATUS_STORE_ERROR}};
    CallLog getNext{"GetNextRptProcTaskForClient", {MV_STATUS_NOT_FOUND, MV_STATUS_STORE_ERROR}};
    CallLog remove{"RemoveRptProcTask", {MV_STATUS_STORE_ERROR}};
    CallLog reAdd{"ReAddTaskToReportQueue", {MV_STATUS_STORE_ERROR}};
    std::vector<int32_t> addedIds;    // adds that reported success
    std::vector<int32_t> removedIds;  // tasks of kAddedClient removed
    int reAdds = 0;                   // re-adds that reported success
    int reAddFailures = 0;

private:
    void Loop(const std::function<void()>& step) {
        while (running_) step();
    }

    void AddOne() {
        const int32_t id = nextId_++;
        const RPT_PROC_TASK task = MakeTask(kAddedClient, id);
        uint32_t status = 99;
        if (add.Record(AddTaskToReportQueue(&task, &status), status)) addedIds.push_back(id);
    }

    bool Take(const char* guid, RPT_PROC_TASK& task) {
        uint32_t status = 99;
        return getNext.Record(GetNextRptProcTaskForClient(guid, &task, &status), status);
    }

    // A removal that failed may have deleted the row already: it is tried
    // again, even after the stop, until it reports success.
    void TakeAndRemoveOne() {
        RPT_PROC_TASK task;
        if (!Take(kAddedClient, task)) return;
        const uint32_t id = static_cast<uint32_t>(task.task_id);
        uint32_t status = 99;
        const Clock::time_point limit = Clock::now() + kRecoveryLimit;
        while (!remove.Record(RemoveRptProcTask(&id, &status), status)) {
            if (Clock::now() > limit) return;
        }
        removedIds.push_back(task.emergency_id);
    }

    void CycleOne() {
        RPT_PROC_TASK task;
        if (!Take(kCycledClient, task)) return;
        const uint32_t id = static_cast<uint32_t>(task.task_id);
        uint32_t status = 99;
        if (reAdd.Record(ReAddTaskToReportQueue(&id, &status), status)) {
            ++reAdds;
        } else {
            ++reAddFailures;
        }
    }

    void LookAround() {
        std::vector<RPT_CLIENT_ENTRY> busy(1);
        std::memset(busy.data(), 0, sizeof busy[0]);
        std::strcpy(busy[0].szClientGuid, kAddedClient);
        RPT_PROC_TASK task;
        uint32_t status = 99;
        getAvailable.Record(GetAvailabeRptProcTask(&busy, &task, &status), status);
    }

    std::atomic<bool> running_{true};
    std::atomic<int32_t> nextId_{1};
    std::vector<std::thread> threads_;
};

class ServerFaultsTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        if (IsSkipped() || HasFailure()) return;
        Truncate({"rpt_merging_task"});
        const RPT_PROC_TASK cycled = MakeTask(kCycledClient, -1);
        uint32_t status = 99;
        ASSERT_TRUE(AddTaskToReportQueue(&cycled, &status));
        PelmorResetCounters();
    }

    // The queue's rows: emergency id -> retry counts.
    std::map<int32_t, std::vector<int>> Queued() {
        std::map<int32_t, std::vector<int>> queued;
        for (const auto& row : Rows("select emergency_id, retry_count from rpt_merging_task;")) {
            queued[std::stoi(row[0])].push_back(std::stoi(row[1]));
        }
        return queued;
    }

    // The checks after a workload: contract of every result, nothing lost,
    // the re-added task once, every connection closed.
    void CheckAfter(QueueWorkload& workload) {
        int failures = 0;
        for (CallLog* log : workload.Logs()) {
            for (const std::string& wrong : log->Wrong()) ADD_FAILURE() << wrong;
            failures += log->Failed();
        }
        EXPECT_GT(failures, 0) << "the fault failed no call";
        const std::map<int32_t, std::vector<int>> queued = Queued();
        const std::set<int32_t> removed(workload.removedIds.begin(), workload.removedIds.end());
        EXPECT_EQ(removed.size(), workload.removedIds.size()) << "a task was removed twice";
        for (int32_t id : workload.addedIds) {
            EXPECT_TRUE(queued.count(id) || removed.count(id)) << "task " << id << " was lost";
        }
        ASSERT_EQ(queued.count(-1), 1u);
        ASSERT_EQ(queued.at(-1).size(), 1u) << "the re-added task is queued once";
        const int retries = queued.at(-1)[0];
        EXPECT_GE(retries, workload.reAdds);
        EXPECT_LE(retries, workload.reAdds + workload.reAddFailures);
        EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
        EXPECT_TRUE(NoSessionLeft(Rows("select connection_id();")[0][0]));
    }
};

TEST_F(ServerFaultsTest, QueueCallsFailCleanlyWhileTheServerIsStoppedAndWorkAfter) {
    QueueWorkload workload;
    const Clock::time_point start = Clock::now();
    workload.Start();
    ASSERT_TRUE(workload.AllSucceedSince(start)) << "the queue did not work before the fault";
    StopServer();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ResumeServer();
    const Clock::time_point resumed = Clock::now();
    EXPECT_TRUE(workload.AllSucceedSince(resumed)) << "the queue did not work again";
    workload.Stop();
    CheckAfter(workload);
}

TEST_F(ServerFaultsTest, QueueCallsFailCleanlyWhenTheirSessionsAreKilled) {
    QueueWorkload workload;
    const Clock::time_point start = Clock::now();
    workload.Start();
    ASSERT_TRUE(workload.AllSucceedSince(start)) << "the queue did not work before the fault";
    const std::string fixtureSession = Rows("select connection_id();")[0][0];
    EXPECT_GT(KillSessionsFor(std::chrono::milliseconds(1500), fixtureSession), 0);
    const Clock::time_point ended = Clock::now();
    EXPECT_TRUE(workload.AllSucceedSince(ended)) << "the queue did not work again";
    workload.Stop();
    CheckAfter(workload);
}

TEST_F(ServerFaultsTest, TransactionsWhoseServerStoppedFailAndCloseTheirConnection) {
    Exec("create table if not exists mv_transaction_probe (v int) engine=InnoDB;");
    Truncate({"mv_transaction_probe"});
    TRANSACTION_HANDLE toCommit = nullptr;
    TRANSACTION_HANDLE toRollBack = nullptr;
    ASSERT_TRUE(BeginTransaction(&toCommit));
    ASSERT_TRUE(BeginTransaction(&toRollBack));
    RunStatement(*TransactionConnection(toCommit), "insert into mv_transaction_probe values (1);");
    StopServer();

    EXPECT_FALSE(CommitTransaction(&toCommit));
    EXPECT_EQ(toCommit, nullptr);
    EXPECT_FALSE(RollbackTransaction(&toRollBack));
    EXPECT_EQ(toRollBack, nullptr);
    EXPECT_EQ(PelmorCloseCount(), 2u);
    int marker = 0;
    TRANSACTION_HANDLE untouched = &marker;
    EXPECT_FALSE(BeginTransaction(&untouched));
    EXPECT_EQ(untouched, &marker);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "BeginTransaction", "DBOpenMySQLDatabase failed."));

    ResumeServer();
    EXPECT_EQ(Rows("select count(*) from mv_transaction_probe;")[0][0], "0")
        << "the transaction whose commit failed left nothing";
    TRANSACTION_HANDLE next = nullptr;
    ASSERT_TRUE(BeginTransaction(&next));
    RunStatement(*TransactionConnection(next), "insert into mv_transaction_probe values (2);");
    EXPECT_TRUE(CommitTransaction(&next));
    EXPECT_EQ(Rows("select v from mv_transaction_probe;"),
              (std::vector<std::vector<std::string>>{{"2"}}));
    EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
    EXPECT_TRUE(NoSessionLeft(Rows("select connection_id();")[0][0]));
}

// The stand-in keeps the admin settings of every type but 17 itself: a
// stopped server neither fails them nor makes them open a connection.
TEST_F(ServerFaultsTest, AdminSettingsKeptByPelmorDoNotDependOnTheServer) {
    PelmorResetAdminSettings();
    StopServer();
    uint32_t status = 99;
    std::string text = "interval=5";
    EXPECT_TRUE(SetTQAdminSetting(4, 1, &text[0], 0, &status));
    EXPECT_EQ(status, MV_STATUS_SUCCESS);
    void* setting = nullptr;
    ASSERT_TRUE(GetTQAdminSetting(4, 1, 0, &setting, &status));
    EXPECT_STREQ(static_cast<const char*>(setting), "interval=5");
    EXPECT_TRUE(FreeTQAdminSetting(4, 1, setting, &status));
    PelmorFailNextAdminSetting(MV_STATUS_STORE_ERROR);
    EXPECT_FALSE(GetTQAdminSetting(4, 1, 0, &setting, &status));
    EXPECT_EQ(status, MV_STATUS_STORE_ERROR);
    ResumeServer();
    EXPECT_EQ(PelmorOpenCount(), 0u);
    EXPECT_EQ(PelmorOutstandingAdminSettings(), 0u);
    PelmorResetAdminSettings();
}

// The patch-management calls of one registered server, each with valid
// arguments; every one succeeds on a working server.
class PmServerFaultsTest : public PmServerTest {
protected:
    static constexpr const char* kGuid = "{FAULT-PMS-1}";

    void SetUp() override {
        PmServerTest::SetUp();
        if (IsSkipped() || HasFailure()) return;
        Truncate({"pm_products", "pm_patch_categories_master", "pm_languages",
                  "pm_patch_scan_settings", "pm_patch_od_install_settings"});
        Exec("insert into pm_products values ('P0', 'product', '', 'app');"
             "insert into pm_patch_categories_master values ('C0', 'critical');"
             "insert into pm_languages values (9, 'English');"
             "insert into pm_patch_scan_settings values (1);"
             "insert into pm_patch_od_install_settings values (0);");
        ADMN_PMS_SETTINGS_WITH_SCHEDULE server = Server(kGuid, "fault-pms");
        uint32_t status = 99;
        ASSERT_TRUE(AddAdmnPMServer(&server, &status));
        PelmorResetCounters();
    }

    struct PmCall {
        const char* function;
        std::function<bool(uint32_t*)> call;
    };

    static std::vector<PmCall> Calls() {
        return {
            {"GetPMServerInfo",
             [](uint32_t* s) {
                 ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS settings;
                 return GetPMServerInfo(kGuid, &settings, s, nullptr) != 0;
             }},
            {"GetAllPMServerSettings",
             [](uint32_t* s) {
                 P_ADMN_PMS_SETTINGS_LIST list = nullptr;
                 const bool ok = GetAllPMServerSettings(&list, s);
                 if (ok) FreeAllPMServerSettings(list);
                 return ok;
             }},
            {"GetAdmnPatchMgmtSettings",
             [](uint32_t* s) {
                 ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS settings;
                 ADMN_PMS_SCHEDULE_SETTINGS schedule;
                 return GetAdmnPatchMgmtSettings(kGuid, &settings, &schedule, s) != 0;
             }},
            {"UpdateAdmnPMSettings",
             [](uint32_t* s) {
                 ADMN_PMS_SETTINGS_WITH_SCHEDULE server = Server(kGuid, "fault-pms");
                 return UpdateAdmnPMSettings(kGuid, &server.settings, &server.schedule, 0, s,
                                             nullptr) != 0;
             }},
            {"UpdatePMServerAnchor",
             [](uint32_t* s) {
                 const std::string guid = kGuid;
                 const std::string anchor = "anchor";
                 return UpdatePMServerAnchor(&guid, &anchor, s) != 0;
             }},
            {"GetMasterPMServer",
             [](uint32_t* s) {
                 std::string master;
                 return GetMasterPMServer(kGuid, &master, s) != 0;
             }},
            {"SetPMServerStatus",
             [](uint32_t* s) { return SetPMServerStatus(kGuid, 2, 1700000000, s) != 0; }},
            {"GetPMServerAlert",
             [](uint32_t* s) {
                 uint8_t alert = 0;
                 return GetPMServerAlert(&alert, s) != 0;
             }},
            {"GetPatchMgmtFilters",
             [](uint32_t* s) {
                 PM_PRODUCT_FILTER_LIST products{};
                 PM_CATEGORY_FILTER_LIST categories{};
                 PM_LANGUAGE_FILTER_LIST languages{};
                 return GetPatchMgmtFilters(kGuid, &products, &categories, &languages, s) != 0;
             }},
            {"UpdatePatchMgmtFilters",
             [](uint32_t* s) {
                 const std::string guid = kGuid;
                 const std::string mode = "update";
                 PM_PRODUCT_FILTER_LIST products{};
                 products.items.push_back(Product("P0", 1, "product", "", "app"));
                 PM_CATEGORY_FILTER_LIST categories{};
                 categories.items.push_back(Category("C0", 1, "critical"));
                 PM_LANGUAGE_FILTER_LIST languages{};
                 languages.items.push_back(Language(9, 1, "English"));
                 return UpdatePatchMgmtFilters(&guid, &products, &categories, &languages, &mode,
                                               s) != 0;
             }},
            {"GetPatchScanNowSettings",
             [](uint32_t* s) {
                 PM_SCAN_NOW_SETTINGS settings{};
                 return GetPatchScanNowSettings(&settings, s) != 0;
             }},
            {"SetPatchScanNowSettings",
             [](uint32_t* s) {
                 const PM_SCAN_NOW_SETTINGS settings{2};
                 return SetPatchScanNowSettings(&settings, s) != 0;
             }},
            {"GetPatchODInstallSettings",
             [](uint32_t* s) {
                 PM_OD_INSTALL_SETTINGS settings{};
                 return GetPatchODInstallSettings(&settings, s) != 0;
             }},
        };
    }

    // Every call works again and leaves no connection open.
    void ExpectAllWork() {
        for (const PmCall& c : Calls()) {
            uint32_t status = 99;
            EXPECT_TRUE(c.call(&status)) << c.function;
            EXPECT_EQ(status, MV_STATUS_SUCCESS) << c.function;
        }
        EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
        EXPECT_TRUE(NoSessionLeft(Rows("select connection_id();")[0][0]));
    }
};

TEST_F(PmServerFaultsTest, CallsFailWithStatus11WhileTheServerIsStoppedAndWorkAfter) {
    ExpectAllWork();
    StopServer();
    PelmorResetCounters();
    for (const PmCall& c : Calls()) {
        uint32_t status = 99;
        EXPECT_FALSE(c.call(&status)) << c.function;
        EXPECT_EQ(status, MV_STATUS_STORE_ERROR) << c.function;
    }
    EXPECT_EQ(PelmorOpenCount(), 0u);
    ResumeServer();
    ExpectAllWork();
}

// A frozen server answers nothing: with short timeouts every call, on a
// new connection or on a caller's transaction, fails with its status within
// about the timeout rather than wait for the thaw.
TEST_F(PmServerFaultsTest, CallsFailWithinTheTimeoutsWhileTheServerIsFrozenAndWorkAfter) {
    constexpr double kBoundSeconds = 5.0;  // the 1 s timeout and a generous margin
    SetConnectionTimeouts("1");
    TRANSACTION_HANDLE handle = nullptr;
    ASSERT_TRUE(BeginTransaction(&handle));
    PelmorResetCounters();
    std::vector<PmCall> calls = Calls();
    std::vector<uint32_t> expected(calls.size(), MV_STATUS_STORE_ERROR);
    calls.push_back({"GetPMServerInfo on a transaction", [handle](uint32_t* s) {
                         ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS settings;
                         return GetPMServerInfo(kGuid, &settings, s, handle) != 0;
                     }});
    expected.push_back(MV_STATUS_SERVER_DB_ERROR);
    std::vector<int> succeeded(calls.size(), 1);
    std::vector<uint32_t> statuses(calls.size(), 99);
    std::vector<std::function<void()>> bodies;
    for (size_t i = 0; i < calls.size(); ++i) {
        bodies.push_back([&, i] { succeeded[i] = calls[i].call(&statuses[i]); });
    }
    FreezeServer();
    const std::vector<double> seconds = TimeCalls(bodies, std::chrono::seconds(20));
    ThawServer();
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_FALSE(succeeded[i]) << calls[i].function;
        EXPECT_EQ(statuses[i], expected[i]) << calls[i].function;
        EXPECT_LT(seconds[i], kBoundSeconds) << calls[i].function;
    }
    EXPECT_EQ(PelmorOpenCount(), 0u);
    EXPECT_FALSE(RollbackTransaction(&handle));
    EXPECT_EQ(handle, nullptr);
    PelmorResetCounters();
    ExpectAllWork();
}

TEST_F(PmServerFaultsTest, CallsFailCleanlyWhenTheirSessionsAreKilled) {
    std::atomic<bool> running{true};
    std::mutex lock;
    std::vector<std::string> wrong;
    std::atomic<int> failures{0};
    std::vector<std::thread> callers;
    for (int thread = 0; thread < 3; ++thread) {
        callers.emplace_back([&] {
            const std::vector<PmCall> calls = Calls();
            while (running) {
                for (const PmCall& c : calls) {
                    uint32_t status = 99;
                    const bool ok = c.call(&status);
                    if (!ok) ++failures;
                    const bool fits = ok ? status == MV_STATUS_SUCCESS
                                         : status == MV_STATUS_SERVER_DB_ERROR ||
                                               status == MV_STATUS_STORE_ERROR;
                    if (fits) continue;
                    std::lock_guard<std::mutex> hold(lock);
                    wrong.push_back(std::string(c.function) + (ok ? " true" : " false") +
                                    " with status " + std::to_string(status));
                }
            }
        });
    }
    const std::string fixtureSession = Rows("select connection_id();")[0][0];
    EXPECT_GT(KillSessionsFor(std::chrono::milliseconds(1500), fixtureSession), 0);
    running = false;
    for (std::thread& caller : callers) caller.join();
    for (const std::string& text : wrong) ADD_FAILURE() << text;
    EXPECT_GT(failures.load(), 0);
    ExpectAllWork();
}

// Calls that run on a caller's transaction whose session died fail with the
// server-error status and leave the handle to its owner, whose rollback
// then fails too and closes it.
TEST_F(PmServerFaultsTest, CallsOnATransactionWhoseSessionDiedLeaveItToItsOwner) {
    TRANSACTION_HANDLE handle = nullptr;
    ASSERT_TRUE(BeginTransaction(&handle));
    Exec("kill connection " + std::to_string(TransactionConnection(handle)->thread_id()) + ";");
    PelmorResetCounters();

    ADMN_PMS_SETTINGS_WITH_SCHEDULE server = Server(kGuid, "fault-pms");
    uint32_t status = 99;
    EXPECT_FALSE(GetPMServerInfo(kGuid, &server.settings, &status, handle));
    EXPECT_EQ(status, MV_STATUS_SERVER_DB_ERROR);
    status = 99;
    EXPECT_FALSE(
        UpdateAdmnPMSettings(kGuid, &server.settings, &server.schedule, 0, &status, handle));
    EXPECT_EQ(status, MV_STATUS_SERVER_DB_ERROR);
    EXPECT_EQ(PelmorOpenCount(), 0u);
    EXPECT_EQ(PelmorCloseCount(), 0u) << "the handle is its owner's to end";

    EXPECT_FALSE(RollbackTransaction(&handle));
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(PelmorCloseCount(), 1u);
    PelmorResetCounters();
    ExpectAllWork();
}

}  // namespace
