// Opening, table creation and closing of the local settings file
// "morvelan.db" in the console's configuration directory, and the UTF-8
// conversions of the library.
#pragma once

#include <string>

#include "database/cppsqlite3.h"

constexpr char16_t kLocalDatabaseFileName[] = u"morvelan.db";

// Opens the file on a constructed, closed connection. On false the
// connection is closed again.
bool OpenLocalDatabase(CppSQLite3DB& db);
// True when the table exists afterwards; creates it outside any transaction.
bool CreateTableIfNotExists(CppSQLite3DB& db, const char* tableName, const char* createSql);
bool CloseLocalDatabase(CppSQLite3DB& db);

bool ConvertWideCharToUTF8(const char16_t* text, std::string& utf8);
// Fills buffer (size units) with the UTF-16 text and its terminator; on
// false the buffer holds zeros only (untouched for a size below 1).
bool ConvertUTF8ToWideChar(std::string utf8, char16_t* buffer, int size);
