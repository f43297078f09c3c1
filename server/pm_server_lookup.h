// Patch-management servers read back from the server database: one server
// by GUID, every server, a server with its schedule, and the server list
// that the database-access library keeps itself.
#pragma once

#include <cstdint>
#include <string>

#include "exports/morvelan_api.h"
#include "server/pm_server_records.h"
#include "server/transactions.h"

MORVELAN_EXPORT uint8_t MORVELAN_STDCALL GetPMServerInfo(
    std::string serverGuid, ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS* settings, uint32_t* pdwStatus,
    TRANSACTION_HANDLE hTransaction);
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL GetPMServerInfoEx(
    const std::string* serverGuid, ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS** settings,
    uint32_t* pdwStatus);
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL FreePMServerInfoEx(
    ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS* pAdmnPMSett);
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL GetAllPMServerSettings(P_ADMN_PMS_SETTINGS_LIST* list,
                                                                uint32_t* pdwStatus);
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL FreeAllPMServerSettings(
    P_ADMN_PMS_SETTINGS_LIST pAdmnPMSSettingst);
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL GetAdmnPatchMgmtSettings(
    std::string serverGuid, ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS* settings,
    ADMN_PMS_SCHEDULE_SETTINGS* schedule, uint32_t* pdwStatus);
// serverList has the database-access library's layout; it is handed on.
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL GetAdmnPatchMgmtServers(void* serverList,
                                                                 uint32_t* pdwStatus);

// Internal: the pm_schd_patch_sync_info row of one server.
uint8_t GetSchdSettingsForPMServer(ADMN_PMS_SCHEDULE_SETTINGS* schedule, uint32_t* pdwStatus,
                                   std::string serverGuid);
