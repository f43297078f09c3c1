// Registration of patch-management servers, checks before it, changes of a
// registered server's settings, schedule and filter anchor, and removal.
#pragma once

#include <cstdint>
#include <string>

#include "exports/morvelan_api.h"
#include "server/pm_server_records.h"
#include "server/transactions.h"

MORVELAN_EXPORT uint8_t MORVELAN_STDCALL AddAdmnPMServer(ADMN_PMS_SETTINGS_WITH_SCHEDULE* server,
                                                         uint32_t* pdwStatus);
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL AddPMSValidations(std::string serverGuid,
                                                           std::string serverName,
                                                           uint32_t* pdwStatus);
// policyArgument is handed to the database-access library unchanged.
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL UpdateAdmnPMSettings(
    std::string serverGuid, ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS* settings,
    ADMN_PMS_SCHEDULE_SETTINGS* schedule, uintptr_t policyArgument, uint32_t* pdwStatus,
    TRANSACTION_HANDLE hTransaction);
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL UpdatePMServerAnchor(const std::string* serverGuid,
                                                              const std::string* filterAnchor,
                                                              uint32_t* pdwStatus);
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL RemovePMServer(const std::string* serverGuid,
                                                        uint8_t* inUse, uint32_t* pdwStatus);
