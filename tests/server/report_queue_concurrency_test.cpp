// Several threads adding, taking, re-adding and removing report-merging
// tasks at once. Every task carries a unique emergency id and report data
// derived from it, so that at the end each task added can be traced: still
// queued, or removed by exactly one taker.
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <mysql++/connection.h>

#include "platform/pelmor/pelmor_control.h"
#include "platform/quilmora/quilmora.h"
#include "server/report_queue.h"
#include "tests/support/server_fixture.h"

namespace {

constexpr int kAdders = 2;
constexpr int kTasksPerAdder = 150;
constexpr int kTakers = 4;
constexpr int kClientsPerTaker = 2;
// Bounds a taker's rounds in case the queue never drains.
constexpr int kMaxTakerRounds = 20000;
constexpr int kRemoveAttempts = 3;
// Adders pause after each burst, so that the takers empty the queue (and
// truncate it) again and again while tasks are being added.
constexpr int kBurst = 10;
constexpr auto kPause = std::chrono::milliseconds(30);
// Tasks of this client are queued in the last tenth of the run; no taker
// takes them, so they must all still be queued at the end.
constexpr char kUnownedClient[] = "unowned";
constexpr int kFirstUnowned = kTasksPerAdder * 9 / 10;

std::string ClientOf(int taker, int client) {
    return "taker" + std::to_string(taker) + "-client" + std::to_string(client);
}

uint8_t DataByte(int32_t emergencyId, uint32_t index) {
    return static_cast<uint8_t>(emergencyId * 31 + index * 7);
}

RPT_PROC_TASK MakeTask(const std::string& guid, int32_t emergencyId) {
    RPT_PROC_TASK task;
    std::memset(&task, 0, sizeof task);
    std::memcpy(task.client_guid, guid.c_str(), guid.size());
    task.emergency_id = emergencyId;
    for (uint32_t i = 0; i < kReportDataSize; ++i) task.rpt_data[i] = DataByte(emergencyId, i);
    return task;
}

bool DataIntact(const RPT_PROC_TASK& task) {
    for (uint32_t i = 0; i < kReportDataSize; ++i) {
        if (task.rpt_data[i] != DataByte(task.emergency_id, i)) return false;
    }
    return true;
}

RPT_CLIENT_ENTRY Busy(const std::string& guid) {
    RPT_CLIENT_ENTRY entry;
    std::memset(&entry, 0, sizeof entry);
    std::memcpy(entry.szClientGuid, guid.c_str(), guid.size());
    return entry;
}

// What one thread saw; checked by the test's own thread afterwards.
struct Outcome {
    std::vector<int32_t> added;
    std::vector<int32_t> notAdded;            // Add returned false
    std::map<int32_t, int> removed;           // emergency id -> removals
    std::map<int32_t, int> reAdded;           // emergency id -> successful re-adds
    std::vector<std::string> faults;          // a result that breaks the contract

    void Check(bool ok, uint32_t status, const char* function, bool notFoundAllowed) {
        if (ok && status != MV_STATUS_SUCCESS) {
            faults.push_back(std::string(function) + " true with status " + std::to_string(status));
        }
        const bool failureStatus = status == MV_STATUS_FAILED || status == MV_STATUS_STORE_ERROR ||
                                   (notFoundAllowed && status == MV_STATUS_NOT_FOUND);
        if (!ok && !failureStatus) {
            faults.push_back(std::string(function) + " false with status " + std::to_string(status));
        }
    }
};

void RunAdder(int adder, Outcome& outcome) {
    for (int i = 0; i < kTasksPerAdder; ++i) {
        const int32_t emergencyId = adder * 10000 + i;
        const int owner = i % (kTakers + 1);
        const bool unowned = owner == kTakers;
        if (i % kBurst == 0) std::this_thread::sleep_for(kPause);
        if (unowned && i < kFirstUnowned) continue;
        const std::string guid = unowned ? kUnownedClient : ClientOf(owner, i % kClientsPerTaker);
        const RPT_PROC_TASK task = MakeTask(guid, emergencyId);
        uint32_t status = 99;
        const bool ok = AddTaskToReportQueue(&task, &status);
        outcome.Check(ok, status, "AddTaskToReportQueue", false);
        (ok ? outcome.added : outcome.notAdded).push_back(emergencyId);
    }
}

class Taker {
public:
    Taker(int index, Outcome& outcome) : index_(index), outcome_(outcome) {
        for (int taker = 0; taker < kTakers; ++taker) {
            for (int client = 0; client < kClientsPerTaker; ++client) {
                if (taker != index) othersBusy_.push_back(Busy(ClientOf(taker, client)));
            }
        }
        othersBusy_.push_back(Busy(kUnownedClient));
    }

