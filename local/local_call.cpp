#include "local/local_call.h"

#include <cstdio>

#include "database/comdbfun.h"
#include "local/sqlite_failures.h"

bool LocalCall::Enter(bool argumentsValid, const char* refusal, const char* entryText,
                      uint32_t line) {
    LogMessage(LOG_LEVEL_INFO, kModuleName, function_, sourceUnit_, line, "%s", entryText);
    if (argumentsValid) return true;
    LogMessage(LOG_LEVEL_ERROR, kModuleName, function_, sourceUnit_, line, "%s", refusal);
    SetStatus(MV_STATUS_INVALID_INPUT);
    return false;
}

bool LocalCall::Open(const char* failureText, uint32_t line) {
    if (OpenLocalDatabase(db)) return true;
    LogMessage(LOG_LEVEL_ERROR, kModuleName, function_, sourceUnit_, line, "%s", failureText);
    SetStatus(MV_STATUS_STORE_ERROR);
    return false;
}

uint8_t LocalCall::Finish(uint32_t status, uint32_t line) {
    CloseLocalDatabase(db);
    SetStatus(status);
    if (status != MV_STATUS_SUCCESS) return false;
    LogMessage(LOG_LEVEL_INFO, kModuleName, function_, sourceUnit_, line, "%s", "Exit.");
    return true;
}

uint8_t LocalCall::Abandon(const char* text, uint32_t status, uint32_t line) {
    LogMessage(LOG_LEVEL_ERROR, kModuleName, function_, sourceUnit_, line, "%s", text);
    return Finish(status, line);
}

uint8_t LocalCall::Fail(const CppSQLite3Exception& error, const char* format, FailureText form,
                        uint32_t status, uint32_t line) {
    LogFailure(error, format, form, line);
    RollBack();
    return Finish(status, line);
}

void LocalCall::LogFailure(const CppSQLite3Exception& error, const char* format,
                           FailureText form, uint32_t line) {
    if (form == FailureText::Whole) {
        LogMessage(LOG_LEVEL_ERROR, kModuleName, function_, sourceUnit_, line, format,
                   MessageOf(error));
        return;
    }
    char message[static_cast<size_t>(FailureText::Within4096)];
    std::snprintf(message, static_cast<size_t>(form), format, MessageOf(error));
    LogMessage(LOG_LEVEL_ERROR, kModuleName, function_, sourceUnit_, line, "%s", message);
}

void LocalCall::RollBack() {
    if (inTransaction) RollBackQuietly(db);
    inTransaction = false;
}

void LocalCall::SetStatus(uint32_t status) {
    if (pdwStatus_ != nullptr) *pdwStatus_ = status;
}
