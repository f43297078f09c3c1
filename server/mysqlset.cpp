/*
 * Runs one of two database-access operations on the caller's settings record through a shared
 * helper that logs entry, failure and exit. Exceptions are caught in the entry points, which
 * report the same store error as a failed operation.
 */
#include "server/mysqlset.h"

#include "database/export_boundary.h"
#include "database/logging.h"
#include "platform/pelmor/pelmor.h"

namespace {

constexpr char kSourceUnit[] = ".\\mysqlset.cpp";

using PelmorSettingsOperation = uint8_t (*)(void*, uint32_t*);

// failureFormat must take exactly one %lu argument.
uint8_t PassSettings(const char* function, PelmorSettingsOperation operation,
                     const char* failureFormat, void* pSettings, uint32_t* pdwStatus) {
    MV_LOG(LOG_LEVEL_DETAIL, function, "Entry.");
    // The library's own error word goes into this local and from there only to the log; the caller
    // receives the general store error instead.
    uint32_t error = 0;
    if (!operation(pSettings, &error)) {
        // The cast matches %lu, which expects an unsigned long even where that is wider than 32
        // bits.
        MV_LOG(LOG_LEVEL_ERROR, function, failureFormat, static_cast<unsigned long>(error));
        *pdwStatus = MV_STATUS_STORE_ERROR;
        return false;
    }
    *pdwStatus = MV_STATUS_SUCCESS;
    MV_LOG(LOG_LEVEL_DETAIL, function, "Exit.");
    return true;
}

}  // namespace

uint8_t MORVELAN_STDCALL GetMySqlSettings(void* pSettings, uint32_t* pdwStatus) try {
    return PassSettings("GetMySqlSettings", DBGetMySqlSettings,
                        "DBGetMySqlSettings Failed, Error: %lu", pSettings, pdwStatus);
} catch (...) {
    return ExportFailed(__func__, kSourceUnit, pdwStatus, MV_STATUS_STORE_ERROR);
}

uint8_t MORVELAN_STDCALL SetMySqlSettings(void* pSettings, uint32_t* pdwStatus) try {
    return PassSettings("SetMySqlSettings", DBSetMySqlSettings,
                        "DBSetMySqlSettings Failed, Error: %lu", pSettings, pdwStatus);
} catch (...) {
    return ExportFailed(__func__, kSourceUnit, pdwStatus, MV_STATUS_STORE_ERROR);
}
