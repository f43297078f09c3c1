// The report-merging task queue against the test server.
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <mysql++/mysql++.h>

#include "platform/pelmor/pelmor.h"
#include "platform/pelmor/pelmor_control.h"
#include "platform/quilmora/quilmora.h"
#include "server/report_queue.h"
#include "tests/support/other_session.h"
#include "tests/support/server_accounts.h"
#include "tests/support/server_fixture.h"

namespace {

RPT_PROC_TASK MakeTask(const std::string& guid, int32_t emergencyId) {
    RPT_PROC_TASK task;
    std::memset(&task, 0, sizeof task);
    std::memcpy(task.client_guid, guid.data(), std::min(guid.size(), sizeof task.client_guid));
    task.emergency_id = emergencyId;
    task.task_id = 555;      // not sent
    task.retry_count = 666;  // not sent
    for (uint32_t i = 0; i < kReportDataSize; ++i) task.rpt_data[i] = static_cast<uint8_t>(i * 7);
    task.rpt_data[10] = 0;
    task.rpt_data[11] = 0;
    task.rpt_data[kReportDataSize - 1] = 0xFF;
    return task;
}

RPT_CLIENT_ENTRY Busy(const std::string& guid) {
    RPT_CLIENT_ENTRY entry;
    std::memset(&entry, 0, sizeof entry);
    std::memcpy(entry.szClientGuid, guid.data(), std::min(guid.size(), sizeof entry.szClientGuid));
    return entry;
}

// A record with a guard behind it, pre-filled so that untouched bytes show.
struct GuardedTask {
    RPT_PROC_TASK task;
    unsigned char guard[16];
    GuardedTask() {
        std::memset(&task, 0xAA, sizeof task);
        std::memset(guard, 0x5A, sizeof guard);
    }
    bool GuardIntact() const {
        for (unsigned char byte : guard) {
            if (byte != 0x5A) return false;
        }
        return true;
    }
    bool Untouched() const {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&task);
        for (size_t i = 0; i < sizeof task; ++i) {
            if (bytes[i] != 0xAA) return false;
        }
        return true;
    }
};

// A second session that holds locks on the queue until Release: by default
// an open transaction that has read it, which holds the table's shared
// metadata lock that a table lock must wait for.
class QueueReader : public OtherSession {
public:
    explicit QueueReader(const std::vector<std::string>& statements = {
                             "start transaction;", "select * from rpt_merging_task;"})
        : OtherSession(statements) {}
    bool Reading() const { return Holding(); }
};

constexpr AccountRestriction kWithoutTableLocks = {"lock tables", 0};

// Well past the library's bound on its lock waits, and short of what bounds
// them otherwise: the connection's 30 s read timeout, the server's row-lock
// wait of 50 s and its table-lock wait of a day.
constexpr auto kCallDeadline = std::chrono::seconds(20);

struct RemoveOutcome {
    bool returnedInTime;
    bool ok;
    uint32_t status;
};

// Removes the task on a thread of its own. A call still running at the
// deadline is let go on by release() and reported as late.
RemoveOutcome RemoveWithin(uint32_t id, const std::function<void()>& release) {
    uint32_t status = 99;
    auto call = std::async(std::launch::async,
                           [id, &status] { return RemoveRptProcTask(&id, &status) != 0; });
    const bool returnedInTime = call.wait_for(kCallDeadline) == std::future_status::ready;
    if (!returnedInTime) release();
    const bool ok = call.get();
    return {returnedInTime, ok, status};
}

class ReportQueueTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        if (IsSkipped() || HasFailure()) return;
        Truncate({"rpt_merging_task"});
    }
    void TearDown() override {
        if (!IsSkipped()) Exec("drop trigger if exists mv_refuse_task;");
        ServerTest::TearDown();
    }
    int32_t Add(const RPT_PROC_TASK& task) {
        uint32_t status = 99;
        EXPECT_TRUE(AddTaskToReportQueue(&task, &status));
        EXPECT_EQ(status, MV_STATUS_SUCCESS);
        return std::stoi(Rows("select max(task_id) from rpt_merging_task;")[0][0]);
    }
    std::string Count() { return Rows("select count(*) from rpt_merging_task;")[0][0]; }
    // True when the function logged an error whose text begins with prefix.
    bool LoggedAnError(const char* function, const std::string& prefix = "") {
        return logs.ContainsStart(LOG_LEVEL_ERROR, function, prefix);
    }
    void RefuseStatements(const char* event) {
        Exec(std::string("create trigger mv_refuse_task before ") + event +
             " on rpt_merging_task for each row signal sqlstate '45000' set message_text = "
             "'refused';");
    }
};

