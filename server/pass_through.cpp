/*
 * Hands web-console user and security-key calls to the database-access library and logs how each
 * one ends. The two groups differ in their checks: the user functions test their pointers first
 * and may set the error word themselves, while the key functions go straight to the library
 * through one helper. Once the library has been called, the error word holds whatever it left
 * there. Exceptions stop at the entry points.
 */
#include "server/pass_through.h"

#include "database/export_boundary.h"
#include "database/logging.h"
#include "platform/pelmor/pelmor.h"

namespace {

constexpr char kSourceUnit[] = ".\\morvelan.cpp";
constexpr char kExportName[] = "ExportWebConUser";
constexpr char kImportName[] = "ImportWebConUser";
constexpr char kSetKeyName[] = "SetVTRSecurityKey";
constexpr char kGetKeyName[] = "GetVTRSecurityKey";
constexpr char kFreeKeyName[] = "FreeVtrSecurityKey";

constexpr uint32_t kNullParametersError = 1;

// The checks of the web-console functions; false when they refuse.
bool WebConArgumentsAccepted(const char* function, bool dataPresent, uint32_t* pdwError) {
    // Tested before the data, because refusing missing data writes through this pointer.
    if (pdwError == nullptr) {
        MV_LOG(LOG_LEVEL_ERROR, function, "NULL == pdwError.");
        return false;
    }
    // The caller works out what counts as present: export also requires a count other than 0,
    // import only a pointer.
    if (!dataPresent) {
        MV_LOG(LOG_LEVEL_ERROR, function, "NULL parameters received.");
        *pdwError = kNullParametersError;
        return false;
    }
    return true;
}

// Shared ending of the successful calls that return a value: logs the exit and supplies the true
// result.
uint8_t Exit(const char* function) {
    MV_LOG(LOG_LEVEL_INFO, function, "Exit.");
    return true;
}

using PelmorKeyOperation = uint8_t (*)(uintptr_t, uintptr_t, uint32_t*);

// The error word is a required argument: it is not tested for null.
uint8_t PassKey(const char* function, PelmorKeyOperation operation, const char* failureFormat,
                uintptr_t first, uintptr_t second, uint32_t* pdwError) {
    MV_LOG(LOG_LEVEL_INFO, function, "Called...");
    if (!operation(first, second, pdwError)) {
        // The error word is read back for the log after the operation failed, so the pointer must
        // be valid even for a caller that ignores the code.
        MV_LOG(LOG_LEVEL_ERROR, function, failureFormat, static_cast<unsigned long>(*pdwError));
        return false;
    }
    return Exit(function);
}

}  // namespace

uint8_t MORVELAN_STDCALL ExportWebConUser(void* pData, uint32_t count, uint32_t* pdwError) try {
    // Logged before the checks, so a refused call leaves an entry line as well.
    MV_LOG(LOG_LEVEL_INFO, kExportName, "Entry.");
    // Null data and a zero count are folded into one flag, so both give the same error word and
    // the same log line.
    if (!WebConArgumentsAccepted(kExportName, pData != nullptr && count != 0, pdwError)) {
        return false;
    }
    if (!DBExportWebConUser(pData, count, pdwError)) {
        MV_LOG(LOG_LEVEL_ERROR, kExportName, "DBExportWebConUser failed.");
        return false;
    }
    return Exit(kExportName);
} catch (...) {
    // ExportFailed is not given the error word here, so a caller should rely on the return value
    // and not on the word after an exception.
    return ExportFailed(__func__, kSourceUnit);
}

uint8_t MORVELAN_STDCALL ImportWebConUser(void* pData, uint32_t* pdwError) try {
    MV_LOG(LOG_LEVEL_INFO, kImportName, "Entry.");
    if (!WebConArgumentsAccepted(kImportName, pData != nullptr, pdwError)) return false;
    if (!DBImportWebConUser(pData, pdwError)) {
        MV_LOG(LOG_LEVEL_ERROR, kImportName, "DBImportWebConUser failed.");
        return false;
    }
    return Exit(kImportName);
} catch (...) {
    return ExportFailed(__func__, kSourceUnit);
}

uint8_t MORVELAN_STDCALL SetVTRSecurityKey(uintptr_t first, uintptr_t second,
                                           uint32_t* pdwError) try {
    // The failure format must match the single unsigned long that PassKey supplies.
    return PassKey(kSetKeyName, DBSetVTRSecurityKey, "DBSetVTRSecurityKey is failed, Error: %lu",
                   first, second, pdwError);
} catch (...) {
    return ExportFailed(__func__, kSourceUnit);
}

uint8_t MORVELAN_STDCALL GetVTRSecurityKey(uintptr_t first, uintptr_t second,
                                           uint32_t* pdwError) try {
    return PassKey(kGetKeyName, DBGetVtrSecurityKey, "DBGetVtrSecurityKey failed(Err -> %lu).",
                   first, second, pdwError);
} catch (...) {
    return ExportFailed(__func__, kSourceUnit);
}

void MORVELAN_STDCALL FreeVtrSecurityKey(uintptr_t keyRecord) try {
    MV_LOG(LOG_LEVEL_INFO, kFreeKeyName, "Called...");
    // There is no result to test, and the key record is passed on without a check for 0.
    DBFreeVtrSecurityKey(keyRecord);
    MV_LOG(LOG_LEVEL_INFO, kFreeKeyName, "Exit.");
} catch (...) {
    // The function returns nothing, so the result of ExportFailed is dropped and the caller does
    // not learn of the exception.
    ExportFailed(__func__, kSourceUnit);
}
