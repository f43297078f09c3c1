// The bare MariaDB client on the test server (PELMOR_DB_* settings of
// scripts/test_server.sh), for the baselines of server benchmarks.
#pragma once

#include <benchmark/benchmark.h>
#include <mysql.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

inline std::string BareSetting(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

inline MYSQL* ConnectBare() {
    MYSQL* mysql = mysql_init(nullptr);
    mysql_options(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    const std::string socket = BareSetting("PELMOR_DB_SOCKET");
    const std::string host = BareSetting("PELMOR_DB_HOST");
    // As the database-access stand-in: the socket when there is one.
    if (mysql_real_connect(mysql, socket.empty() ? host.c_str() : "localhost",
                           BareSetting("PELMOR_DB_USER").c_str(),
                           BareSetting("PELMOR_DB_PASSWORD").c_str(),
                           BareSetting("PELMOR_DB_NAME").c_str(),
                           static_cast<unsigned>(std::atoi(BareSetting("PELMOR_DB_PORT").c_str())),
                           socket.empty() ? nullptr : socket.c_str(),
                           CLIENT_MULTI_STATEMENTS | CLIENT_MULTI_RESULTS) == nullptr) {
        mysql_close(mysql);
        return nullptr;
    }
    return mysql;
}

// Runs sql and discards every result set it gives.
inline void RunBare(MYSQL* mysql, const char* sql) {
    mysql_query(mysql, sql);
    do {
        mysql_free_result(mysql_store_result(mysql));
    } while (mysql_next_result(mysql) == 0);
}

// sql behind the clause with which the library bounds the lock waits of a
// write to below the stand-in's default read timeout of 30 s (or to
// longest, when that is shorter).
inline std::string Bounded(const std::string& sql, unsigned longest = 29) {
    const std::string seconds = std::to_string(longest);
    return "SET STATEMENT innodb_lock_wait_timeout = LEAST(@@innodb_lock_wait_timeout, " +
           seconds + "), lock_wait_timeout = LEAST(@@lock_wait_timeout, " + seconds + ") FOR " +
           sql;
}

// RunBare of sql with its lock waits bounded as the library bounds them.
inline void RunBareBounded(MYSQL* mysql, const std::string& sql, unsigned longest = 29) {
    RunBare(mysql, Bounded(sql, longest).c_str());
}

// A connection on which the test schema is loaded; null (and the benchmark
// skipped) without a server.
inline MYSQL* ConnectWithSchema(benchmark::State& state) {
    MYSQL* mysql = BareSetting("PELMOR_DB_NAME").empty() ? nullptr : ConnectBare();
    if (mysql == nullptr) {
        state.SkipWithError("no test server configured (source the env of scripts/test_server.sh)");
        return nullptr;
    }
    std::ifstream file(MORVELAN_SERVER_SCHEMA);
    std::stringstream schema;
    schema << file.rdbuf();
    RunBare(mysql, schema.str().c_str());
    return mysql;
}