TEST_F(ReportQueueTest, ATaskComesBackWithAllItsBytes) {
    const RPT_PROC_TASK queued = MakeTask("{11111111-2222-3333-4444-555555555555}", -42);
    EXPECT_EQ(Add(queued), 1);
    EXPECT_EQ(Rows("select length(rpt_data), retry_count from rpt_merging_task;")[0],
              (std::vector<std::string>{"787", "0"}));

    GuardedTask got;
    uint32_t status = 99;
    ASSERT_TRUE(GetNextRptProcTaskForClient(queued.client_guid, &got.task, &status));
    EXPECT_EQ(status, MV_STATUS_SUCCESS);
    EXPECT_STREQ(got.task.client_guid, queued.client_guid);
    EXPECT_EQ(got.task.emergency_id, -42);
    EXPECT_EQ(got.task.task_id, 1);
    EXPECT_EQ(got.task.retry_count, 0);
    EXPECT_EQ(std::memcmp(got.task.rpt_data, queued.rpt_data, kReportDataSize), 0);
    EXPECT_TRUE(got.GuardIntact());
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_INFO, "AddTaskToReportQueue", "Exit."));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_INFO, "GetNextRptProcTaskForClient", "Exit."));
    EXPECT_EQ(PelmorOpenCount(), 2u);
    EXPECT_EQ(PelmorCloseCount(), 2u);
}

TEST_F(ReportQueueTest, HostileGuidsAreStoredAndFoundExactly) {
    const std::string hostile[] = {
        "o'brien",
        "a\\b",
        "a\\\\'b",
        "'; drop table rpt_merging_task; --",
        "\\",
        "\\'",
        "x' or '1'='1",
        "\"quoted\" `tick`",
        "%s%n%Q%%",
        "\x01\x02\x1f\x7f",
        "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
        "trail ",
        "",
    };
    for (const std::string& guid : hostile) {
        SCOPED_TRACE(guid);
        Truncate({"rpt_merging_task"});
        Add(MakeTask(guid, 1));
        Add(MakeTask(guid + "x", 2));
        EXPECT_EQ(Rows("select client_guid from rpt_merging_task where task_id = 1;")[0][0], guid);

        RPT_PROC_TASK got;
        uint32_t status = 99;
        ASSERT_TRUE(GetNextRptProcTaskForClient(guid.c_str(), &got, &status));
        EXPECT_EQ(std::string(got.client_guid), guid);
        EXPECT_EQ(got.emergency_id, 1);

        std::vector<RPT_CLIENT_ENTRY> busy{Busy(guid)};
        ASSERT_TRUE(GetAvailabeRptProcTask(&busy, &got, &status));
        EXPECT_EQ(std::string(got.client_guid), guid + "x");
        busy.push_back(Busy(guid + "x"));
        EXPECT_FALSE(GetAvailabeRptProcTask(&busy, &got, &status));
        EXPECT_EQ(status, MV_STATUS_NOT_FOUND);
    }
    EXPECT_EQ(Rows("show tables like 'rpt_merging_task';").size(), 1u);
}

TEST_F(ReportQueueTest, BusyListSelectsTheOtherClients) {
    Add(MakeTask("A", 1));
    Add(MakeTask("B", 2));
    Add(MakeTask("O'C", 3));
    const struct {
        std::vector<std::string> busy;
        std::vector<std::string> acceptable;  // empty: nothing available
    } cases[] = {
        {{}, {"A", "B", "O'C"}},
        {{"A"}, {"B", "O'C"}},
        {{"A", "B"}, {"O'C"}},
        {{"O'C", "B"}, {"A"}},
        {{"unknown"}, {"A", "B", "O'C"}},
        {{"a", "b", "o'c"}, {"A", "B", "O'C"}},
        {{"A", "B", "O'C"}, {}},
        {{"O'C", "O'C", "A", "B", "A"}, {}},
    };
    for (const auto& c : cases) {
        std::vector<RPT_CLIENT_ENTRY> busy;
        std::string trace;
        for (const auto& guid : c.busy) {
            busy.push_back(Busy(guid));
            trace += guid + " ";
        }
        SCOPED_TRACE(trace);
        GuardedTask got;
        uint32_t status = 99;
        const bool found = GetAvailabeRptProcTask(&busy, &got.task, &status);
        EXPECT_EQ(found, !c.acceptable.empty());
        if (found) {
            EXPECT_EQ(status, MV_STATUS_SUCCESS);
            EXPECT_NE(std::find(c.acceptable.begin(), c.acceptable.end(), got.task.client_guid),
                      c.acceptable.end())
                << got.task.client_guid;
        } else {
            EXPECT_EQ(status, MV_STATUS_NOT_FOUND);
            EXPECT_TRUE(got.Untouched());
            EXPECT_TRUE(logs.Contains(LOG_LEVEL_INFO, "GetAvailabeRptProcTask",
                                      "Data not present for other client."));
        }
    }
    EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
}

