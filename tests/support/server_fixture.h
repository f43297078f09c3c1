// Fixture for tests against the private MariaDB server that scripts/test.sh
// starts. Without a server the tests skip, except under CI (or with
// MORVELAN_REQUIRE_SERVER set), where they fail.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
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

    // Log records of this test.
    LogCapture logs;

private:
    void LoadSchema();
    void ConnectAdmin();
    bool RunServerScript(const char* command);

    bool serverStopped_ = false;
    std::unique_ptr<mysqlpp::Connection> admin_;
};
