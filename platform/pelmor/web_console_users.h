// Web-console user records of DBExportWebConUser and DBImportWebConUser.
// Texts are NUL-terminated within their arrays.
#pragma once

#include <cstdint>

#pragma pack(push, 1)
struct PELMOR_WEBCON_USER {
    char userName[64];  // not empty
    char fullName[128];
    uint32_t role;
};

// Filled by DBImportWebConUser: count is the number of users held; they are
// copied into users when count is not above capacity.
struct PELMOR_WEBCON_IMPORT {
    uint32_t capacity;
    uint32_t count;
    PELMOR_WEBCON_USER* users;
};
#pragma pack(pop)
static_assert(sizeof(PELMOR_WEBCON_USER) == 196, "packed web-console user record");
static_assert(sizeof(PELMOR_WEBCON_IMPORT) == 8 + sizeof(void*), "packed import record");