TEST_F(ReportQueueTest, FixedSizeMembersAreReadAndFilledWithinTheirSize) {
    // A record GUID that fills all 40 bytes without a NUL is sent as 40 characters.
    const std::string forty(40, 'g');
    RPT_PROC_TASK full = MakeTask(forty, 1);
    Add(full);
    EXPECT_EQ(Rows("select client_guid from rpt_merging_task;")[0][0], forty);

    GuardedTask got;
    uint32_t status = 99;
    ASSERT_TRUE(GetNextRptProcTaskForClient(forty.c_str(), &got.task, &status));
    EXPECT_EQ(std::string(got.task.client_guid), forty.substr(0, 39));
    EXPECT_TRUE(got.GuardIntact());

    const struct {
        const char* dataSql;
        size_t length;
    } cases[] = {{"x'010203'", 3}, {"repeat(x'ee', 1000)", kReportDataSize}, {"NULL", 0}, {"''", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dataSql);
        Truncate({"rpt_merging_task"});
        Exec(std::string("insert into rpt_merging_task (client_guid, emergency_id, rpt_data) values "
                         "(repeat('z', 50), 7, ") + c.dataSql + ");");
        GuardedTask padded;
        std::vector<RPT_CLIENT_ENTRY> none;
        ASSERT_TRUE(GetAvailabeRptProcTask(&none, &padded.task, &status));
        EXPECT_EQ(std::string(padded.task.client_guid), std::string(39, 'z'));
        for (size_t i = 0; i < kReportDataSize; ++i) {
            const uint8_t expected = i >= c.length ? 0 : (c.length == 3 ? i + 1 : 0xEE);
            ASSERT_EQ(padded.task.rpt_data[i], expected) << "byte " << i;
        }
        EXPECT_EQ(padded.task.retry_count, 0);
        EXPECT_TRUE(padded.GuardIntact());
    }
}

TEST_F(ReportQueueTest, BusyEntryGuidIsReadWithinItsSize) {
    Add(MakeTask(std::string(40, 'q'), 1));
    Add(MakeTask("other", 2));
    RPT_CLIENT_ENTRY entry = Busy(std::string(40, 'q'));
    std::memset(entry.reserved, 'r', sizeof entry.reserved);
    std::vector<RPT_CLIENT_ENTRY> busy{entry};
    RPT_PROC_TASK got;
    uint32_t status = 99;
    ASSERT_TRUE(GetAvailabeRptProcTask(&busy, &got, &status));
    EXPECT_STREQ(got.client_guid, "other");
}

TEST_F(ReportQueueTest, NoTaskForTheClient) {
    Add(MakeTask("present", 1));
    for (const char* guid : {"absent", "", "presen", "PRESENT"}) {
        SCOPED_TRACE(guid);
        GuardedTask got;
        uint32_t status = 99;
        EXPECT_FALSE(GetNextRptProcTaskForClient(guid, &got.task, &status));
        EXPECT_EQ(status, MV_STATUS_NOT_FOUND);
        EXPECT_TRUE(got.Untouched());
        EXPECT_TRUE(logs.Contains(LOG_LEVEL_INFO, "GetNextRptProcTaskForClient",
                                  std::string("Data not present for client guid: ") + guid + "."));
    }
    EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
}

