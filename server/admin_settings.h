// Admin settings by setting type: type 17 (event-notification accounting)
// is kept in the local settings file, every other type by the
// database-access library, to which the arguments pass unchanged.
#pragma once

#include <cstdint>

#include "exports/morvelan_api.h"

constexpr int32_t kEvtNotifAccountSettingType = 17;

// Type 17: second = address of an EVT_NOTIF_ACCOUNT_FILTER, third unused,
// *ppOut receives a new EVT_NOTIF_ACCOUNT_INFO.
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL GetTQAdminSetting(int32_t settingType, uintptr_t second,
                                                           uintptr_t third, void** ppOut,
                                                           uint32_t* pdwStatus);
// Type 17: pData = the EVT_NOTIF_ACCOUNT_INFO to store.
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL SetTQAdminSetting(int32_t settingType, uintptr_t second,
                                                           void* pData, int32_t fourth,
                                                           uint32_t* pdwStatus);
// Releases a setting from GetTQAdminSetting of the same type.
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL FreeTQAdminSetting(int32_t settingType, uintptr_t second,
                                                            void* pData, uint32_t* pdwStatus);
