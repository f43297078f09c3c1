// Fixture for tests against the private MariaDB server that scripts/test.sh
// starts. Without a server the tests skip, except under CI (or with
// MORVELAN_REQUIRE_SERVER set), where they fail.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/log_capture.h"

namespace mysqlpp {
class Connection;
}

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs statements (several allowed) on a connection of the test's own.
    void Exec(const std::string& sql);
    // Every row of a query, each cell as text ("<null>" for NULL).
    std::vector<std::vector<std::string>> Rows(const std::string& sql);
    // Empties the given tables.
    void Truncate(const std::vector<std::string>& tables);

    // Stops the private server (until ResumeServer, or the end of the test).
    void StopServer();
    void ResumeServer();

    // Suspends the private server's process: its sockets stay open and
    // nothing answers (until ThawServer, or the end of the test).
    void FreezeServer();
    void ThawServer();

    // Runs the calls at once, each on a thread of its own, and returns the
    // seconds that each took. A call still running at the deadline fails the
    // test, and a frozen server is thawed so that it can end.
    std::vector<double> TimeCalls(const std::vector<std::function<void()>>& calls,
                                  std::chrono::seconds deadline);

    // Sets (null: unsets) an environment variable for this test; TearDown
    // restores it.
    void SetEnvironment(const char* name, const char* value);
    // Sets the stand-in's connect, read and write timeouts for this test.
    void SetConnectionTimeouts(const char* seconds);

    // Log records of this test.
    LogCapture logs;

private:
    void LoadSchema();
    void ConnectAdmin();
    bool RunServerScript(const char* command);

    void RestoreEnvironment();

    bool serverStopped_ = false;
    bool serverFrozen_ = false;
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnvironment_;
    std::unique_ptr<mysqlpp::Connection> admin_;
};