TEST_F(ReportQueueTest, ReAddRaisesTheRetryCountUnderANewId) {
    const RPT_PROC_TASK queued = MakeTask("client", 9);
    Add(queued);
    uint32_t status = 99;
    uint32_t id = 1;
    ASSERT_TRUE(ReAddTaskToReportQueue(&id, &status));
    EXPECT_EQ(status, MV_STATUS_SUCCESS);
    id = 2;
    ASSERT_TRUE(ReAddTaskToReportQueue(&id, &status));
    EXPECT_EQ(Rows("select task_id, client_guid, emergency_id, retry_count from rpt_merging_task;"),
              (std::vector<std::vector<std::string>>{{"3", "client", "9", "2"}}));
    RPT_PROC_TASK got;
    ASSERT_TRUE(GetNextRptProcTaskForClient("client", &got, &status));
    EXPECT_EQ(got.task_id, 3);
    EXPECT_EQ(got.retry_count, 2);
    EXPECT_EQ(std::memcmp(got.rpt_data, queued.rpt_data, kReportDataSize), 0);
    EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
}

TEST_F(ReportQueueTest, ReAddOfAnIdThatNoRowHasChangesNothingAndGivesStatus1) {
    const struct {
        const char* queue;
        int tasks;
        uint32_t id;
    } cases[] = {{"empty queue", 0, 1}, {"other tasks queued", 2, 3}, {"other tasks queued", 2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.queue) + ", id " + std::to_string(c.id));
        Truncate({"rpt_merging_task"});
        for (int i = 0; i < c.tasks; ++i) Add(MakeTask("client", i));
        const auto before = Rows("select * from rpt_merging_task;");
        uint32_t id = c.id;
        uint32_t status = 99;
        EXPECT_FALSE(ReAddTaskToReportQueue(&id, &status));
        EXPECT_EQ(status, MV_STATUS_NOT_FOUND);
        EXPECT_EQ(Rows("select * from rpt_merging_task;"), before);
        EXPECT_TRUE(logs.Contains(LOG_LEVEL_INFO, "ReAddTaskToReportQueue",
                                  "Data not present for task id: " + std::to_string(c.id) + "."));
    }
    EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
}

// The rollback after a copy that found no task fails in turn (the account
// may run "start transaction;" and the copy, no more): the record names the
// rollback as the statement that failed.
TEST_F(ReportQueueTest, ReAddWhoseRollbackFailsLogsTheRollbackAsItsQuery) {
    RestrictedAccount account({nullptr, 2});
    ASSERT_EQ(account.Error(), "");
    uint32_t id = 5;
    uint32_t status = 99;
    EXPECT_FALSE(ReAddTaskToReportQueue(&id, &status));
    EXPECT_EQ(status, MV_STATUS_STORE_ERROR);
    EXPECT_TRUE(LoggedAnError("ReAddTaskToReportQueue", "MySQL Exception: "));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "ReAddTaskToReportQueue", "Query: rollback; "));
    EXPECT_FALSE(logs.AnyTextContains("Query: insert"));
    EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
}

TEST_F(ReportQueueTest, ReAddWhoseDeleteFailsLeavesTheTaskAsItWas) {
    Add(MakeTask("client", 9));
    RefuseStatements("delete");
    uint32_t id = 1;
    uint32_t status = 99;
    EXPECT_FALSE(ReAddTaskToReportQueue(&id, &status));
    EXPECT_EQ(status, MV_STATUS_STORE_ERROR);
    EXPECT_EQ(Rows("select task_id, retry_count from rpt_merging_task;"),
              (std::vector<std::vector<std::string>>{{"1", "0"}}));
    EXPECT_TRUE(logs.AnyTextContains("MySQL Exception: "));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "ReAddTaskToReportQueue",
                              "Query: delete from rpt_merging_task where task_id=1;"));
    EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
}

TEST_F(ReportQueueTest, RemoveResetsTheCounterOnlyWhenTheQueueIsEmpty) {
    Add(MakeTask("a", 1));
    Add(MakeTask("b", 2));
    uint32_t status = 99;
    uint32_t id = 1;
    ASSERT_TRUE(RemoveRptProcTask(&id, &status));
    EXPECT_EQ(status, MV_STATUS_SUCCESS);
    EXPECT_EQ(Add(MakeTask("c", 3)), 3) << "a task is left, the counter goes on";
    id = 2;
    ASSERT_TRUE(RemoveRptProcTask(&id, &status));
    id = 3;
    ASSERT_TRUE(RemoveRptProcTask(&id, &status));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_INFO, "RemoveRptProcTask",
                              "Data not present so turncating for reseting auto increment value.."));
    EXPECT_EQ(Add(MakeTask("d", 4)), 1) << "the emptied queue starts again at the first id";

    Truncate({"rpt_merging_task"});
    id = 77;
    status = 99;
    EXPECT_TRUE(RemoveRptProcTask(&id, &status)) << "an unknown id on an empty queue";
    EXPECT_EQ(status, MV_STATUS_SUCCESS);
    EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
}

