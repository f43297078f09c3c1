// Server-database connection settings record of DBGetMySqlSettings and
// DBSetMySqlSettings. Texts are NUL-terminated within their arrays.
#pragma once

#include <cstdint>

#pragma pack(push, 1)
struct PELMOR_MYSQL_SETTINGS {
    char host[256];
    uint32_t port;
    char socket[256];     // used instead of host and port when not empty
    char user[128];
    char password[128];   // only read by DBSetMySqlSettings; DBGetMySqlSettings leaves it empty
    char database[128];
    uint8_t keepPassword; // Get: 1 when a password is held; Set: 1 keeps that password
};
#pragma pack(pop)
static_assert(sizeof(PELMOR_MYSQL_SETTINGS) == 901, "packed connection-settings record");
