#include "local/kxservdb.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "database/comdbfun.h"
#include "database/cppsqlite3.h"
#include "database/encoded_blob.h"
#include "database/export_boundary.h"
#include "database/logging.h"
#include "local/process_locks.h"
#include "local/sqlite_failures.h"
#include "platform/dornhelm/dornhelm.h"
#include "platform/windows/win32_shim.h"

// Logs a message that is built first, so that the data it carries is never a format.
#define KX_LOG_BUILT(level, function, ...)                              \
    do {                                                                \
        char builtMessage[4096];                                        \
        std::snprintf(builtMessage, sizeof builtMessage, __VA_ARGS__);  \
        MV_LOG((level), (function), "%s", builtMessage);                \
    } while (0)

namespace {

constexpr char kSourceUnit[] = ".\\kxservdb.cpp";

constexpr char kOpenName[] = "OpenDatabase";
constexpr char kSetName[] = "SetDataByType";
constexpr char kGetName[] = "GetDataByType";
constexpr char kCloseName[] = "CloseDatabase";
constexpr char kCreateName[] = "kxservdb::CreateTableIfNotPresent";
constexpr char kInsertName[] = "kxservdb::InsertDataByType";
constexpr char kRetrieveName[] = "kxservdb::RetrieveDataByType";
constexpr char kExecName[] = "kxservdb::ExecQuery";

constexpr uint32_t kKxSettingId = 1;

struct StoreTable {
    uint32_t settingId;
    const char* name;
    const char* logName;
    const char* createSql;
};

constexpr StoreTable kTables[] = {
    {1, "KXSettings", "TABLE_NAME_KX_SETTINGS",
     "create table IF NOT EXISTS KXSettings (ID integer PRIMARY KEY ASC, Type integer, Data blob );"},
    {2, "JWSettings", "TABLE_NAME_JW_SETTINGS",
     "create table IF NOT EXISTS JWSettings (ID integer PRIMARY KEY ASC, Type integer, Data blob );"},
};

constexpr char kInsertInteger[] = "insert or replace into %s values (%d, %d, %d);";
constexpr char kInsertText[] = "insert or replace into %s values (%d, %d, %Q);";
constexpr char kSelectValue[] = "select * from %s where ID = %d and Type = %d;";

const StoreTable* TableOfSetting(uint32_t settingId) {
    for (const StoreTable& table : kTables) {
        if (table.settingId == settingId) return &table;
    }
    return nullptr;
}

const char* CreateSqlOf(const std::string& tableName) {
    for (const StoreTable& table : kTables) {
        if (tableName == table.name) return table.createSql;
    }
    return nullptr;
}

// The handle's object. Calls on one handle hold its lock, so that one
// call's transaction and read never interleave with another's.
class SettingsConnection : public CppSQLite3DB {
public:
    std::mutex callLock;
};

SettingsConnection* ConnectionOf(SETTINGS_DB_HANDLE handle) {
    return static_cast<SettingsConnection*>(handle);
}

void DeleteQuietly(SettingsConnection* db) {
    if (db == nullptr) return;
    try {
        db->CloseFile();
    } catch (const CppSQLite3Exception&) {
        // The destructor tries once more.
    }
    delete db;
}

// The path of the local settings file, built the way OpenLocalDatabase does.
bool BuildDatabasePath(std::string& utf8Path) {
    char16_t path[MAX_PATH] = {};
    if (!GetAdmnConConfigDir(path, sizeof path)) {
        MV_LOG(LOG_LEVEL_ERROR, kOpenName, "GetAdmnConConfigDir failed.");
        return false;
    }
    size_t length = 0;
    HRESULT result = StringCchLengthW(path, MAX_PATH, &length);
    if (result == S_OK) result = StringCchCatW(path + length, MAX_PATH - length, kLocalDatabaseFileName);
    if (result != S_OK) {
        KX_LOG_BUILT(LOG_LEVEL_ERROR, kOpenName, "StringCchCatW failed (ErrCode -> 0x%X)",
                     static_cast<unsigned>(result));
        return false;
    }
    if (!ConvertWideCharToUTF8(path, utf8Path)) {
        MV_LOG(LOG_LEVEL_ERROR, kOpenName, "ConvertWideCharToUTF8 failed.");
        return false;
    }
    return true;
}

// Makes both tables; on false the connection is closed (a failed close throws).
bool CreateStoreTables(SettingsConnection& db) {
    MV_LOG(LOG_LEVEL_DETAIL, kOpenName, "Checking for table existence(kx sett)...");
    for (const StoreTable& table : kTables) {
        if (!kxservdb::CreateTableIfNotPresent(&db, table.name)) {
            KX_LOG_BUILT(LOG_LEVEL_ERROR, kOpenName, "CreateTableIfNotPresent failed (table = %s).",
                         table.name);
            db.CloseFile();
            return false;
        }
    }
    return true;
}

// The statement that stores the value; false (logged) for a value that the
// store does not keep.
bool FormatInsert(SqlFormatBuffer& sql, EncodedBlob& blob, const std::string& tableName,
                  int32_t id, uint32_t dataType, int32_t dataSize, const void* pData,
                  const char*& statement) {
    const char* table = tableName.c_str();
    switch (dataType) {
        case kxservdb::kTypeInteger: {
            int32_t value = 0;
            std::memcpy(&value, pData, sizeof value);
            if (value < 0) {
                MV_LOG(LOG_LEVEL_ERROR, kInsertName, "Negative integer is not stored.");
                return false;
            }
            statement = sql.Format(kInsertInteger, table, id, 1, value);
            return true;
        }
        case kxservdb::kTypeText:
            statement = sql.Format(kInsertText, table, id, 2, static_cast<const char*>(pData));
            return true;
        case kxservdb::kTypeBytes:
            blob.AssignRaw(static_cast<const unsigned char*>(pData), dataSize);
            statement = sql.Format(kInsertText, table, id, 3, blob.EncodedText());
            return true;
        default:
            MV_LOG(LOG_LEVEL_ERROR, kInsertName, "in default case: dataType is not proper.");
            return false;
    }
}

// Stores value's low-order bytes first, at most size of its four.
void CopyInteger(int32_t value, int32_t size, unsigned char* out) {
    const auto bits = static_cast<uint32_t>(value);
    for (int32_t i = 0; i < std::min<int32_t>(size, 4); ++i) {
        out[i] = static_cast<unsigned char>(bits >> (8 * i));
    }
}

void CopyBytes(const char* cell, int32_t bufSize, unsigned char* out) {
    if (CopyDecodedCell(cell, out, bufSize) > bufSize) {
        MV_LOG(LOG_LEVEL_ERROR, kRetrieveName,
               "Destination buffer size is less than data to be copied, hence truncating data.");
    }
}

// Copies the stored cell into the buffer by type; false (logged) for a type
// that the store does not keep.
bool CopyValue(const char* cell, uint32_t dataType, int32_t bufSize, void* pBuf) {
    auto* out = static_cast<unsigned char*>(pBuf);
    switch (dataType) {
        case kxservdb::kTypeInteger:
            CopyInteger(cell != nullptr ? static_cast<int32_t>(std::strtol(cell, nullptr, 10)) : 0,
                        bufSize, out);
            return true;
        case kxservdb::kTypeText: {
            const char* text = cell != nullptr ? cell : "";
            std::memcpy(out, text, std::min(std::strlen(text) + 1, static_cast<size_t>(bufSize)));
            return true;
        }
        case kxservdb::kTypeBytes:
            CopyBytes(cell, bufSize, out);
            return true;
        default:
            MV_LOG(LOG_LEVEL_ERROR, kRetrieveName, "in default case: dataType is not proper.");
            return false;
    }
}

// False (logged) when the table is gone: nothing can be stored or read.
bool RequireTable(CppSQLite3DB& db, const std::string& tableName, const char* function) {
    if (db.HasTable(tableName.c_str())) return true;
    KX_LOG_BUILT(LOG_LEVEL_ERROR, function, "Table (%s) not present.", tableName.c_str());
    return false;
}

std::string QueryText(const char* formatted) {
    if (formatted == nullptr) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Cannot allocate memory");
    return formatted;
}

// The common steps of SetDataByType and GetDataByType: check, choose the
// table, run the internal operation under the handle's lock.
template <typename Operation>
uint8_t RunOnStore(const char* function, const char* operationName, SETTINGS_DB_HANDLE handle,
                   uint32_t settingId, int32_t id, const void* data, Operation operation) {
    MV_LOG(LOG_LEVEL_INFO, function, "Entry.");
    try {
        if (settingId == 0 || id == 0 || data == nullptr || handle == nullptr) {
            MV_LOG(LOG_LEVEL_ERROR, function, "Invalid inputs.");
            return false;
        }
        const StoreTable* table = TableOfSetting(settingId);
        if (table == nullptr) {
            MV_LOG(LOG_LEVEL_ERROR, function, "Invalid setting id.");
            return false;
        }
        SettingsConnection* db = ConnectionOf(handle);
        std::lock_guard<std::mutex> oneCallAtATime(db->callLock);
        if (!operation(db, std::string(table->name))) {
            KX_LOG_BUILT(LOG_LEVEL_ERROR, function, "%s(%s) failed.", operationName, table->logName);
            return false;
        }
    } catch (...) {
        MV_LOG(LOG_LEVEL_ERROR, function, "exception generated so returning.");
        return false;
    }
    MV_LOG(LOG_LEVEL_INFO, function, "Exit.");
    return true;
}

}  // namespace