TEST_F(ReportQueueTest, RemoveThatLeavesATaskQueuedWaitsForNoOtherReader) {
    Add(MakeTask("a", 1));
    Add(MakeTask("b", 2));
    QueueReader reader;
    ASSERT_TRUE(reader.Reading());
    const RemoveOutcome removed = RemoveWithin(1, [&reader] { reader.Release(); });
    EXPECT_TRUE(removed.returnedInTime) << "the remove waited for the reader's transaction";
    EXPECT_TRUE(removed.ok);
    EXPECT_EQ(removed.status, MV_STATUS_SUCCESS);
    EXPECT_FALSE(LoggedAnError("RemoveRptProcTask"));
    reader.Release();
    EXPECT_EQ(Rows("select task_id from rpt_merging_task;"),
              (std::vector<std::vector<std::string>>{{"2"}}));
    EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
}

// Another session's table lock or row lock holds the remove's delete up for
// a few seconds at most: the call then fails with status 11 and the task
// stays queued; once the lock is gone the remove works.
TEST_F(ReportQueueTest, RemoveThatCannotDeleteWithinTheLockWaitKeepsTheTask) {
    const struct {
        const char* lock;
        std::vector<std::string> statements;
    } cases[] = {
        {"table read lock", {"LOCK TABLES rpt_merging_task READ;"}},
        {"table write lock", {"LOCK TABLES rpt_merging_task WRITE;"}},
        {"row lock",
         {"start transaction;", "select * from rpt_merging_task where task_id = 1 for update;"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lock);
        Truncate({"rpt_merging_task"});
        logs.Clear();
        ASSERT_EQ(Add(MakeTask("kept", 1)), 1);
        Add(MakeTask("other", 2));
        std::optional<QueueReader> holder(std::in_place, c.statements);
        ASSERT_TRUE(holder->Reading());
        const RemoveOutcome removed = RemoveWithin(1, [&holder] { holder.reset(); });
        EXPECT_TRUE(removed.returnedInTime) << "the delete's lock wait has no bound of its own";
        EXPECT_FALSE(removed.ok);
        EXPECT_EQ(removed.status, MV_STATUS_STORE_ERROR);
        EXPECT_TRUE(LoggedAnError("RemoveRptProcTask", "MySQL Exception: "));
        holder.reset();
        EXPECT_EQ(Count(), "2") << "the task stays queued";
        const RemoveOutcome afterwards = RemoveWithin(1, [] {});
        EXPECT_TRUE(afterwards.ok);
        EXPECT_EQ(Count(), "1");
    }
    EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
}

// The last task is deleted and the call succeeds; the counter is not reset,
// which a level-1 line says.
TEST_F(ReportQueueTest, RemoveOfTheLastTaskSucceedsWhenTheCounterCannotBeReset) {
    const struct {
        const char* why;
        bool otherReader;
        bool withoutTableLocks;
    } cases[] = {{"another session blocks the table lock", true, false},
                 {"an account without the LOCK TABLES privilege", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Truncate({"rpt_merging_task"});
        logs.Clear();
        const int32_t id = Add(MakeTask("last", 1));
        std::unique_ptr<RestrictedAccount> account;
        if (c.withoutTableLocks) {
            account = std::make_unique<RestrictedAccount>(kWithoutTableLocks);
            ASSERT_EQ(account->Error(), "");
        }
        std::optional<QueueReader> reader;
        if (c.otherReader) {
            reader.emplace();
            ASSERT_TRUE(reader->Reading());
        }
        const RemoveOutcome removed =
            RemoveWithin(static_cast<uint32_t>(id), [&reader] { reader.reset(); });
        EXPECT_TRUE(removed.returnedInTime) << "the wait for the table lock has no bound";
        EXPECT_TRUE(removed.ok);
        EXPECT_EQ(removed.status, MV_STATUS_SUCCESS);
        EXPECT_EQ(Count(), "0");
        EXPECT_TRUE(LoggedAnError("RemoveRptProcTask", "Task-id counter not reset: "));
        reader.reset();
        account.reset();
        EXPECT_EQ(Add(MakeTask("next", 2)), id + 1) << "the counter goes on";
    }
    EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
}

// Two callers each queue, read back and remove tasks of their own client;
// neither may lose a task to the other's emptying of the queue.
TEST_F(ReportQueueTest, EmptyingTheQueueNeverRemovesAnotherCallersTask) {
    std::atomic<int> lost{0};
    auto worker = [&lost](const char* guid) {
        const RPT_PROC_TASK task = MakeTask(guid, 1);
        for (int i = 0; i < 150; ++i) {
            uint32_t status = 0;
            RPT_PROC_TASK got;
            AddTaskToReportQueue(&task, &status);
            if (!GetNextRptProcTaskForClient(guid, &got, &status)) {
                ++lost;
                continue;
            }
            uint32_t id = static_cast<uint32_t>(got.task_id);
            RemoveRptProcTask(&id, &status);
        }
    };
    std::thread first(worker, "first");
    std::thread second(worker, "second");
    first.join();
    second.join();
    EXPECT_EQ(lost.load(), 0);
    EXPECT_EQ(Count(), "0");
    EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
}

TEST_F(ReportQueueTest, MissingArgumentsOpenNothing) {
    RPT_PROC_TASK task = MakeTask("x", 1);
    std::vector<RPT_CLIENT_ENTRY> busy;
    uint32_t id = 1;
    const struct {
        const char* function;
        bool (*call)(RPT_PROC_TASK*, std::vector<RPT_CLIENT_ENTRY>*, uint32_t*, uint32_t*);
    } cases[] = {
        {"AddTaskToReportQueue",
         [](RPT_PROC_TASK*, std::vector<RPT_CLIENT_ENTRY>*, uint32_t*, uint32_t* s) -> bool {
             return AddTaskToReportQueue(nullptr, s);
         }},
        {"GetAvailabeRptProcTask",
         [](RPT_PROC_TASK* t, std::vector<RPT_CLIENT_ENTRY>*, uint32_t*, uint32_t* s) -> bool {
             return GetAvailabeRptProcTask(nullptr, t, s);
         }},
        {"GetAvailabeRptProcTask",
         [](RPT_PROC_TASK*, std::vector<RPT_CLIENT_ENTRY>* b, uint32_t*, uint32_t* s) -> bool {
             return GetAvailabeRptProcTask(b, nullptr, s);
         }},
        {"GetNextRptProcTaskForClient",
         [](RPT_PROC_TASK* t, std::vector<RPT_CLIENT_ENTRY>*, uint32_t*, uint32_t* s) -> bool {
             return GetNextRptProcTaskForClient(nullptr, t, s);
         }},
        {"GetNextRptProcTaskForClient",
         [](RPT_PROC_TASK*, std::vector<RPT_CLIENT_ENTRY>*, uint32_t*, uint32_t* s) -> bool {
             return GetNextRptProcTaskForClient("x", nullptr, s);
         }},
        {"RemoveRptProcTask",
         [](RPT_PROC_TASK*, std::vector<RPT_CLIENT_ENTRY>*, uint32_t*, uint32_t* s) -> bool {
             return RemoveRptProcTask(nullptr, s);
         }},
        {"ReAddTaskToReportQueue",
         [](RPT_PROC_TASK*, std::vector<RPT_CLIENT_ENTRY>*, uint32_t*, uint32_t* s) -> bool {
             return ReAddTaskToReportQueue(nullptr, s);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        uint32_t status = 99;
        EXPECT_FALSE(c.call(&task, &busy, &id, &status));
        EXPECT_EQ(status, MV_STATUS_INVALID_INPUT);
        EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, c.function, "Invalid input to function."));
    }
    EXPECT_EQ(PelmorOpenCount(), 0u);
}

constexpr const char* kQueueFunctions[] = {"AddTaskToReportQueue", "GetAvailabeRptProcTask",
                                           "GetNextRptProcTaskForClient", "RemoveRptProcTask",
                                           "ReAddTaskToReportQueue"};

// Calls queue function `which` (of kQueueFunctions) with valid arguments.
bool CallQueueFunction(int which, uint32_t* status) {
    static const RPT_PROC_TASK task = MakeTask("x", 1);
    std::vector<RPT_CLIENT_ENTRY> busy{Busy("y")};
    RPT_PROC_TASK got;
    uint32_t id = 1;
    switch (which) {
        case 0: return AddTaskToReportQueue(&task, status);
        case 1: return GetAvailabeRptProcTask(&busy, &got, status);
        case 2: return GetNextRptProcTaskForClient("x", &got, status);
        case 3: return RemoveRptProcTask(&id, status);
        default: return ReAddTaskToReportQueue(&id, status);
    }
}

TEST_F(ReportQueueTest, AFailedOpenGivesStatus11) {
    for (PelmorOpenFault fault : {PelmorOpenFault::ReturnFalse, PelmorOpenFault::ReturnNullTrue}) {
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(kQueueFunctions[i]);
            PelmorFailNextOpen(fault);
            uint32_t status = 99;
            EXPECT_FALSE(CallQueueFunction(i, &status));
            EXPECT_EQ(status, MV_STATUS_STORE_ERROR);
            EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, kQueueFunctions[i], "DBOpenMySQLDatabase failed."));
        }
    }
    EXPECT_EQ(PelmorOpenCount(), 0u);
    EXPECT_EQ(PelmorCloseCount(), 0u);
}

