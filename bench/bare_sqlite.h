// Baseline side of the local benchmarks: the bare engine on the same file.
#pragma once

#include <sqlite3.h>

#include "bench/bench_paths.h"

// One bare connection per call, opened and closed as the library does.
class BareConnection {
public:
    BareConnection() {
        sqlite3_open_v2(BenchDatabasePath().c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        sqlite3_busy_timeout(db_, 60000);
    }
    ~BareConnection() {
        sqlite3_db_release_memory(db_);
        sqlite3_close_v2(db_);
    }
    BareConnection(const BareConnection&) = delete;
    BareConnection& operator=(const BareConnection&) = delete;
    sqlite3* get() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

// Column 0 of the first row, 0 when there is none.
inline int ScalarBare(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    int value = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : 0;
    sqlite3_finalize(statement);
    return value;
}

// The table test every call starts with.
inline void HasTableBare(sqlite3* db, const char* table) {
    char* sql = sqlite3_mprintf("select count(*) from sqlite_master where type='table' and name=%Q",
                                table);
    ScalarBare(db, sql);
    sqlite3_free(sql);
}

inline void LoadBare(sqlite3* db, const char* sql) {
    char** results = nullptr;
    int rows = 0;
    int columns = 0;
    sqlite3_get_table(db, sql, &results, &rows, &columns, nullptr);
    sqlite3_free_table(results);
}
