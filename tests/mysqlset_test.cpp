// Connection settings: the record handed unchanged to the database-access
// stand-in with an error word of the library's own, reported as a status.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/pelmor/error_words.h"
#include "platform/pelmor/mysql_settings.h"
#include "platform/pelmor/mysql_settings_control.h"
#include "server/mysqlset.h"
#include "tests/support/log_capture.h"

namespace {

constexpr uint32_t kUnwritten = 0xA5A5A5A5u;

class MySqlSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        PelmorResetMySqlSettings();
        logs.Start();
    }
    void TearDown() override {
        // Applies to every test of the fixture: all records captured since the last clear must
        // name this source file.
        EXPECT_TRUE(logs.AllFrom(".\\mysqlset.cpp"));
        logs.Stop();
        PelmorResetMySqlSettings();
    }
    LogCapture logs;
};

using SettingsFunction = uint8_t (*)(void*, uint32_t*);

// Both functions have the same signature, so the failure cases can run over the two in one loop.
const struct {
    const char* name;
    SettingsFunction call;
} kFunctions[] = {{"GetMySqlSettings", GetMySqlSettings}, {"SetMySqlSettings", SetMySqlSettings}};

// For "GetMySqlSettings" and 77 this gives "DBGetMySqlSettings Failed, Error: 77".
std::string FailureText(const std::string& function, uint32_t error) {
    return "DB" + function + " Failed, Error: " + std::to_string(error);
}

PELMOR_MYSQL_SETTINGS Settings(const char* host, uint32_t port, const char* user,
                               const char* password, const char* database) {
    // Zero initialisation leaves socket and keepPassword at zero, as no parameter sets them.
    PELMOR_MYSQL_SETTINGS settings{};
    std::strcpy(settings.host, host);
    settings.port = port;
    std::strcpy(settings.user, user);
    std::strcpy(settings.password, password);
    std::strcpy(settings.database, database);
    return settings;
}

TEST_F(MySqlSettingsTest, StatusReportsPelmorsResult) {
    for (const auto& f : kFunctions) {
        PELMOR_MYSQL_SETTINGS record{};
        uint32_t ignored = 0;
        ASSERT_TRUE(GetMySqlSettings(&record, &ignored)) << "a valid record to set";
        const struct {
            const char* name;
            void (*arm)();
            uint8_t ok;
            uint32_t status;
            uint32_t logLevel;
            std::string text;
        } cases[] = {
            {"fails with 77", [] { PelmorFailNextMySqlSettings(77); }, 0, 11, LOG_LEVEL_ERROR,
             FailureText(f.name, 77)},
            {"fails silently", PelmorFailNextMySqlSettingsSilently, 0, 11, LOG_LEVEL_ERROR,
             FailureText(f.name, 0)},
            {"succeeds", [] {}, 1, 0, LOG_LEVEL_DETAIL, "Exit."},
        };
        for (const auto& c : cases) {
            logs.Clear();
            uint32_t status = kUnwritten;
            // The failure is armed just before the call it is meant to hit. The last case arms
            // nothing, so it also shows that an earlier failure does not carry over.
            c.arm();
            EXPECT_EQ(f.call(&record, &status), c.ok) << f.name << ", " << c.name;
            // Both kinds of failure give status 11; pelmor's own code appears in the log text
            // only. A silent failure logs 0, so the library's error word must hold 0 when pelmor
            // writes nothing.
            EXPECT_EQ(status, c.status) << f.name << ", " << c.name;
            EXPECT_TRUE(logs.Contains(LOG_LEVEL_DETAIL, f.name, "Entry.")) << f.name;
            EXPECT_TRUE(logs.Contains(c.logLevel, f.name, c.text)) << f.name << ", " << c.name;
            const PelmorMySqlSettingsCall call = PelmorLastMySqlSettingsCall();
            // Addresses are compared, not contents: the caller's record itself must reach pelmor,
            // not a copy.
            EXPECT_EQ(call.settings, &record) << f.name;
            EXPECT_NE(call.error, &status) << "an error word of the library's own";
        }
    }
}

TEST_F(MySqlSettingsTest, NullRecordReachesPelmorAndFails) {
    for (const auto& f : kFunctions) {
        uint32_t status = kUnwritten;
        EXPECT_FALSE(f.call(nullptr, &status)) << f.name;
        EXPECT_EQ(status, 11u) << f.name;
        EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, f.name, FailureText(f.name, PELMOR_INVALID_INPUT)))
            << f.name;
    }
    // One call for each of the two functions shows that the library does not stop a null record
    // itself but leaves the refusal to pelmor.
    EXPECT_EQ(PelmorMySqlSettingsCallCount(), 2u);
}

TEST_F(MySqlSettingsTest, StoredSettingsComeBackWithoutThePassword) {
    PELMOR_MYSQL_SETTINGS stored = Settings("db.example", 3307, "svc", "s3cret", "main_db");
    uint32_t status = kUnwritten;
    ASSERT_TRUE(SetMySqlSettings(&stored, &status));
    EXPECT_EQ(status, 0u);

    PELMOR_MYSQL_SETTINGS read;
    // Filling the record with 'z' first means that a field which reads back empty was cleared by
    // the call and was not empty beforehand.
    std::memset(&read, 'z', sizeof read);
    ASSERT_TRUE(GetMySqlSettings(&read, &status));
    EXPECT_STREQ(read.host, "db.example");
    EXPECT_EQ(read.port, 3307u);
    EXPECT_STREQ(read.socket, "");
    EXPECT_STREQ(read.user, "svc");
    EXPECT_STREQ(read.database, "main_db");
    EXPECT_EQ(read.keepPassword, 1u);
    const PELMOR_MYSQL_SETTINGS blank{};
    // The whole array is compared, so password bytes left behind a leading terminator would be
    // noticed too.
    EXPECT_EQ(std::memcmp(read.password, blank.password, sizeof read.password), 0);
    EXPECT_FALSE(logs.AnyTextContains("s3cret"));
}

TEST_F(MySqlSettingsTest, MalformedRecordIsRefusedAndChangesNothing) {
    PELMOR_MYSQL_SETTINGS stored = Settings("first.example", 3306, "u", "p", "d");
    uint32_t status = 0;
    ASSERT_TRUE(SetMySqlSettings(&stored, &status));

    PELMOR_MYSQL_SETTINGS unterminated = Settings("x", 3306, "u", "p", "d");
    // Overwrites the whole host array, terminator included, so no end of string is left within the
    // field.
    std::memset(unterminated.host, 'x', sizeof unterminated.host);
    // 70000 does not fit the 16-bit range of a TCP port, which ends at 65535.
    PELMOR_MYSQL_SETTINGS badPort = Settings("second.example", 70000, "u", "p", "d");
    for (PELMOR_MYSQL_SETTINGS* record : {&unterminated, &badPort}) {
        logs.Clear();
        EXPECT_FALSE(SetMySqlSettings(record, &status));
        EXPECT_EQ(status, 11u);
        EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "SetMySqlSettings",
                                  FailureText("SetMySqlSettings", PELMOR_INVALID_INPUT)));
    }
    // Reading back the first host shows that neither refused record replaced any of it.
    PELMOR_MYSQL_SETTINGS read{};
    ASSERT_TRUE(GetMySqlSettings(&read, &status));
    EXPECT_STREQ(read.host, "first.example");
}

}  // namespace