TEST_F(ReportQueueTest, ServerErrorsGiveStatus11AndCloseTheConnection) {
    Exec("rename table rpt_merging_task to mv_rpt_merging_task_away;");
    const uint32_t expected[5] = {MV_STATUS_FAILED, MV_STATUS_STORE_ERROR, MV_STATUS_STORE_ERROR,
                                  MV_STATUS_STORE_ERROR, MV_STATUS_STORE_ERROR};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(kQueueFunctions[i]);
        uint32_t status = 99;
        EXPECT_FALSE(CallQueueFunction(i, &status));
        EXPECT_EQ(status, expected[i]);
    }
    Exec("rename table mv_rpt_merging_task_away to rpt_merging_task;");
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "AddTaskToReportQueue", "BindAndExecute Failed."));
    bool closingParenthesis = false;
    for (const auto& record : logs.Records()) {
        if (record.function == "GetNextRptProcTaskForClient" &&
            record.text.rfind("MySQL Exception: ", 0) == 0 && record.text.back() == ')') {
            closingParenthesis = true;
        }
    }
    EXPECT_TRUE(closingParenthesis);
    EXPECT_EQ(PelmorOpenCount(), 5u);
    EXPECT_EQ(PelmorCloseCount(), 5u);
}

TEST_F(ReportQueueTest, AnInsertThatTheServerRefusesGivesStatus2) {
    RefuseStatements("insert");
    const RPT_PROC_TASK task = MakeTask("x", 1);
    uint32_t status = 99;
    EXPECT_FALSE(AddTaskToReportQueue(&task, &status));
    EXPECT_EQ(status, MV_STATUS_FAILED);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "AddTaskToReportQueue", "BindAndExecute Failed."));
    EXPECT_EQ(Count(), "0");
    EXPECT_EQ(PelmorOpenCount(), 1u);
    EXPECT_EQ(PelmorCloseCount(), 1u);
}