    // Takes while tasks are being added, then until two rounds in a row
    // (one by each getter) find nothing of its own.
    void Run(const std::atomic<bool>& adding) {
        int idleRounds = 0;
        for (int round = 0; round < kMaxTakerRounds && (adding || idleRounds < 2); ++round) {
            RPT_PROC_TASK task;
            if (Take(round, task)) {
                Finish(task);
                idleRounds = 0;
            } else {
                ++idleRounds;
            }
        }
    }

private:
    // Takes one task of its own clients, by either getter.
    bool Take(int round, RPT_PROC_TASK& task) {
        uint32_t status = 99;
        bool ok = false;
        std::string asked;
        if (round % 2 == 0) {
            ok = GetAvailabeRptProcTask(&othersBusy_, &task, &status);
            outcome_.Check(ok, status, "GetAvailabeRptProcTask", true);
        } else {
            asked = ClientOf(index_, round / 2 % kClientsPerTaker);
            ok = GetNextRptProcTaskForClient(asked.c_str(), &task, &status);
            outcome_.Check(ok, status, "GetNextRptProcTaskForClient", true);
        }
        if (!ok) return false;
        const std::string guid = task.client_guid;
        if (guid.rfind("taker" + std::to_string(index_) + "-", 0) != 0 ||
            (!asked.empty() && guid != asked)) {
            outcome_.faults.push_back("handed a task of " + guid);
            return false;
        }
        if (!DataIntact(task)) {
            outcome_.faults.push_back("report data of " + std::to_string(task.emergency_id));
        }
        if (task.retry_count != outcome_.reAdded[task.emergency_id]) {
            outcome_.faults.push_back("retry count of " + std::to_string(task.emergency_id));
        }
        return true;
    }

    // Re-adds every third task once, removes the others.
    void Finish(const RPT_PROC_TASK& task) {
        const uint32_t id = static_cast<uint32_t>(task.task_id);
        uint32_t status = 99;
        if (task.emergency_id % 3 == 0 && task.retry_count == 0) {
            const bool ok = ReAddTaskToReportQueue(&id, &status);
            outcome_.Check(ok, status, "ReAddTaskToReportQueue", false);
            if (ok) ++outcome_.reAdded[task.emergency_id];
            return;
        }
        for (int attempt = 0; attempt < kRemoveAttempts; ++attempt) {
            const bool ok = RemoveRptProcTask(&id, &status);
            outcome_.Check(ok, status, "RemoveRptProcTask", false);
            if (ok) {
                ++outcome_.removed[task.emergency_id];
                return;
            }
        }
    }

    int index_;
    Outcome& outcome_;
    std::vector<RPT_CLIENT_ENTRY> othersBusy_;
};

class ReportQueueConcurrencyTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        if (IsSkipped() || HasFailure()) return;
        Truncate({"rpt_merging_task"});
    }

    // emergency id -> retry counts of its queued rows
    std::map<int32_t, std::vector<int>> Queued() {
        std::map<int32_t, std::vector<int>> queued;
        for (const auto& row : Rows("select emergency_id, retry_count from rpt_merging_task;")) {
            queued[std::stoi(row[0])].push_back(std::stoi(row[1]));
        }
        return queued;
    }
};

TEST_F(ReportQueueConcurrencyTest, EveryTaskIsQueuedOrRemovedByExactlyOneTaker) {
    std::vector<Outcome> outcomes(kAdders + kTakers);
    std::atomic<bool> adding{true};
    std::vector<std::thread> adders;
    std::vector<std::thread> takers;
    for (int adder = 0; adder < kAdders; ++adder) {
        adders.emplace_back(RunAdder, adder, std::ref(outcomes[adder]));
    }
    for (int taker = 0; taker < kTakers; ++taker) {
        takers.emplace_back(
            [taker, &outcomes, &adding] { Taker(taker, outcomes[kAdders + taker]).Run(adding); });
    }
    for (std::thread& thread : adders) thread.join();
    adding = false;
    for (std::thread& thread : takers) thread.join();

    std::set<int32_t> added;
    std::set<int32_t> notAdded;
    std::map<int32_t, int> removed;
    std::map<int32_t, int> reAdded;
    for (const Outcome& outcome : outcomes) {
        for (const std::string& fault : outcome.faults) ADD_FAILURE() << fault;
        added.insert(outcome.added.begin(), outcome.added.end());
        notAdded.insert(outcome.notAdded.begin(), outcome.notAdded.end());
        for (const auto& [id, count] : outcome.removed) removed[id] += count;
        for (const auto& [id, count] : outcome.reAdded) reAdded[id] += count;
    }
    const std::map<int32_t, std::vector<int>> queued = Queued();
    for (const auto& [id, rows] : queued) {
        EXPECT_TRUE(added.count(id)) << "queued task " << id << " was never added successfully";
    }
    int stillQueued = 0;
    for (int32_t id : added) {
        auto found = queued.find(id);
        const int rows = found == queued.end() ? 0 : static_cast<int>(found->second.size());
        const int removals = removed.count(id) ? removed[id] : 0;
        EXPECT_EQ(rows + removals, 1) << "task " << id << ": " << rows << " queued, " << removals
                                      << " removed";
        if (rows == 1) {
            EXPECT_EQ(found->second[0], reAdded[id]) << "retry count of task " << id;
            ++stillQueued;
        }
    }
    for (int32_t id : notAdded) {
        EXPECT_FALSE(queued.count(id) || removed.count(id)) << "task " << id << " failed to add";
    }
    EXPECT_GT(removed.size(), 0u);
    EXPECT_GT(stillQueued, 0);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_INFO, "RemoveRptProcTask",
                              "Data not present so turncating for reseting auto increment value.."))
        << "the queue never ran empty";
    EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
}

}  // namespace
