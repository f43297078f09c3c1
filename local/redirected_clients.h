// Running count of redirected clients, one row of RedirctnAccounting.
#pragma once

#include <cstdint>

#include "exports/morvelan_api.h"

MORVELAN_EXPORT uint8_t MORVELAN_STDCALL GetRedirectedClientsCount(uint32_t* pdwCount,
                                                                   uint32_t* pdwStatus);
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL UpdateRedirectedClientsCount(const uint32_t* pdwAdd,
                                                                      uint32_t* pdwStatus);
