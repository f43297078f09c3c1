// Build information (VtrBuildInfo), miscellaneous information (VtrMiscInfo)
// and generic data by id (GenericData) in the local settings file.
#pragma once

#include <cstdint>
#include <string>

#include "exports/morvelan_api.h"

constexpr int kProductGuidBytes = 520;
constexpr int kMiscInfoBytes = 284;

#pragma pack(push, 1)
struct VTR_BUILD_INFO {
    std::string BuildNumber;
    uint8_t ProductGUID[kProductGuidBytes];
};

// Stored and returned byte for byte; the library gives the bytes no structure.
struct VTR_MISC_INFO {
    uint8_t Data[kMiscInfoBytes];
};
#pragma pack(pop)

static_assert(sizeof(VTR_BUILD_INFO) == sizeof(std::string) + kProductGuidBytes,
              "VTR_BUILD_INFO is packed");
static_assert(sizeof(VTR_MISC_INFO) == kMiscInfoBytes, "VTR_MISC_INFO is 284 bytes");

MORVELAN_EXPORT uint8_t MORVELAN_STDCALL GetVTRBuildNumber(std::string* pBuildNumber,
                                                           uint32_t* pdwStatus);
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL GetVtrMiscInfo(VTR_MISC_INFO* pMiscInfo,
                                                        uint32_t* pdwStatus);
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL SetVtrMiscInfo(const VTR_MISC_INFO* pMiscInfo,
                                                        uint32_t* pdwStatus);
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL GetGenericData(uint32_t dwDataId, void* pBuf,
                                                        uint32_t cbBuf, uint32_t* pdwStatus);
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL SetGenericData(uint32_t dwDataId, const void* pData,
                                                        uint32_t cbData, uint32_t* pdwStatus);
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL GetVtrBuildInfo(VTR_BUILD_INFO* pBuildInfo,
                                                         uint32_t* pdwStatus);
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL SetVtrBuildInfo(const VTR_BUILD_INFO* pBuildInfo,
                                                         uint32_t* pdwStatus);