TEST_F(ReportQueueTest, AStoppedServerFailsTheCallsUntilItIsBack) {
    Add(MakeTask("x", 1));
    StopServer();
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(kQueueFunctions[i]);
        uint32_t status = 99;
        EXPECT_FALSE(CallQueueFunction(i, &status));
        EXPECT_EQ(status, MV_STATUS_STORE_ERROR);
    }
    ResumeServer();
    RPT_PROC_TASK got;
    uint32_t status = 99;
    EXPECT_TRUE(GetNextRptProcTaskForClient("x", &got, &status));
    EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
}

TEST_F(ReportQueueTest, ACallWhoseSessionIsKilledFailsAndTheNextOneWorks) {
    Add(MakeTask("x", 1));
    mysqlpp::Connection* holder = nullptr;
    ASSERT_TRUE(DBOpenMySQLDatabase(&holder));
    holder->query("LOCK TABLES rpt_merging_task WRITE;").execute();

    uint32_t status = 99;
    RPT_PROC_TASK got;
    bool found = true;
    std::thread caller([&] {
        found = GetNextRptProcTaskForClient("x", &got, &status);
    });
    std::string victim;
    for (int i = 0; i < 200 && victim.empty(); ++i) {
        auto rows = Rows("select id from information_schema.processlist where state like "
                         "'Waiting for table metadata lock' and info like '%client_guid=%';");
        if (!rows.empty()) victim = rows[0][0];
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(victim.empty()) << "the call never waited for the lock";
    Exec("kill connection " + victim + ";");
    caller.join();
    holder->query("UNLOCK TABLES;").execute();
    DBCloseMySQLDatabase(&holder);
    EXPECT_FALSE(found);
    EXPECT_EQ(status, MV_STATUS_STORE_ERROR);

    EXPECT_TRUE(GetNextRptProcTaskForClient("x", &got, &status));
    EXPECT_EQ(status, MV_STATUS_SUCCESS);
    EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
}

}  // namespace

