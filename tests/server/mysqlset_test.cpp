// Connection settings stored through the library are the ones that the
// database-access stand-in's later connections use.
#include <cstdlib>
#include <cstring>
#include <string>

#include <mysql++/mysql++.h>

#include "platform/pelmor/mysql_settings.h"
#include "platform/pelmor/mysql_settings_control.h"
#include "platform/pelmor/pelmor.h"
#include "server/mysqlset.h"
#include "tests/support/server_fixture.h"

namespace {

// Stores connection settings through the library and checks that the next connection is opened
// with them. The settings are shared state that outlives a single call, so the fixture resets them
// before and after each test. The test walks from working settings to a wrong database, back
// again, then to a wrong and a right password, trying a connection after each step.
class MySqlSettingsServerTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        PelmorResetMySqlSettings();
    }
    void TearDown() override {
        PelmorResetMySqlSettings();
        ServerTest::TearDown();
    }
};

bool CanConnect() {
    mysqlpp::Connection* connection = nullptr;
    const bool opened = DBOpenMySQLDatabase(&connection) && connection != nullptr;
    DBCloseMySQLDatabase(&connection);
    return opened;
}

// A failed ASSERT here leaves only this helper, so the test goes on and the connection check after
// it judges the result.
void Store(PELMOR_MYSQL_SETTINGS record) {
    uint32_t status = 2;
    ASSERT_TRUE(SetMySqlSettings(&record, &status));
    ASSERT_EQ(status, 0u);
}

TEST_F(MySqlSettingsServerTest, LaterConnectionsUseTheStoredSettings) {
    PELMOR_MYSQL_SETTINGS current{};
    uint32_t status = 2;
    ASSERT_TRUE(GetMySqlSettings(&current, &status));
    // The flag read back as 1 is what lets this record be stored again later without a password in
    // it.
    ASSERT_EQ(current.keepPassword, 1u) << "the test server's user has a password";
    ASSERT_TRUE(CanConnect());

    PELMOR_MYSQL_SETTINGS otherDatabase = current;
    std::strcpy(otherDatabase.database, "no_such_database");
    Store(otherDatabase);
    EXPECT_FALSE(CanConnect());

    Store(current);
    EXPECT_TRUE(CanConnect()) << "the password was kept";

    PELMOR_MYSQL_SETTINGS wrongPassword = current;
    wrongPassword.keepPassword = 0;
    std::strcpy(wrongPassword.password, "not-the-password");
    Store(wrongPassword);
    EXPECT_FALSE(CanConnect());

    // Here the password comes from the record itself, as the flag is 0, so the stored wrong one
    // has to be replaced and not kept.
    PELMOR_MYSQL_SETTINGS rightPassword = current;
    rightPassword.keepPassword = 0;
    const char* password = std::getenv("PELMOR_DB_PASSWORD");
    ASSERT_NE(password, nullptr);
    std::strcpy(rightPassword.password, password);
    Store(rightPassword);
    EXPECT_TRUE(CanConnect());

    PELMOR_MYSQL_SETTINGS read{};
    ASSERT_TRUE(GetMySqlSettings(&read, &status));
    EXPECT_EQ(std::string(read.password), "") << "the password is never handed back";
    EXPECT_FALSE(logs.AnyTextContains(password));
}

}  // namespace