namespace kxservdb {

bool CreateTableIfNotPresent(CppSQLite3DB* db, const std::string& tableName) {
    if (tableName.empty()) {
        MV_LOG(LOG_LEVEL_ERROR, kCreateName, "table name is empty, so returning.");
        return false;
    }
    try {
        MV_LOG(LOG_LEVEL_DETAIL, kCreateName, "Checking for table existence...");
        if (db->HasTable(tableName.c_str())) {
            KX_LOG_BUILT(LOG_LEVEL_INFO, kCreateName, "Table (%s) Already Present.",
                         tableName.c_str());
            return true;
        }
        MV_LOG(LOG_LEVEL_ERROR, kCreateName, "Table not present creating it.");
        const char* createSql = CreateSqlOf(tableName);
        if (createSql == nullptr) {
            KX_LOG_BUILT(LOG_LEVEL_ERROR, kCreateName, "No create text for table (%s).",
                         tableName.c_str());
            return false;
        }
        db->RunUpdate(createSql);
    } catch (const CppSQLite3Exception& error) {
        KX_LOG_BUILT(LOG_LEVEL_ERROR, kCreateName, "Exception = %s", MessageOf(error));
        return false;
    }
    return true;
}

bool InsertDataByType(CppSQLite3DB* db, const std::string& tableName, int32_t id,
                      uint32_t dataType, int32_t dataSize, const void* pData) {
    MV_LOG(LOG_LEVEL_INFO, kInsertName, "Entry.");
    if (tableName.empty() || id == 0 || pData == nullptr || db == nullptr || dataSize == 0 ||
        (dataType == kTypeBytes && dataSize < 0)) {
        MV_LOG(LOG_LEVEL_ERROR, kInsertName, "Invalid inputs.");
        return false;
    }
    bool inTransaction = false;
    try {
        if (!RequireTable(*db, tableName, kInsertName)) return false;
        SqlFormatBuffer sql;
        EncodedBlob blob;
        const char* statement = nullptr;
        if (!FormatInsert(sql, blob, tableName, id, dataType, dataSize, pData, statement)) {
            return false;
        }
        db->RunUpdate("BEGIN TRANSACTION;");
        inTransaction = true;
        db->RunUpdate(statement);
        db->RunUpdate("COMMIT TRANSACTION;");
    } catch (const CppSQLite3Exception& error) {
        KX_LOG_BUILT(LOG_LEVEL_ERROR, kInsertName, "Exception = %s", MessageOf(error));
        if (inTransaction) RollBackQuietly(*db);
        return false;
    }
    MV_LOG(LOG_LEVEL_INFO, kInsertName, "Exit.");
    return true;
}

bool RetrieveDataByType(CppSQLite3DB* db, const std::string& tableName, int32_t id,
                        uint32_t dataType, int32_t bufSize, void* pBuf) {
    MV_LOG(LOG_LEVEL_INFO, kRetrieveName, "Entry.");
    if (tableName.empty() || id == 0 || pBuf == nullptr || db == nullptr || bufSize < 0) {
        MV_LOG(LOG_LEVEL_ERROR, kRetrieveName, "Invalid inputs.");
        return false;
    }
    try {
        if (!RequireTable(*db, tableName, kRetrieveName)) return false;
        SqlFormatBuffer sql;
        CppSQLite3Table rows;
        if (!ExecQuery(db, QueryText(sql.Format(kSelectValue, tableName.c_str(), id,
                                                static_cast<int>(dataType))),
                       rows)) {
            MV_LOG(LOG_LEVEL_ERROR, kRetrieveName, "ExecQuery failed.");
            return false;
        }
        if (!CopyValue(rows.Cell("Data"), dataType, bufSize, pBuf)) return false;
    } catch (const CppSQLite3Exception& error) {
        KX_LOG_BUILT(LOG_LEVEL_ERROR, kRetrieveName, "Exception = %s", MessageOf(error));
        return false;
    }
    MV_LOG(LOG_LEVEL_INFO, kRetrieveName, "Exit.");
    return true;
}

bool ExecQuery(CppSQLite3DB* db, const std::string& query, CppSQLite3Table& result) {
    MV_LOG(LOG_LEVEL_INFO, kExecName, "Entry.");
    try {
        result = db->LoadTable(query.c_str());
        if (result.RowCount() == 0) {
            MV_LOG(LOG_LEVEL_ERROR, kExecName, "Table is Empty.");
            return false;
        }
    } catch (const CppSQLite3Exception& error) {
        KX_LOG_BUILT(LOG_LEVEL_ERROR, kExecName, "Exception = %s", MessageOf(error));
        return false;
    }
    MV_LOG(LOG_LEVEL_INFO, kExecName, "Exit.");
    return true;
}

}  // namespace kxservdb

