// The boundary of every exported function: no exception leaves it. Each
// export's body is a function try block whose handler reports what reached
// it through ExportFailed:
//
//     uint8_t MORVELAN_STDCALL GetThing(Thing* pThing, uint32_t* pdwStatus) try {
//         ...
//     } catch (...) {
//         return ExportFailed(__func__, kSourceUnit, pdwStatus, MV_STATUS_STORE_ERROR);
//     }
//
// The families catch their database layer's exceptions themselves, with
// their own texts; the boundary takes what is left, such as std::bad_alloc.
// Whatever it unwinds through closes itself: local connections roll back
// and close, server connections and statements close.
#pragma once

#include <cstdint>
#include <exception>

#include "database/cppsqlite3.h"
#include "database/logging.h"

namespace export_boundary {

// Logs the exception being handled at level 1, its text through "%s".
inline void LogHandledException(const char* function, const char* sourceUnit,
                                uint32_t line) noexcept {
    try {
        throw;
    } catch (const CppSQLite3Exception& error) {
        LogMessage(LOG_LEVEL_ERROR, kModuleName, function, sourceUnit, line,
                   "Unexpected exception: %s", MessageOf(error));
    } catch (const std::exception& error) {
        LogMessage(LOG_LEVEL_ERROR, kModuleName, function, sourceUnit, line,
                   "Unexpected exception: %s", error.what());
    } catch (...) {
        LogMessage(LOG_LEVEL_ERROR, kModuleName, function, sourceUnit, line, "%s",
                   "Unexpected exception of unknown type.");
    }
}

}  // namespace export_boundary

// Only inside a catch handler. Logs the exception, writes the family's
// failure status when the export has a status word (not null) and gives
// false. The record names the line of the handler.
inline uint8_t ExportFailed(const char* function, const char* sourceUnit, uint32_t* pdwStatus,
                            uint32_t status, uint32_t line = MV_CALLER_LINE) noexcept {
    export_boundary::LogHandledException(function, sourceUnit, line);
    if (pdwStatus != nullptr) *pdwStatus = status;
    return false;
}

// The same for an export without a status word.
inline uint8_t ExportFailed(const char* function, const char* sourceUnit,
                            uint32_t line = MV_CALLER_LINE) noexcept {
    return ExportFailed(function, sourceUnit, nullptr, 0, line);
}
