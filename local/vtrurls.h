// URLs kept by number in the table VTRUrls of the local settings file.
#pragma once

#include <cstdint>

#include "exports/morvelan_api.h"

// Copies the URL of urlId and its NUL into pszUrl (cchUrl bytes); false when
// there is none or it does not fit.
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL GetVTRUrl(int32_t urlId, char* pszUrl, uint32_t cchUrl);
// Stores pszUrl as the URL of urlId, replacing an older one.
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL SetVTRUrl(int32_t urlId, const char* pszUrl);
