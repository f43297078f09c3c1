#include "database/comdbfun.h"

#include <cstring>
#include <memory>
#include <new>

#include "database/logging.h"
#include "platform/dornhelm/dornhelm.h"
#include "platform/windows/win32_shim.h"

namespace {

constexpr char kSourceUnit[] = ".\\comdbfun.cpp";
constexpr char kOpenName[] = "OpenDatabase";
constexpr char kCreateName[] = "CreateTableIfNotExists";
constexpr char kCloseName[] = "CloseDatabase";

}  // namespace

bool OpenLocalDatabase(CppSQLite3DB& db) {
    MV_LOG(LOG_LEVEL_INFO, kOpenName, "Entry.");
    char16_t path[MAX_PATH] = {};
    if (!GetAdmnConConfigDir(path, sizeof path)) {
        MV_LOG(LOG_LEVEL_ERROR, kOpenName, "GetAdmnConConfigDir failed.");
        return false;
    }
    HRESULT result = StringCchCatW(path, MAX_PATH, kLocalDatabaseFileName);
    if (result != S_OK) {
        MV_LOG(LOG_LEVEL_ERROR, kOpenName, "StringCchCatW failed (ErrCode -> 0x%X)",
               static_cast<unsigned>(result));
        return false;
    }
    try {
        std::string utf8Path;
        if (!ConvertWideCharToUTF8(path, utf8Path)) {
            MV_LOG(LOG_LEVEL_ERROR, kOpenName, "morvelan.db UTF8 failed.");
            return false;
        }
        db.OpenFile(utf8Path.c_str());
    } catch (const CppSQLite3Exception& error) {
        MV_LOG(LOG_LEVEL_ERROR, kOpenName, "DB open error. (Err = %s)", error.Message());
        try {
            db.CloseFile();
        } catch (const CppSQLite3Exception&) {
            // The destructor tries once more.
        }
        return false;
    }
    MV_LOG(LOG_LEVEL_INFO, kOpenName, "Exit.");
    return true;
}

bool CreateTableIfNotExists(CppSQLite3DB& db, const char* tableName, const char* createSql) {
    MV_LOG(LOG_LEVEL_INFO, kCreateName, "Entry.");
    try {
        if (db.HasTable(tableName)) {
            MV_LOG(LOG_LEVEL_ERROR, kCreateName, "Table Already Present");
            return true;
        }
        MV_LOG(LOG_LEVEL_ERROR, kCreateName, "Table not present creating it");
        db.RunUpdate(createSql);
    } catch (const CppSQLite3Exception& error) {
        MV_LOG(LOG_LEVEL_ERROR, kCreateName, "Create table failed. (Err = %s)", error.Message());
        return false;
    }
    MV_LOG(LOG_LEVEL_INFO, kCreateName, "Exit.");
    return true;
}

bool CloseLocalDatabase(CppSQLite3DB& db) {
    MV_LOG(LOG_LEVEL_INFO, kCloseName, "Entry.");
    try {
        db.CloseFile();
    } catch (const CppSQLite3Exception& error) {
        MV_LOG(LOG_LEVEL_ERROR, kCloseName, "DB close failed. (Err = %s)", error.Message());
        return false;
    }
    MV_LOG(LOG_LEVEL_INFO, kCloseName, "Exit.");
    return true;
}

bool ConvertWideCharToUTF8(const char16_t* text, std::string& utf8) {
    if (text == nullptr) return false;
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size == 0) return false;
    std::unique_ptr<char[]> bytes(new (std::nothrow) char[static_cast<size_t>(size)]());
    if (!bytes) return false;
    if (WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.get(), size, nullptr, nullptr) == 0) {
        return false;
    }
    utf8.assign(bytes.get());
    return true;
}

bool ConvertUTF8ToWideChar(std::string utf8, char16_t* buffer, int size) {
    if (buffer == nullptr || size < 1) return false;
    const size_t bytes = static_cast<size_t>(size) * sizeof(char16_t);
    std::memset(buffer, 0, bytes);
    if (MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, buffer, size) == 0) {
        std::memset(buffer, 0, bytes);
        return false;
    }
    return true;
}
