// The steps that the local-settings calls share: entry and argument check,
// opening the local file, giving up on a failure and finishing. Each family
// passes its own texts and statuses; the records carry the family's function
// name and source unit and the line of the code that called the step. A call
// without a status word passes a null one, and then no step writes a status.
#pragma once

#include <cstddef>
#include <cstdint>

#include "database/cppsqlite3.h"
#include "database/logging.h"
#include "exports/morvelan_api.h"

// How a failure record holds the exception's message: formatted whole, or
// built first in a buffer of 4096 or 260 bytes, which cuts a longer text.
enum class FailureText : size_t { Whole = 0, Within4096 = 4096, Within260 = 260 };

// The status word of a call that has none.
constexpr uint32_t* kNoStatusWord = nullptr;

class LocalCall {
public:
    LocalCall(const char* function, const char* sourceUnit, uint32_t* pdwStatus)
        : function_(function), sourceUnit_(sourceUnit), pdwStatus_(pdwStatus) {}
    LocalCall(const LocalCall&) = delete;
    LocalCall& operator=(const LocalCall&) = delete;

    // Logs entryText; when the arguments are not valid, logs refusal at
    // level 1 and writes status 3. True when the call goes on.
    bool Enter(bool argumentsValid, const char* refusal, const char* entryText = "Entry.",
               uint32_t line = MV_CALLER_LINE);
    // Opens the local file; when it does not open, logs failureText at
    // level 1 and writes status 11.
    bool Open(const char* failureText, uint32_t line = MV_CALLER_LINE);

    // Closes, writes status and, for success, logs "Exit."; true for success.
    uint8_t Finish(uint32_t status, uint32_t line = MV_CALLER_LINE);
    // Logs text at level 1, then finishes with status.
    uint8_t Abandon(const char* text, uint32_t status, uint32_t line = MV_CALLER_LINE);
    // Logs the exception's message through format, rolls back the open
    // transaction, then finishes with status.
    uint8_t Fail(const CppSQLite3Exception& error, const char* format, FailureText form,
                 uint32_t status, uint32_t line = MV_CALLER_LINE);

    // The parts of Fail, for a family that does more between them.
    void LogFailure(const CppSQLite3Exception& error, const char* format, FailureText form,
                    uint32_t line = MV_CALLER_LINE);
    // Runs "ROLLBACK;" when inTransaction says that a transaction is open.
    void RollBack();

    const char* Function() const { return function_; }

    CppSQLite3DB db;
    // Set by the family once its transaction has begun.
    bool inTransaction = false;

private:
    void SetStatus(uint32_t status);

    const char* function_;
    const char* sourceUnit_;
    uint32_t* pdwStatus_;
};
