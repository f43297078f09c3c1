// The feature table VTRFeature: the product type and one flag per product
// feature, one row, read and written whole or one feature by id.
#pragma once

#include <cstdint>

#include "exports/morvelan_api.h"

#pragma pack(push, 1)
struct VTR_FEATURE_RECORD {
    int16_t shProductType;
    uint8_t bSpamProtection;
    uint8_t bIDSIPSProtection;
    uint8_t bFirewallProtection;
    uint8_t bPhishingProtection;
    uint8_t bBrowsingProtection;
    uint8_t bParentalControl;
    uint8_t bApplicationControl;
    uint8_t bDeviceControl;
    uint8_t bSMSNotification;
    uint8_t bBurnisher;
    uint8_t bPocketrum;
    uint8_t bVulnerabilityScan;
    uint8_t bFileActivityMonitor;
    uint8_t bDataLeakPrevention;
    uint8_t bAssetManagement;
    uint8_t bRoamingClient;
    uint8_t bPatchManagement;
};
#pragma pack(pop)

static_assert(sizeof(VTR_FEATURE_RECORD) == 19, "VTR_FEATURE_RECORD is packed");

MORVELAN_EXPORT uint8_t MORVELAN_STDCALL ReadZDVTRFeatures(VTR_FEATURE_RECORD* pFeatures,
                                                           uint32_t* pdwStatus);
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL WriteZDVTRFeatures(const VTR_FEATURE_RECORD* pFeatures,
                                                            uint32_t* pdwStatus);
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL ReadZDVTRFeatureByID(int32_t featureId, uint8_t* pbValue,
                                                              uint32_t* pdwStatus);
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL WriteZDVTRFeatureByID(int32_t featureId, int32_t value,
                                                               uint32_t* pdwStatus);
