/*
 * Routes reads, writes and releases of admin settings by type, sending one type to the local
 * event-notification functions and the others to the database-access library. Each entry point
 * first creates a ServerCall, whose Refuse answers bad arguments, then makes a single routed call
 * and logs how it ended. The status pointer travels down to the routed function, so these
 * functions do not write a status of their own after it fails. Exceptions end in the handler of
 * each entry point, which hands ExportFailed the status pointer and MV_STATUS_FAILED.
 */
#include "server/admin_settings.h"

#include <cstring>

#include "database/export_boundary.h"
#include "database/logging.h"
#include "local/evntfacc.h"
#include "platform/pelmor/pelmor.h"
#include "server/server_call.h"

namespace {

constexpr char kSourceUnit[] = ".\\morvelan.cpp";
constexpr char kGetName[] = "GetTQAdminSetting";
constexpr char kSetName[] = "SetTQAdminSetting";
constexpr char kFreeName[] = "FreeTQAdminSetting";

// Setting type and fourth argument whose null data pass on to pelmor.
constexpr int32_t kNullDataSettingType = 6;
constexpr int32_t kNullDataFourth = 2;

// The filter checks of a type-17 read; true when the filter may be used.
bool CheckFilter(const EVT_NOTIF_ACCOUNT_FILTER* pcFilter, const ServerCall& call) {
    // This must come first, as the checks below read through the pointer.
    if (pcFilter == nullptr) return call.Refuse("Invalid input to function (NULL == pcFilter).");
    char16_t firstUnit = 0;  // the member may sit at an odd address
    // The first unit alone decides whether the name is empty, so the rest is not copied.
    std::memcpy(&firstUnit, pcFilter->wszMachineName, sizeof firstUnit);
    if (firstUnit == u'\0') {
        return call.Refuse("Invalid input to function(wszMachineName is empty).");
    }
    const uint16_t eventId = pcFilter->wEventID;
    // Which further fields are required depends on the event: 5, 6 and 23 need a virus name, and 9
    // needs both addresses, so an event 9 filter with an IP but an empty MAC address is refused.
    // Other events need only the machine name.
    if ((eventId == 5 || eventId == 6 || eventId == 23) && pcFilter->szVirusName[0] == '\0') {
        return call.Refuse("Invalid input to function(szVirusName is empty).");
    }
    if (eventId == 9 && (pcFilter->szIPAddress[0] == '\0' || pcFilter->szMACAddress[0] == '\0')) {
        return call.Refuse("Invalid input to function(IP or MAC address is empty).");
    }
    return true;
}

uint8_t GetAccountInfo(uintptr_t second, void** ppOut, const ServerCall& call,
                       uint32_t* pdwStatus) {
    const auto* filter = reinterpret_cast<const EVT_NOTIF_ACCOUNT_FILTER*>(second);
    if (!CheckFilter(filter, call)) return false;
    // The record arrives in a local pointer first, so the caller's pointer is written only after
    // the read succeeded.
    EVT_NOTIF_ACCOUNT_INFO* record = nullptr;
    if (!GetEvtNotifAccountInfo(&record, filter, pdwStatus)) {
        MV_LOG(LOG_LEVEL_ERROR, kGetName, "GetEvtNotifAccountInfo() failed");
        return false;
    }
    *ppOut = record;
    return true;
}

// Common last step of the three entry points; its result is what they return.
uint8_t Succeed(const char* function) {
    MV_LOG(LOG_LEVEL_INFO, function, "Success.");
    return true;
}

}  // namespace

uint8_t MORVELAN_STDCALL GetTQAdminSetting(int32_t settingType, uintptr_t second, uintptr_t third,
                                           void** ppOut, uint32_t* pdwStatus) try {
    // Comes before the argument checks because they refuse through this object.
    const ServerCall call = ServerCall::Enter(kGetName, pdwStatus);
    if (ppOut == nullptr) return call.Refuse();
    if (settingType == kEvtNotifAccountSettingType) {
        // The integer argument is taken as the address of a filter on this route only; the other
        // route passes it on uninterpreted.
        if (!GetAccountInfo(second, ppOut, call, pdwStatus)) return false;
    } else if (!DBGetTQAdminSetting(settingType, second, third, ppOut, pdwStatus)) {
        MV_LOG(LOG_LEVEL_ERROR, kGetName, "DBGetTQAdminSetting() failed.");
        return false;
    }
    return Succeed(kGetName);
} catch (...) {
    return ExportFailed(__func__, kSourceUnit, pdwStatus, MV_STATUS_FAILED);
}

uint8_t MORVELAN_STDCALL SetTQAdminSetting(int32_t settingType, uintptr_t second, void* pData,
                                           int32_t fourth, uint32_t* pdwStatus) try {
    const ServerCall call = ServerCall::Enter(kSetName, pdwStatus);
    // Either exception is enough to let null data through: type 6 with any fourth argument, or
    // fourth argument 2 with any type. Type 3 with fourth argument 0 is refused. The test precedes
    // the routing, so it covers both routes.
    if (pData == nullptr && settingType != kNullDataSettingType && fourth != kNullDataFourth) {
        return call.Refuse();
    }
    if (settingType == kEvtNotifAccountSettingType) {
        if (!SetEvtNotifAccountInfo(static_cast<const EVT_NOTIF_ACCOUNT_INFO*>(pData), pdwStatus)) {
            MV_LOG(LOG_LEVEL_ERROR, kSetName, "SetEvtNotifAccountInfo() failed.");
            return false;
        }
    } else if (!DBSetTQAdminSetting(settingType, second, pData, fourth, pdwStatus)) {
        MV_LOG(LOG_LEVEL_ERROR, kSetName, "DBSetTQAdminSetting() failed.");
        return false;
    }
    return Succeed(kSetName);
} catch (...) {
    return ExportFailed(__func__, kSourceUnit, pdwStatus, MV_STATUS_FAILED);
}

uint8_t MORVELAN_STDCALL FreeTQAdminSetting(int32_t settingType, uintptr_t second, void* pData,
                                            uint32_t* pdwStatus) try {
    const ServerCall call = ServerCall::Enter(kFreeName, pdwStatus);
    // Releasing null is refused rather than ignored, on both routes.
    if (pData == nullptr) return call.Refuse();
    // The type picks which side releases the memory, so it must be the type the setting was read
    // with. Another type could hand a locally made record to the library, or the reverse.
    if (settingType == kEvtNotifAccountSettingType) {
        if (!FreeEvtNotifAccountInfo(static_cast<EVT_NOTIF_ACCOUNT_INFO*>(pData), pdwStatus)) {
            MV_LOG(LOG_LEVEL_ERROR, kFreeName, "FreeEvtNotifAccountInfo() failed.");
            return false;
        }
    } else if (!DBFreeTQAdminSetting(settingType, second, pData, pdwStatus)) {
        MV_LOG(LOG_LEVEL_ERROR, kFreeName, "DBFreeTQAdminSetting() failed.");
        return false;
    }
    return Succeed(kFreeName);
} catch (...) {
    return ExportFailed(__func__, kSourceUnit, pdwStatus, MV_STATUS_FAILED);
}