uint8_t MORVELAN_STDCALL OpenDatabase(SETTINGS_DB_HANDLE* ppvDbConn) try {
    MV_LOG(LOG_LEVEL_INFO, kOpenName, "Entry.");
    if (ppvDbConn == nullptr) {
        MV_LOG(LOG_LEVEL_ERROR, kOpenName, "NULL == ppvDbConn.");
        return false;
    }
    std::string path;
    if (!BuildDatabasePath(path)) return false;
    SettingsConnection* db = nullptr;
    try {
        MV_LOG(LOG_LEVEL_DETAIL, kOpenName, "Creating DB object...");
        db = new SettingsConnection();
        MV_LOG(LOG_LEVEL_DETAIL, kOpenName, "DB object created. Opening DB...");
        db->OpenFile(path.c_str());
        if (!CreateStoreTables(*db)) {
            delete db;
            return false;
        }
    } catch (const CppSQLite3Exception& error) {
        KX_LOG_BUILT(LOG_LEVEL_ERROR, kOpenName, "Exception = %s", MessageOf(error));
        DeleteQuietly(db);
        return false;
    } catch (...) {
        MV_LOG(LOG_LEVEL_ERROR, kOpenName, "DB Memory alloc failed.");
        DeleteQuietly(db);
        return false;
    }
    *ppvDbConn = db;
    MV_LOG(LOG_LEVEL_INFO, kOpenName, "Exit.");
    return true;
} catch (...) {
    return ExportFailed(__func__, kSourceUnit);
}