namespace {

// Another session holds the rows that a queue write needs past the
// connection's read timeout (shorter than the remove's own 5 s bound). The
// server ends the write's wait before that timeout ends the call, so the
// call that fails has changed nothing, also once the other session lets go.
TEST_F(ReportQueueTest, AWriteThatCannotGetItsLocksBeforeTheReadTimeoutChangesNothing) {
    const struct {
        const char* function;
        const char* held;
        uint32_t failure;
        uint8_t (*call)(const uint32_t*, uint32_t*);
    } cases[] = {
        {"AddTaskToReportQueue", "select * from rpt_merging_task for update;", MV_STATUS_FAILED,
         [](const uint32_t*, uint32_t* status) {
             const RPT_PROC_TASK task = MakeTask("added", 3);
             return AddTaskToReportQueue(&task, status);
         }},
        {"ReAddTaskToReportQueue", "select * from rpt_merging_task where task_id = 1 for update;",
         MV_STATUS_STORE_ERROR, ReAddTaskToReportQueue},
        {"RemoveRptProcTask", "select * from rpt_merging_task where task_id = 1 for update;",
         MV_STATUS_STORE_ERROR, RemoveRptProcTask},
    };
    SetEnvironment("PELMOR_DB_READ_TIMEOUT", "3");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        Truncate({"rpt_merging_task"});
        ASSERT_EQ(Add(MakeTask("queued", 1)), 1);
        logs.Clear();
        OtherSession holder({"start transaction;", c.held});
        ASSERT_TRUE(holder.Holding());
        const uint32_t id = 1;
        uint32_t status = 99;
        EXPECT_FALSE(c.call(&id, &status));
        EXPECT_EQ(status, c.failure);
        holder.Release();
        // The server would run a statement that the client gave up on now.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ(Rows("select group_concat(task_id, ':', client_guid) from rpt_merging_task;")[0][0],
                  "1:queued");
    }
    EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
}

// The database-access library may hand a closed connection out again: a
// remove leaves its session as it found it, with the session's own lock
// waits and no table lock, also when the counter reset fails under the
// table lock (an account without the DROP privilege cannot TRUNCATE).
TEST_F(ReportQueueTest, ARemoveLeavesItsSessionAsItFoundIt) {
    const struct {
        const char* why;
        bool withoutDrop;
    } cases[] = {{"the counter is reset", false}, {"the TRUNCATE fails", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Truncate({"rpt_merging_task"});
        const auto id = static_cast<uint32_t>(Add(MakeTask("last", 1)));
        std::unique_ptr<RestrictedAccount> account;
        if (c.withoutDrop) {
            account = std::make_unique<RestrictedAccount>(AccountRestriction{"drop", 0});
            ASSERT_EQ(account->Error(), "");
        }
        logs.Clear();
        PelmorReuseClosedConnections(true);
        uint32_t status = 99;
        EXPECT_TRUE(RemoveRptProcTask(&id, &status));
        EXPECT_EQ(LoggedAnError("RemoveRptProcTask", "Task-id counter not reset: "), c.withoutDrop);

        mysqlpp::Connection* reused = nullptr;
        ASSERT_TRUE(DBOpenMySQLDatabase(&reused));
        mysqlpp::StoreQueryResult waits =
            reused->query("select @@session.innodb_lock_wait_timeout = @@global.innodb_lock_wait_timeout"
                          " and @@session.lock_wait_timeout = @@global.lock_wait_timeout;")
                .store();
        EXPECT_EQ(std::string(waits[0][0].data()), "1") << "the session's lock waits changed";
        EXPECT_NO_THROW(reused->query("select count(*) from pm_products;").store())
            << "the session holds a table lock";
        DBCloseMySQLDatabase(&reused);
        PelmorReuseClosedConnections(false);
        account.reset();
    }
    EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
}

}  // namespace
