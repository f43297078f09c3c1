// Classes over the embedded SQL engine: connection, first row of a query,
// whole result in memory, statement holder, the local side's error type and
// the SQL text buffer. Every failure is thrown as CppSQLite3Exception.
#pragma once

#include <cstdint>

struct sqlite3;
struct sqlite3_stmt;

// Code of the layer's own errors.
constexpr int CPPSQLITE_ERROR = 1000;

// Name of an engine result code ("SQLITE_BUSY", ...), "CPPSQLITE_ERROR" for
// 1000 and "UNKNOWN_ERROR" for anything else.
const char* SqliteCodeName(int code);

class CppSQLite3Exception {
public:
    CppSQLite3Exception(int code, const char* detail);
    CppSQLite3Exception(const CppSQLite3Exception& other);
    CppSQLite3Exception& operator=(const CppSQLite3Exception&) = delete;
    virtual ~CppSQLite3Exception();

    int Code() const { return code_; }
    // "%s[%d]: %s": code name, code, detail. Null only when allocation failed.
    const char* Message() const { return message_; }

private:
    int code_;
    char* message_;
};

// The exception's message, the empty text when it could not be allocated.
inline const char* MessageOf(const CppSQLite3Exception& error) {
    return error.Message() != nullptr ? error.Message() : "";
}

class CppSQLite3Query {
public:
    CppSQLite3Query() = default;
    CppSQLite3Query(sqlite3* db, sqlite3_stmt* statement, bool atEnd, int columnCount, bool owns);
    CppSQLite3Query(CppSQLite3Query&& other) noexcept;
    CppSQLite3Query& operator=(CppSQLite3Query&& other) noexcept;
    CppSQLite3Query(const CppSQLite3Query&) = delete;
    CppSQLite3Query& operator=(const CppSQLite3Query&) = delete;
    virtual ~CppSQLite3Query();

    int ColumnCount() const;
    int ColumnIndex(const char* name) const;
    int ColumnType(int index) const;
    int64_t Int64Column(const char* name) const;
    const char* TextColumn(const char* name) const;
    bool IsNullColumn(const char* name) const;
    bool AtEnd() const;
    void Finalize();

private:
    friend class CppSQLite3DB;  // RunScalar reads column 0 by index

    void RequireStatement() const;
    void FinalizeQuietly() noexcept;
    void TakeFrom(CppSQLite3Query& other) noexcept;

    sqlite3* db_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
    bool atEnd_ = true;
    int columnCount_ = 0;
    bool owns_ = false;
};

class CppSQLite3Table {
public:
    CppSQLite3Table() = default;
    CppSQLite3Table(int columnCount, int rowCount, char** results);
    CppSQLite3Table(CppSQLite3Table&& other) noexcept;
    CppSQLite3Table& operator=(CppSQLite3Table&& other) noexcept;
    CppSQLite3Table(const CppSQLite3Table&) = delete;
    CppSQLite3Table& operator=(const CppSQLite3Table&) = delete;
    virtual ~CppSQLite3Table();

    int RowCount() const;
    void SelectRow(int row);
    // Cell of the current row, null for SQL NULL.
    const char* Cell(const char* name) const;
    const char* CellOrEmpty(const char* name) const;
    bool IsNullCell(const char* name) const;

private:
    void RequireResults() const;
    void Release() noexcept;
    void TakeFrom(CppSQLite3Table& other) noexcept;

    int columnCount_ = 0;
    int rowCount_ = 0;
    int currentRow_ = 0;
    char** results_ = nullptr;
};

class CppSQLite3Statement {
public:
    CppSQLite3Statement() = default;
    CppSQLite3Statement(const CppSQLite3Statement&) = delete;
    CppSQLite3Statement& operator=(const CppSQLite3Statement&) = delete;
    virtual ~CppSQLite3Statement();

    void Finalize();

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
};

class CppSQLite3DB {
public:
    static constexpr int kBusyTimeoutMs = 60000;

    CppSQLite3DB() = default;
    CppSQLite3DB(const CppSQLite3DB&) = delete;
    CppSQLite3DB& operator=(const CppSQLite3DB&) = delete;
    virtual ~CppSQLite3DB();

    void OpenFile(const char* path);
    void CloseFile();
    bool HasTable(const char* tableName);
    // Runs every statement of the text; returns the change count.
    int RunUpdate(const char* sql);
    CppSQLite3Query RunQuery(const char* sql);
    int RunScalar(const char* sql);
    CppSQLite3Table LoadTable(const char* sql);

private:
    void RequireOpen(const char* sql) const;
    sqlite3_stmt* CompileSql(const char* sql);

    sqlite3* db_ = nullptr;
    int busyTimeoutMs_ = kBusyTimeoutMs;
};

// Owns one SQL text made with the engine's printf (%Q, %q, %s, %d, %u, %lu,
// %lld). Every SQL text of the library, local and server, is built here.
class SqlFormatBuffer {
public:
    SqlFormatBuffer() = default;
    SqlFormatBuffer(const SqlFormatBuffer&) = delete;
    SqlFormatBuffer& operator=(const SqlFormatBuffer&) = delete;
    ~SqlFormatBuffer();

    // Returns the new text, or null when the engine cannot allocate it.
    const char* Format(const char* format, ...);
    void Clear();

private:
    char* text_ = nullptr;
};
