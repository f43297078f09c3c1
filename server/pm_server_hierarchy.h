// The hierarchy of patch-management servers and their status: the master of
// a server, a server's status with its time, and whether any is in alert.
#pragma once

#include <cstdint>
#include <string>

#include "exports/morvelan_api.h"

MORVELAN_EXPORT uint8_t MORVELAN_STDCALL GetMasterPMServer(std::string serverGuid,
                                                           std::string* masterGuid,
                                                           uint32_t* pdwStatus);
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL SetPMServerStatus(std::string serverGuid, uint8_t status,
                                                           int64_t statusTime,
                                                           uint32_t* pdwStatus);
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL GetPMServerAlert(uint8_t* alert, uint32_t* pdwStatus);
