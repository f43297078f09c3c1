#include "server/server_call.h"

#include <mysql++/exceptions.h>

namespace {

constexpr char kSourceUnit[] = ".\\morvelan.cpp";

}  // namespace

ServerCall ServerCall::Enter(const char* function, uint32_t* pdwStatus, uint32_t line) {
    MV_LOG_AT(line, LOG_LEVEL_INFO, function, "Called...");
    *pdwStatus = MV_STATUS_FAILED;
    return ServerCall(function, pdwStatus);
}

uint8_t ServerCall::Refuse(const char* text, uint32_t line) const {
    return Fail(MV_STATUS_INVALID_INPUT, text, line);
}

uint8_t ServerCall::Fail(uint32_t status, const char* text, uint32_t line) const {
    MV_LOG_AT(line, LOG_LEVEL_ERROR, function_, "%s", text);
    return Fail(status);
}

uint8_t ServerCall::Fail(uint32_t status) const {
    *pdwStatus_ = status;
    return false;
}

uint8_t ServerCall::StatementFailed(const mysqlpp::Exception& error, uint32_t status,
                                    uint32_t line) const {
    MV_LOG_AT(line, LOG_LEVEL_ERROR, function_, "MySQL Exception: %s", error.what());
    return Fail(status);
}

uint8_t ServerCall::StatementFailed(const mysqlpp::Exception& error, const char* queryFormat,
                                    const char* query, uint32_t status, uint32_t line) const {
    StatementFailed(error, status, line);
    // A statement whose text could not be built logs as the empty text.
    MV_LOG_AT(line, LOG_LEVEL_ERROR, function_, queryFormat, query != nullptr ? query : "");
    return false;
}

uint8_t ServerCall::Succeeded(QuilmoraLevel level, const char* text, uint32_t line) const {
    *pdwStatus_ = MV_STATUS_SUCCESS;
    MV_LOG_AT(line, level, function_, "%s", text);
    return true;
}
