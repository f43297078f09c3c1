// Security-key record of DBSetVTRSecurityKey, DBGetVtrSecurityKey and
// DBFreeVtrSecurityKey. The first argument of Set and Get is the key's
// number; the second is the address of the record to store (Set) or of the
// pointer that receives a new record (Get), which only
// DBFreeVtrSecurityKey releases.
#pragma once

#include <cstdint>

constexpr uint32_t kPelmorSecurityKeyCapacity = 256;

#pragma pack(push, 1)
struct PELMOR_VTR_SECURITY_KEY {
    uint32_t length;  // bytes of key in use, at most kPelmorSecurityKeyCapacity
    uint8_t key[kPelmorSecurityKeyCapacity];
};
#pragma pack(pop)
static_assert(sizeof(PELMOR_VTR_SECURITY_KEY) == 260, "packed security-key record");
