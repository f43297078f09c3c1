// A table of export calls run with each of their allocations failing in
// turn: no exception may leave an export, and a call that fails says so
// with its status and a log line.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "platform/quilmora/quilmora.h"
#include "tests/allocation/allocation_failures.h"
#include "tests/support/bad_calls.h"
#include "tests/support/log_capture.h"

struct FailingCall {
    const char* name;
    // The statuses a failed call may report; kNoStatus alone when the
    // export has no status word.
    std::vector<uint32_t> failureStatuses;
    std::function<bool(uint32_t* status)> call;
    // Run before and after every attempt, with nothing armed: arranging the
    // stores, releasing what a call handed out.
    std::function<void()> arrange = [] {};
    std::function<void(bool succeeded)> release = [](bool) {};
};

namespace failing_allocations {

constexpr uint32_t kUnwritten = 0xA5A5A5A5u;

inline bool HasErrorRecord(LogCapture& logs) {
    for (const QuilmoraRecord& record : logs.Records()) {
        if (record.level == LOG_LEVEL_ERROR) return true;
    }
    return false;
}

struct Outcome {
    bool happened;  // the armed allocation failed; false: the call ran to its end
    bool succeeded;
    uint64_t allocations;
};

// One attempt with the nth allocation failing (0: none).
inline Outcome Attempt(const FailingCall& entry, uint64_t nth, LogCapture& logs, int& escapes) {
    entry.arrange();
    logs.Clear();
    uint32_t status = kUnwritten;
    bool succeeded = false;
    bool happened = false;
    uint64_t allocations = 0;
    std::string escaped;
    {
        AllocationFailure failure(nth != 0 ? nth : UINT64_MAX);
        try {
            succeeded = entry.call(&status);
        } catch (const std::exception& error) {
            escaped = error.what();
        } catch (...) {
            escaped = "an exception of unknown type";
        }
        happened = failure.Happened();
        allocations = failure.Seen();
    }
    if (!escaped.empty()) {
        if (++escapes == 1) {
            ADD_FAILURE() << entry.name << ": " << escaped << " left the export with allocation "
                          << nth << " failing";
        }
    } else if (!succeeded) {
        const bool hasStatus = entry.failureStatuses.front() != kNoStatus;
        const auto& allowed = entry.failureStatuses;
        EXPECT_TRUE(!hasStatus || std::find(allowed.begin(), allowed.end(), status) !=
                                      allowed.end())
            << entry.name << " failed with status " << status << " with allocation " << nth
            << " failing";
        EXPECT_TRUE(HasErrorRecord(logs))
            << entry.name << " failed without an error record with allocation " << nth
            << " failing";
    }
    entry.release(succeeded);
    return {happened, succeeded, allocations};
}

}  // namespace failing_allocations

// Runs every call with its 1st, 2nd, ... allocation failing (every
// stride-th, so that no call takes more than maxAttempts attempts) until a
// run that none failed. Returns the names of the calls that let an
// exception out.
inline std::vector<std::string> RunWithFailingAllocations(const std::vector<FailingCall>& calls,
                                                          LogCapture& logs,
                                                          uint64_t maxAttempts) {
    std::vector<std::string> leaking;
    for (const FailingCall& entry : calls) {
        int escapes = 0;
        const failing_allocations::Outcome plain =
            failing_allocations::Attempt(entry, 0, logs, escapes);
        EXPECT_TRUE(plain.succeeded) << entry.name << " fails with every allocation served";
        const uint64_t stride = std::max<uint64_t>(1, plain.allocations / maxAttempts);
        for (uint64_t nth = 1; failing_allocations::Attempt(entry, nth, logs, escapes).happened;
             nth += stride) {
        }
        if (escapes > 0) leaking.push_back(entry.name);
    }
    return leaking;
}