uint8_t MORVELAN_STDCALL SetDataByType(SETTINGS_DB_HANDLE pvDbConn, uint32_t settingId,
                                       int32_t id, uint32_t dataType, int32_t dataSize,
                                       const void* pData) {
    return RunOnStore(kSetName, "InsertDataByType", pvDbConn, settingId, id, pData,
                      [&](CppSQLite3DB* db, const std::string& table) {
                          return kxservdb::InsertDataByType(db, table, id, dataType, dataSize,
                                                            pData);
                      });
}

uint8_t MORVELAN_STDCALL GetDataByType(SETTINGS_DB_HANDLE pvDbConn, uint32_t settingId,
                                       int32_t id, uint32_t dataType, int32_t bufSize,
                                       void* pBuf) {
    return RunOnStore(kGetName, "RetrieveDataByType", pvDbConn, settingId, id, pBuf,
                      [&](CppSQLite3DB* db, const std::string& table) {
                          return kxservdb::RetrieveDataByType(db, table, id, dataType, bufSize,
                                                              pBuf);
                      });
}

uint8_t MORVELAN_STDCALL CloseDatabase(SETTINGS_DB_HANDLE pvDbConn) try {
    MV_LOG(LOG_LEVEL_INFO, kCloseName, "Entry.");
    if (pvDbConn == nullptr) {
        MV_LOG(LOG_LEVEL_ERROR, kCloseName, "NULL == pvDbConn.");
        return false;
    }
    SettingsConnection* db = ConnectionOf(pvDbConn);
    CriticalSectionGuard closing(DbCloseLock);
    try {
        db->CloseFile();
    } catch (const CppSQLite3Exception& error) {
        KX_LOG_BUILT(LOG_LEVEL_ERROR, kCloseName, "Exception = %s", MessageOf(error));
        return false;  // the lock is left after the failure is logged
    }
    delete db;
    closing.Release();
    MV_LOG(LOG_LEVEL_INFO, kCloseName, "Exit.");
    return true;
} catch (...) {
    return ExportFailed(__func__, kSourceUnit);
}

uint8_t MORVELAN_STDCALL KXOpenDatabase(SETTINGS_DB_HANDLE* ppvDbConn) {
    return OpenDatabase(ppvDbConn);
}

uint8_t MORVELAN_STDCALL KXSetDataByType(SETTINGS_DB_HANDLE pvDbConn, int32_t id,
                                         uint32_t dataType, int32_t dataSize, const void* pData) {
    return SetDataByType(pvDbConn, kKxSettingId, id, dataType, dataSize, pData);
}

uint8_t MORVELAN_STDCALL KXGetDataByType(SETTINGS_DB_HANDLE pvDbConn, int32_t id,
                                         uint32_t dataType, int32_t bufSize, void* pBuf) {
    return GetDataByType(pvDbConn, kKxSettingId, id, dataType, bufSize, pBuf);
}

uint8_t MORVELAN_STDCALL KXCloseDatabase(SETTINGS_DB_HANDLE pvDbConn) {
    return CloseDatabase(pvDbConn);
}
