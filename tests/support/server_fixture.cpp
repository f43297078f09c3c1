#include "tests/support/server_fixture.h"

#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>

#include <mysql++/mysql++.h>

#include "platform/pelmor/pelmor_control.h"

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool ServerRequired() {
    return !Environment("CI").empty() || !Environment("MORVELAN_REQUIRE_SERVER").empty();
}

void DrainResults(mysqlpp::Query& query) {
    while (query.more_results()) query.store_next();
}

}  // namespace

void ServerTest::SetUp() {
    if (Environment("PELMOR_DB_NAME").empty()) {
        if (ServerRequired()) FAIL() << "no test server configured (run scripts/test.sh)";
        GTEST_SKIP() << "no test server configured (run scripts/test.sh)";
    }
    try {
        ConnectAdmin();
        LoadSchema();
    } catch (const std::exception& error) {
        FAIL() << "test server not reachable: " << error.what();
    }
    PelmorFailNextOpen(PelmorOpenFault::None);
    PelmorResetCounters();
    logs.Start();
}

void ServerTest::ConnectAdmin() {
    admin_ = std::make_unique<mysqlpp::Connection>(true);
    admin_->set_option(new mysqlpp::MultiStatementsOption(true));
    admin_->set_option(new mysqlpp::SetCharsetNameOption("utf8mb4"));
    std::string socket = Environment("PELMOR_DB_SOCKET");
    std::string server = socket.empty() ? Environment("PELMOR_DB_HOST") : socket;
    admin_->connect(Environment("PELMOR_DB_NAME").c_str(), server.c_str(),
                    Environment("PELMOR_DB_USER").c_str(), Environment("PELMOR_DB_PASSWORD").c_str(),
                    static_cast<unsigned>(std::atoi(Environment("PELMOR_DB_PORT").c_str())));
}

void ServerTest::TearDown() {
    logs.Stop();
    if (serverFrozen_) ThawServer();
    admin_.reset();
    if (serverStopped_) ResumeServer();
    RestoreEnvironment();
}

bool ServerTest::RunServerScript(const char* command) {
    std::string directory = Environment("MORVELAN_TEST_SERVER_DIR");
    if (directory.empty()) return false;
    std::string line = std::string("bash '") + MORVELAN_TEST_SERVER_SCRIPT + "' " + command + " '" +
                       directory + "' >/dev/null 2>&1";
    return std::system(line.c_str()) == 0;
}

void ServerTest::StopServer() {
    admin_.reset();
    serverStopped_ = true;
    ASSERT_TRUE(RunServerScript("stop")) << "cannot stop the test server";
}

void ServerTest::ResumeServer() {
    ASSERT_TRUE(RunServerScript("resume")) << "cannot start the test server again";
    serverStopped_ = false;
    try {
        ConnectAdmin();
    } catch (const std::exception& error) {
        FAIL() << "test server not reachable after resume: " << error.what();
    }
}

void ServerTest::FreezeServer() {
    serverFrozen_ = true;
    ASSERT_TRUE(RunServerScript("freeze")) << "cannot freeze the test server";
}

void ServerTest::ThawServer() {
    ASSERT_TRUE(RunServerScript("thaw")) << "cannot thaw the test server";
    serverFrozen_ = false;
}

std::vector<double> ServerTest::TimeCalls(const std::vector<std::function<void()>>& calls,
                                          std::chrono::seconds deadline) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point limit = Clock::now() + deadline;
    std::vector<std::future<double>> running;
    for (const std::function<void()>& call : calls) {
        running.push_back(std::async(std::launch::async, [&call] {
            const Clock::time_point start = Clock::now();
            call();
            return std::chrono::duration<double>(Clock::now() - start).count();
        }));
    }
    std::vector<double> seconds;
    for (size_t i = 0; i < running.size(); ++i) {
        if (running[i].wait_until(limit) == std::future_status::timeout) {
            ADD_FAILURE() << "call " << i << " still running after " << deadline.count() << " s";
            if (serverFrozen_) ThawServer();
        }
        seconds.push_back(running[i].get());
    }
    return seconds;
}

void ServerTest::SetEnvironment(const char* name, const char* value) {
    const char* old = std::getenv(name);
    savedEnvironment_.emplace_back(name, old != nullptr ? std::optional<std::string>(old)
                                                        : std::nullopt);
    if (value != nullptr) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

void ServerTest::SetConnectionTimeouts(const char* seconds) {
    for (const char* name :
         {"PELMOR_DB_CONNECT_TIMEOUT", "PELMOR_DB_READ_TIMEOUT", "PELMOR_DB_WRITE_TIMEOUT"}) {
        SetEnvironment(name, seconds);
    }
}

void ServerTest::RestoreEnvironment() {
    for (auto saved = savedEnvironment_.rbegin(); saved != savedEnvironment_.rend(); ++saved) {
        if (saved->second) {
            setenv(saved->first.c_str(), saved->second->c_str(), 1);
        } else {
            unsetenv(saved->first.c_str());
        }
    }
    savedEnvironment_.clear();
}

void ServerTest::LoadSchema() {
#ifdef MORVELAN_SERVER_SCHEMA
    std::ifstream file(MORVELAN_SERVER_SCHEMA);
    std::stringstream schema;
    schema << file.rdbuf();
    if (schema.str().empty()) return;
    mysqlpp::Query query = admin_->query(schema.str());
    query.store();
    DrainResults(query);
#endif
}

void ServerTest::Exec(const std::string& sql) {
    ASSERT_TRUE(admin_) << "no admin connection";
    try {
        mysqlpp::Query query = admin_->query(sql);
        query.store();
        DrainResults(query);
    } catch (const std::exception& error) {
        FAIL() << error.what() << " in " << sql;
    }
}

std::vector<std::vector<std::string>> ServerTest::Rows(const std::string& sql) {
    std::vector<std::vector<std::string>> rows;
    if (!admin_) {
        ADD_FAILURE() << "no admin connection";
        return rows;
    }
    try {
        mysqlpp::Query query = admin_->query(sql);
        mysqlpp::StoreQueryResult result = query.store();
        for (const mysqlpp::Row& row : result) {
            std::vector<std::string> cells;
            for (size_t i = 0; i < row.size(); ++i) {
                cells.push_back(row[i].is_null() ? "<null>" : std::string(row[i].data(), row[i].length()));
            }
            rows.push_back(cells);
        }
        DrainResults(query);
    } catch (const std::exception& error) {
        ADD_FAILURE() << error.what() << " in " << sql;
    }
    return rows;
}

void ServerTest::Truncate(const std::vector<std::string>& tables) {
    for (const auto& table : tables) Exec("truncate table " + table + ";");
}
