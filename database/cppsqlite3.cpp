#include "database/cppsqlite3.h"

#include <cstdarg>
#include <cstring>

#include <sqlite3.h>

namespace {

const char kDatabaseNotOpen[] = "Database not open";
const char kUnableToClose[] = "Unable to close database";
const char kInvalidScalarQuery[] = "Invalid scalar query";
const char kNullStatement[] = "Null Virtual Machine pointer";
const char kInvalidFieldName[] = "Invalid field name requested";
const char kInvalidFieldIndex[] = "Invalid field index requested";
const char kNullResults[] = "Null Results pointer";
const char kInvalidRowIndex[] = "Invalid row index requested";
// A null SQL text is what a failed SqlFormatBuffer::Format leaves: refuse it
// rather than run nothing and report success.
const char kNoSqlText[] = "Cannot allocate memory";

const char* ErrorText(sqlite3* db) {
    const char* text = db != nullptr ? sqlite3_errmsg(db) : nullptr;
    return text != nullptr ? text : "";
}

[[noreturn]] void ThrowLayerError(const char* detail) {
    throw CppSQLite3Exception(CPPSQLITE_ERROR, detail);
}

// Throws code with the engine's error text, released before the throw.
[[noreturn]] void ThrowWithEngineText(int code, char* engineText) {
    CppSQLite3Exception error(code, engineText != nullptr ? engineText : "");
    sqlite3_free(engineText);
    throw error;
}

}  // namespace

const char* SqliteCodeName(int code) {
    switch (code) {
        case SQLITE_OK: return "SQLITE_OK";
        case SQLITE_ERROR: return "SQLITE_ERROR";
        case SQLITE_INTERNAL: return "SQLITE_INTERNAL";
        case SQLITE_PERM: return "SQLITE_PERM";
        case SQLITE_ABORT: return "SQLITE_ABORT";
        case SQLITE_BUSY: return "SQLITE_BUSY";
        case SQLITE_LOCKED: return "SQLITE_LOCKED";
        case SQLITE_NOMEM: return "SQLITE_NOMEM";
        case SQLITE_READONLY: return "SQLITE_READONLY";
        case SQLITE_INTERRUPT: return "SQLITE_INTERRUPT";
        case SQLITE_IOERR: return "SQLITE_IOERR";
        case SQLITE_CORRUPT: return "SQLITE_CORRUPT";
        case SQLITE_NOTFOUND: return "SQLITE_NOTFOUND";
        case SQLITE_FULL: return "SQLITE_FULL";
        case SQLITE_CANTOPEN: return "SQLITE_CANTOPEN";
        case SQLITE_PROTOCOL: return "SQLITE_PROTOCOL";
        case SQLITE_EMPTY: return "SQLITE_EMPTY";
        case SQLITE_SCHEMA: return "SQLITE_SCHEMA";
        case SQLITE_TOOBIG: return "SQLITE_TOOBIG";
        case SQLITE_CONSTRAINT: return "SQLITE_CONSTRAINT";
        case SQLITE_MISMATCH: return "SQLITE_MISMATCH";
        case SQLITE_MISUSE: return "SQLITE_MISUSE";
        case SQLITE_NOLFS: return "SQLITE_NOLFS";
        case SQLITE_AUTH: return "SQLITE_AUTH";
        case SQLITE_FORMAT: return "SQLITE_FORMAT";
        case SQLITE_RANGE: return "SQLITE_RANGE";
        case SQLITE_ROW: return "SQLITE_ROW";
        case SQLITE_DONE: return "SQLITE_DONE";
        case CPPSQLITE_ERROR: return "CPPSQLITE_ERROR";
        default: return "UNKNOWN_ERROR";
    }
}

// ---- CppSQLite3Exception ----

CppSQLite3Exception::CppSQLite3Exception(int code, const char* detail)
    : code_(code),
      message_(sqlite3_mprintf("%s[%d]: %s", SqliteCodeName(code), code,
                               detail != nullptr ? detail : "")) {}

CppSQLite3Exception::CppSQLite3Exception(const CppSQLite3Exception& other)
    : code_(other.code_),
      message_(other.message_ != nullptr ? sqlite3_mprintf("%s", other.message_) : nullptr) {}

CppSQLite3Exception::~CppSQLite3Exception() { sqlite3_free(message_); }

// ---- CppSQLite3Query ----

CppSQLite3Query::CppSQLite3Query(sqlite3* db, sqlite3_stmt* statement, bool atEnd,
                                 int columnCount, bool owns)
    : db_(db), statement_(statement), atEnd_(atEnd), columnCount_(columnCount), owns_(owns) {}

