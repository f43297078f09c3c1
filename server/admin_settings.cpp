#include "server/admin_settings.h"

#include "database/logging.h"
#include "platform/pelmor/pelmor.h"

namespace {

constexpr char kSourceUnit[] = ".\\morvelan.cpp";
constexpr char kGetName[] = "GetTQAdminSetting";
constexpr char kSetName[] = "SetTQAdminSetting";
constexpr char kFreeName[] = "FreeTQAdminSetting";

// Setting type and fourth argument whose null data pass on to pelmor.
constexpr int32_t kNullDataSettingType = 6;
constexpr int32_t kNullDataFourth = 2;

uint8_t Refuse(const char* function, const char* text, uint32_t* pdwStatus) {
    MV_LOG(LOG_LEVEL_ERROR, function, "%s", text);
    *pdwStatus = MV_STATUS_INVALID_INPUT;
    return false;
}

uint8_t Succeed(const char* function) {
    MV_LOG(LOG_LEVEL_INFO, function, "Success.");
    return true;
}

}  // namespace

uint8_t MORVELAN_STDCALL GetTQAdminSetting(int32_t settingType, uintptr_t second, uintptr_t third,
                                           void** ppOut, uint32_t* pdwStatus) {
    MV_LOG(LOG_LEVEL_INFO, kGetName, "Called...");
    *pdwStatus = MV_STATUS_FAILED;
    if (ppOut == nullptr) return Refuse(kGetName, "Invalid input to function.", pdwStatus);
    if (!DBGetTQAdminSetting(settingType, second, third, ppOut, pdwStatus)) {
        MV_LOG(LOG_LEVEL_ERROR, kGetName, "DBGetTQAdminSetting() failed.");
        return false;
    }
    return Succeed(kGetName);
}

uint8_t MORVELAN_STDCALL SetTQAdminSetting(int32_t settingType, uintptr_t second, void* pData,
                                           int32_t fourth, uint32_t* pdwStatus) {
    MV_LOG(LOG_LEVEL_INFO, kSetName, "Called...");
    *pdwStatus = MV_STATUS_FAILED;
    if (pData == nullptr && settingType != kNullDataSettingType && fourth != kNullDataFourth) {
        return Refuse(kSetName, "Invalid input to function.", pdwStatus);
    }
    if (!DBSetTQAdminSetting(settingType, second, pData, fourth, pdwStatus)) {
        MV_LOG(LOG_LEVEL_ERROR, kSetName, "DBSetTQAdminSetting() failed.");
        return false;
    }
    return Succeed(kSetName);
}

uint8_t MORVELAN_STDCALL FreeTQAdminSetting(int32_t settingType, uintptr_t second, void* pData,
                                            uint32_t* pdwStatus) {
    MV_LOG(LOG_LEVEL_INFO, kFreeName, "Called...");
    *pdwStatus = MV_STATUS_FAILED;
    if (pData == nullptr) return Refuse(kFreeName, "Invalid input to function.", pdwStatus);
    if (!DBFreeTQAdminSetting(settingType, second, pData, pdwStatus)) {
        MV_LOG(LOG_LEVEL_ERROR, kFreeName, "DBFreeTQAdminSetting() failed.");
        return false;
    }
    return Succeed(kFreeName);
}
