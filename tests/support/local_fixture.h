// Fixture for tests of the local settings file: a fresh configuration
// directory per test and the log records of the test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/log_capture.h"

struct sqlite3;

class LocalStoreTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    const std::string& ConfigDir() const { return configDir_; }
    std::string DatabasePath() const { return configDir_ + "/morvelan.db"; }
    bool DatabaseFileExists() const;

    // Log records written since the last call (or since SetUp).
    // Log records of this test.
    LogCapture logs;

    // Direct SQL on morvelan.db, for arranging and inspecting the file.
    void ExecRaw(const std::string& sql);
    // First column of every row, NULL as "<null>".
    std::vector<std::string> QueryRaw(const std::string& sql);

private:
    std::string configDir_;
};

// Converts UTF-8 to UTF-16 for test data (ASCII and common text).
std::u16string ToUtf16(const std::string& text);