CppSQLite3Query::CppSQLite3Query(CppSQLite3Query&& other) noexcept { TakeFrom(other); }

CppSQLite3Query& CppSQLite3Query::operator=(CppSQLite3Query&& other) noexcept {
    if (this != &other) {
        FinalizeQuietly();
        TakeFrom(other);
    }
    return *this;
}

CppSQLite3Query::~CppSQLite3Query() { FinalizeQuietly(); }

void CppSQLite3Query::TakeFrom(CppSQLite3Query& other) noexcept {
    db_ = other.db_;
    statement_ = other.statement_;
    atEnd_ = other.atEnd_;
    columnCount_ = other.columnCount_;
    owns_ = other.owns_;
    other.statement_ = nullptr;
}

void CppSQLite3Query::FinalizeQuietly() noexcept {
    try {
        Finalize();
    } catch (...) {
    }
}

void CppSQLite3Query::RequireStatement() const {
    if (statement_ == nullptr) ThrowLayerError(kNullStatement);
}

int CppSQLite3Query::ColumnCount() const {
    RequireStatement();
    return columnCount_;
}

int CppSQLite3Query::ColumnIndex(const char* name) const {
    RequireStatement();
    if (name != nullptr) {
        for (int index = 0; index < columnCount_; ++index) {
            const char* column = sqlite3_column_name(statement_, index);
            if (column != nullptr && std::strcmp(column, name) == 0) return index;
        }
    }
    ThrowLayerError(kInvalidFieldName);
}

int CppSQLite3Query::ColumnType(int index) const {
    RequireStatement();
    if (index < 0 || index > columnCount_ - 1) ThrowLayerError(kInvalidFieldIndex);
    return atEnd_ ? SQLITE_NULL : sqlite3_column_type(statement_, index);
}

int64_t CppSQLite3Query::Int64Column(const char* name) const {
    int index = ColumnIndex(name);
    if (ColumnType(index) == SQLITE_NULL) return 0;
    return sqlite3_column_int64(statement_, index);
}

const char* CppSQLite3Query::TextColumn(const char* name) const {
    int index = ColumnIndex(name);
    if (ColumnType(index) == SQLITE_NULL) return "";
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, index));
    return text != nullptr ? text : "";
}

bool CppSQLite3Query::IsNullColumn(const char* name) const {
    return ColumnType(ColumnIndex(name)) == SQLITE_NULL;
}

bool CppSQLite3Query::AtEnd() const {
    RequireStatement();
    return atEnd_;
}

void CppSQLite3Query::Finalize() {
    if (statement_ == nullptr || !owns_) return;
    int result = sqlite3_finalize(statement_);
    statement_ = nullptr;
    if (result != SQLITE_OK) throw CppSQLite3Exception(result, ErrorText(db_));
}

// ---- CppSQLite3Table ----

CppSQLite3Table::CppSQLite3Table(int columnCount, int rowCount, char** results)
    : columnCount_(columnCount), rowCount_(rowCount), results_(results) {}

CppSQLite3Table::CppSQLite3Table(CppSQLite3Table&& other) noexcept { TakeFrom(other); }

CppSQLite3Table& CppSQLite3Table::operator=(CppSQLite3Table&& other) noexcept {
    if (this != &other) {
        Release();
        TakeFrom(other);
    }
    return *this;
}

CppSQLite3Table::~CppSQLite3Table() { Release(); }

void CppSQLite3Table::TakeFrom(CppSQLite3Table& other) noexcept {
    columnCount_ = other.columnCount_;
    rowCount_ = other.rowCount_;
    currentRow_ = other.currentRow_;
    results_ = other.results_;
    other.results_ = nullptr;
}

void CppSQLite3Table::Release() noexcept {
    if (results_ != nullptr) sqlite3_free_table(results_);
    results_ = nullptr;
}

void CppSQLite3Table::RequireResults() const {
    if (results_ == nullptr) ThrowLayerError(kNullResults);
}

int CppSQLite3Table::RowCount() const {
    RequireResults();
    return rowCount_;
}

void CppSQLite3Table::SelectRow(int row) {
    RequireResults();
    if (row < 0 || row > rowCount_ - 1) ThrowLayerError(kInvalidRowIndex);
    currentRow_ = row;
}

const char* CppSQLite3Table::Cell(const char* name) const {
    RequireResults();
    if (name != nullptr) {
        for (int column = 0; column < columnCount_; ++column) {
            if (results_[column] != nullptr && std::strcmp(results_[column], name) == 0) {
                return results_[(currentRow_ + 1) * columnCount_ + column];
            }
        }
    }
    ThrowLayerError(kInvalidFieldName);
}

