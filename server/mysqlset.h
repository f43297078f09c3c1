// Server-database connection settings, kept by the database-access
// library: the record passes to it unchanged and the result comes back as
// a status word (0 success, 11 the library failed).
#pragma once

#include <cstdint>

#include "exports/morvelan_api.h"

MORVELAN_EXPORT uint8_t MORVELAN_STDCALL GetMySqlSettings(void* pSettings, uint32_t* pdwStatus);
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL SetMySqlSettings(void* pSettings, uint32_t* pdwStatus);
