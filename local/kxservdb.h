// Typed settings store: integer, text and byte values by id in KXSettings
// (setting id 1) and JWSettings (setting id 2), on a connection that the
// caller holds as a SETTINGS_DB_HANDLE from OpenDatabase to CloseDatabase.
#pragma once

#include <cstdint>
#include <string>

#include "exports/morvelan_api.h"

class CppSQLite3DB;
class CppSQLite3Table;

// Opaque to callers: the address of the store's heap connection.
typedef void* SETTINGS_DB_HANDLE;

MORVELAN_EXPORT uint8_t MORVELAN_STDCALL OpenDatabase(SETTINGS_DB_HANDLE* ppvDbConn);
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL SetDataByType(SETTINGS_DB_HANDLE pvDbConn,
                                                       uint32_t settingId, int32_t id,
                                                       uint32_t dataType, int32_t dataSize,
                                                       const void* pData);
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL GetDataByType(SETTINGS_DB_HANDLE pvDbConn,
                                                       uint32_t settingId, int32_t id,
                                                       uint32_t dataType, int32_t bufSize,
                                                       void* pBuf);
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL CloseDatabase(SETTINGS_DB_HANDLE pvDbConn);

// The same operations, the reading and writing ones on setting id 1.
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL KXOpenDatabase(SETTINGS_DB_HANDLE* ppvDbConn);
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL KXSetDataByType(SETTINGS_DB_HANDLE pvDbConn, int32_t id,
                                                         uint32_t dataType, int32_t dataSize,
                                                         const void* pData);
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL KXGetDataByType(SETTINGS_DB_HANDLE pvDbConn, int32_t id,
                                                         uint32_t dataType, int32_t bufSize,
                                                         void* pBuf);
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL KXCloseDatabase(SETTINGS_DB_HANDLE pvDbConn);

namespace kxservdb {

// Data types of a stored value.
constexpr uint32_t kTypeInteger = 1;
constexpr uint32_t kTypeText = 2;
constexpr uint32_t kTypeBytes = 3;

bool CreateTableIfNotPresent(CppSQLite3DB* db, const std::string& tableName);
bool InsertDataByType(CppSQLite3DB* db, const std::string& tableName, int32_t id,
                      uint32_t dataType, int32_t dataSize, const void* pData);
bool RetrieveDataByType(CppSQLite3DB* db, const std::string& tableName, int32_t id,
                        uint32_t dataType, int32_t bufSize, void* pBuf);
// Loads the whole result; false when it has no row or the query fails.
bool ExecQuery(CppSQLite3DB* db, const std::string& query, CppSQLite3Table& result);

}  // namespace kxservdb
