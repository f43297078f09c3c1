// Database-access library interface: server connections and the record
// families that the library keeps itself. Every operation returns nonzero
// for success unless noted; error words are written by the library.
#pragma once

#include <cstdint>

namespace mysqlpp {
class Connection;
}

#define PELMOR_API extern "C" __attribute__((visibility("default")))

// Connections.
PELMOR_API uint8_t DBOpenMySQLDatabase(mysqlpp::Connection** connection);
// Disconnects, deletes and nulls *connection; a null one is accepted.
PELMOR_API void DBCloseMySQLDatabase(mysqlpp::Connection** connection);

// Admin settings of every type but 17.
PELMOR_API uint8_t DBGetTQAdminSetting(int32_t settingType, uintptr_t second, uintptr_t third,
                                       void** setting, uint32_t* error);
PELMOR_API uint8_t DBSetTQAdminSetting(int32_t settingType, uintptr_t second, void* data,
                                       int32_t fourth, uint32_t* error);
PELMOR_API uint8_t DBFreeTQAdminSetting(int32_t settingType, uintptr_t second, void* data,
                                        uint32_t* error);

// Web-console user export and import.
PELMOR_API uint8_t DBExportWebConUser(void* data, uint32_t count, uint32_t* error);
PELMOR_API uint8_t DBImportWebConUser(void* data, uint32_t* error);

// Server-database connection settings.
PELMOR_API uint8_t DBGetMySqlSettings(void* settings, uint32_t* error);
PELMOR_API uint8_t DBSetMySqlSettings(void* settings, uint32_t* error);

// Patch-management servers and the policies that name them.
PELMOR_API uint8_t DBGetAdmnPatchMgmtServers(void* serverList, uint32_t* error);
PELMOR_API uint8_t DBIsPMServerUsedInPolicy(const char* serverGuid, uint8_t* inUse,
                                            uint32_t* error);
PELMOR_API uint8_t DBUpdatePMSSettingsInPolicies(const char* serverGuid, uint32_t port,
                                                 uint32_t sslEnable, uintptr_t policyArgument,
                                                 uint32_t* error);
// The key with which the server encrypts patch-server proxy passwords, as a
// NUL-terminated text into key (keySize bytes). False when no key is set or
// it does not fit; nothing but an empty text is written then.
PELMOR_API uint8_t DBGetPMSProxyPasswordKey(char* key, uint32_t keySize, uint32_t* error);

// Security key.
PELMOR_API uint8_t DBSetVTRSecurityKey(uintptr_t first, uintptr_t second, uint32_t* error);
PELMOR_API uint8_t DBGetVtrSecurityKey(uintptr_t first, uintptr_t second, uint32_t* error);
PELMOR_API void DBFreeVtrSecurityKey(uintptr_t keyRecord);
