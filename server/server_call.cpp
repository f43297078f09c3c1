#include "server/server_call.h"

#include <mysql++/exceptions.h>

#include "database/logging.h"

namespace {

constexpr char kSourceUnit[] = ".\\morvelan.cpp";

}  // namespace

ServerCall ServerCall::Enter(const char* function, uint32_t* pdwStatus) {
    MV_LOG(LOG_LEVEL_INFO, function, "Called...");
    *pdwStatus = MV_STATUS_FAILED;
    return ServerCall(function, pdwStatus);
}

uint8_t ServerCall::Refuse(const char* text) const { return Fail(MV_STATUS_INVALID_INPUT, text); }

uint8_t ServerCall::Fail(uint32_t status, const char* text) const {
    MV_LOG(LOG_LEVEL_ERROR, function_, "%s", text);
    return Fail(status);
}

uint8_t ServerCall::Fail(uint32_t status) const {
    *pdwStatus_ = status;
    return false;
}

uint8_t ServerCall::StatementFailed(const mysqlpp::Exception& error, uint32_t status) const {
    MV_LOG(LOG_LEVEL_ERROR, function_, "MySQL Exception: %s", error.what());
    return Fail(status);
}

uint8_t ServerCall::StatementFailed(const mysqlpp::Exception& error, const char* queryFormat,
                                    const char* query, uint32_t status) const {
    StatementFailed(error, status);
    // A statement whose text could not be built logs as the empty text.
    MV_LOG(LOG_LEVEL_ERROR, function_, queryFormat, query != nullptr ? query : "");
    return false;
}

uint8_t ServerCall::Succeeded(QuilmoraLevel level, const char* text) const {
    *pdwStatus_ = MV_STATUS_SUCCESS;
    MV_LOG(level, function_, "%s", text);
    return true;
}
