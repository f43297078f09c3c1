// Row copies shared by the patch-management server functions.
#pragma once

#include <cstdint>

#include "server/pm_server_records.h"

class IRecordSet;

// The decimal integer at the start of text (leading blanks and a sign
// allowed), saturated to the 64-bit range; 0 for a null text or no digits.
int64_t LeadingInt64(const char* text);

// Fills settings from the current row of a pm_server_info query that also
// yields proxy_password_decrpyted. Status 3 for a null record, 10 for a
// failed read or a stored proxy password that the key does not decrypt.
uint8_t CopyPMSettingsFromDB(ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS* settings, IRecordSet* rows,
                             uint32_t* pdwStatus);
