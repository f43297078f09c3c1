// The patch-management server versions that count as compatible, kept in
// the table pms_compatible of the local settings file in list order.
#pragma once

#include <cstdint>
#include <vector>

#include "exports/morvelan_api.h"

#pragma pack(push, 1)
struct PMS_VERSION {
    uint8_t major_version;
    uint8_t minor_version;
};
#pragma pack(pop)
static_assert(sizeof(PMS_VERSION) == 2, "PMS_VERSION is a packed pair");

using PMS_VERSION_LIST = std::vector<PMS_VERSION>;

// On success *ppPMSVerList holds a new list, released by FreePMSVersionList.
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL GetPMSVersionList(PMS_VERSION_LIST** ppPMSVerList,
                                                           uint32_t* pdwStatus);
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL SetPMSVersionList(const PMS_VERSION_LIST* pcPMSVerList,
                                                           uint32_t* pdwStatus);
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL FreePMSVersionList(PMS_VERSION_LIST* pPMSVerList);