const char* CppSQLite3Table::CellOrEmpty(const char* name) const {
    const char* cell = Cell(name);
    return cell != nullptr ? cell : "";
}

bool CppSQLite3Table::IsNullCell(const char* name) const { return Cell(name) == nullptr; }

// ---- CppSQLite3Statement ----

CppSQLite3Statement::~CppSQLite3Statement() {
    try {
        Finalize();
    } catch (...) {
    }
}

void CppSQLite3Statement::Finalize() {
    if (statement_ == nullptr) return;
    int result = sqlite3_finalize(statement_);
    statement_ = nullptr;
    if (result != SQLITE_OK) throw CppSQLite3Exception(result, ErrorText(db_));
}

// ---- CppSQLite3DB ----

CppSQLite3DB::~CppSQLite3DB() {
    try {
        CloseFile();
    } catch (...) {
    }
}

void CppSQLite3DB::OpenFile(const char* path) {
    int result = sqlite3_open_v2(path, &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (result != SQLITE_OK) throw CppSQLite3Exception(result, ErrorText(db_));
    if (busyTimeoutMs_ > 0) {
        sqlite3_busy_timeout(db_, busyTimeoutMs_);
    } else {
        sqlite3_busy_handler(db_, nullptr, nullptr);
    }
}

void CppSQLite3DB::CloseFile() {
    if (db_ == nullptr) return;
    sqlite3_db_release_memory(db_);
    if (sqlite3_close_v2(db_) != SQLITE_OK) ThrowLayerError(kUnableToClose);
    db_ = nullptr;
}

void CppSQLite3DB::RequireOpen(const char* sql) const {
    if (db_ == nullptr) ThrowLayerError(kDatabaseNotOpen);
    if (sql == nullptr) ThrowLayerError(kNoSqlText);
}

bool CppSQLite3DB::HasTable(const char* tableName) {
    SqlFormatBuffer sql;
    return RunScalar(sql.Format("select count(*) from sqlite_master where type='table' and name=%Q",
                                tableName)) > 0;
}

int CppSQLite3DB::RunUpdate(const char* sql) {
    RequireOpen(sql);
    char* error = nullptr;
    int result = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
    if (result != SQLITE_OK) ThrowWithEngineText(result, error);
    return sqlite3_changes(db_);
}

sqlite3_stmt* CppSQLite3DB::CompileSql(const char* sql) {
    RequireOpen(sql);
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr);
    if (result != SQLITE_OK) throw CppSQLite3Exception(result, ErrorText(db_));
    return statement;
}

CppSQLite3Query CppSQLite3DB::RunQuery(const char* sql) {
    RequireOpen(sql);
    sqlite3_stmt* statement = CompileSql(sql);
    if (statement == nullptr) return CppSQLite3Query(db_, nullptr, true, 0, true);
    int columns = sqlite3_column_count(statement);
    int result = sqlite3_step(statement);
    if (result == SQLITE_DONE) return CppSQLite3Query(db_, statement, true, columns, true);
    if (result == SQLITE_ROW) return CppSQLite3Query(db_, statement, false, columns, true);
    result = sqlite3_finalize(statement);
    throw CppSQLite3Exception(result, ErrorText(db_));
}

int CppSQLite3DB::RunScalar(const char* sql) {
    CppSQLite3Query query = RunQuery(sql);  // finalized on every way out
    if (query.AtEnd() || query.ColumnCount() < 1) ThrowLayerError(kInvalidScalarQuery);
    if (query.ColumnType(0) == SQLITE_NULL) return 0;
    return sqlite3_column_int(query.statement_, 0);
}

CppSQLite3Table CppSQLite3DB::LoadTable(const char* sql) {
    RequireOpen(sql);
    char** results = nullptr;
    int rows = 0;
    int columns = 0;
    char* error = nullptr;
    int result = sqlite3_get_table(db_, sql, &results, &rows, &columns, &error);
    if (result != SQLITE_OK) ThrowWithEngineText(result, error);
    return CppSQLite3Table(columns, rows, results);
}

// ---- SqlFormatBuffer ----

SqlFormatBuffer::~SqlFormatBuffer() { Clear(); }

const char* SqlFormatBuffer::Format(const char* format, ...) {
    Clear();
    va_list args;
    va_start(args, format);
    text_ = sqlite3_vmprintf(format, args);
    va_end(args);
    return text_;
}

void SqlFormatBuffer::Clear() {
    sqlite3_free(text_);
    text_ = nullptr;
}
