// Web-console user export and import and the security key, kept by the
// database-access library: the arguments pass to it unchanged, with the
// caller's error word.
#pragma once

#include <cstdint>

#include "exports/morvelan_api.h"

// False with *pdwError 1 for null data or a count of 0; false without
// writing anything for a null pdwError.
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL ExportWebConUser(void* pData, uint32_t count,
                                                          uint32_t* pdwError);
// False with *pdwError 1 for null data; false without writing anything for
// a null pdwError.
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL ImportWebConUser(void* pData, uint32_t* pdwError);

MORVELAN_EXPORT uint8_t MORVELAN_STDCALL SetVTRSecurityKey(uintptr_t first, uintptr_t second,
                                                           uint32_t* pdwError);
// A key record handed out here is released only by FreeVtrSecurityKey.
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL GetVTRSecurityKey(uintptr_t first, uintptr_t second,
                                                           uint32_t* pdwError);
MORVELAN_EXPORT void MORVELAN_STDCALL FreeVtrSecurityKey(uintptr_t keyRecord);
