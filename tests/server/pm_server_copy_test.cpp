// The row copy of pm_server_info into a settings record.
#include <mysql++/mysql++.h>

#include "database/server_statements.h"
#include "platform/pelmor/pelmor.h"
#include "server/internal.h"
#include "tests/server/pm_server_fixture.h"
#include "tests/support/packed_member.h"

namespace {

class PmServerCopyTest : public PmServerTest {
protected:
    void SetUp() override {
        PmServerTest::SetUp();
        if (IsSkipped() || HasFailure()) return;
        ASSERT_TRUE(DBOpenMySQLDatabase(&connection_));
    }
    void TearDown() override {
        DBCloseMySQLDatabase(&connection_);
        PmServerTest::TearDown();
    }

    // Copies the row of guid, selected as the lookups select it, into settings.
    uint8_t CopyRow(const std::string& guid, ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS& settings,
                    uint32_t& status, const std::string& key = kKey) {
        CppMySqlTable rows;
        rows = RunSelect(("select *, AES_DECRYPT(proxy_password, '" + key +
                          "') as proxy_password_decrpyted from pm_server_info "
                          "where pm_server_guid = '" + guid + "'")
                             .c_str(),
                         *connection_);
        rows.SelectRow(0);
        return CopyPMSettingsFromDB(&settings, &rows, &status);
    }

    mysqlpp::Connection* connection_ = nullptr;
};

TEST_F(PmServerCopyTest, EveryColumnReachesItsMember) {
    Exec(std::string("insert into pm_server_info values ('g-1', 'host-1', 'name-1', 8443, 1, 2, "
                     "'parent-1', 1, 7, 'anchor-1', 4, 6000000000, 1, 'proxy-1', 3128, 1, "
                     "'user-1', AES_ENCRYPT('") +
         kPassword + "', '" + kKey + "'), '10.0.0.9', -3);");
    ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS s;
    uint32_t status = 99;
    ASSERT_TRUE(CopyRow("g-1", s, status));
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(Aligned(s.identity.pm_server_guid), "g-1");
    EXPECT_EQ(Aligned(s.identity.pm_server), "host-1");
    EXPECT_EQ(Aligned(s.identity.pm_server_name), "name-1");
    EXPECT_EQ(Aligned(s.port), 8443);
    EXPECT_EQ(s.ssl_enable, 1);
    EXPECT_EQ(s.parent_server_type, 2);
    EXPECT_EQ(Aligned(s.parent_server), "parent-1");
    EXPECT_EQ(s.download_patch, 1);
    EXPECT_EQ(Aligned(s.patch_severity), 7);
    EXPECT_EQ(Aligned(s.filter_anchor), "anchor-1");
    EXPECT_EQ(s.identity.status, 4);
    EXPECT_EQ(Aligned(s.identity.status_update_time), 6000000000LL);
    EXPECT_EQ(s.proxy.proxy_status, 1);
    EXPECT_EQ(Aligned(s.proxy.proxy_server), "proxy-1");
    EXPECT_EQ(Aligned(s.proxy.proxy_port), 3128u);
    EXPECT_EQ(s.proxy.proxy_authentication, 1);
    EXPECT_EQ(Aligned(s.proxy.proxy_username), "user-1");
    EXPECT_EQ(Aligned(s.proxy.proxy_password), kPassword);
    EXPECT_EQ(Aligned(s.last_sync_status), -3);
    EXPECT_EQ(Aligned(s.identity.pm_server_local_ip), "10.0.0.9");
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_DETAIL, "CopyPMSettingsFromDB", "Entry..."));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_DETAIL, "CopyPMSettingsFromDB", "Exit."));
    EXPECT_TRUE(NoSecretLogged());
}

TEST_F(PmServerCopyTest, NumbersKeepTheLowOrderBitsOfTheirMember) {
    const struct {
        const char* column;
        const char* stored;
        uint64_t expected;
        uint64_t (*member)(const ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS&);
    } cases[] = {
        {"port", "65536", 0, [](const auto& s) -> uint64_t { return s.port; }},
        {"port", "65535", 65535, [](const auto& s) -> uint64_t { return s.port; }},
        {"status", "256", 0, [](const auto& s) -> uint64_t { return s.identity.status; }},
        {"status", "260", 4, [](const auto& s) -> uint64_t { return s.identity.status; }},
        {"status_update_time", "1099511627776", 1099511627776ULL,
         [](const auto& s) -> uint64_t { return s.identity.status_update_time; }},
        {"proxy_port", "3000000000", 3000000000ULL,
         [](const auto& s) -> uint64_t { return s.proxy.proxy_port; }},
        {"proxy_port", "4294967297", 1, [](const auto& s) -> uint64_t { return s.proxy.proxy_port; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.column) + "=" + c.stored);
        Truncate({"pm_server_info"});
        Exec(std::string("insert into pm_server_info (pm_server_guid, ") + c.column +
             ") values ('g', " + c.stored + ");");
        ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS s;
        uint32_t status = 99;
        ASSERT_TRUE(CopyRow("g", s, status));
        EXPECT_EQ(c.member(s), c.expected);
    }
}

TEST_F(PmServerCopyTest, ARowOfNullsOverwritesEveryMemberOfAnEarlierRow) {
    Exec(std::string("insert into pm_server_info values ('full', 'host', 'name', 1, 1, 2, 'p', 1, "
                     "7, 'a', 4, 9, 1, 'proxy', 3128, 1, 'user', AES_ENCRYPT('") +
         kPassword + "', '" + kKey + "'), '10.0.0.9', 5);");
    Exec("insert into pm_server_info (pm_server_guid, last_sync_status) values ('nulls', NULL);");
    ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS s;
    uint32_t status = 99;
    ASSERT_TRUE(CopyRow("full", s, status));
    ASSERT_TRUE(CopyRow("nulls", s, status));
    EXPECT_EQ(status, 0u);
    for (const std::string* text :
         {&s.identity.pm_server, &s.identity.pm_server_name, &s.identity.pm_server_local_ip,
          &s.parent_server, &s.filter_anchor, &s.proxy.proxy_server, &s.proxy.proxy_username,
          &s.proxy.proxy_password}) {
        EXPECT_EQ(Aligned(*text), "");
    }
    EXPECT_EQ(Aligned(s.identity.pm_server_guid), "nulls");
    EXPECT_EQ(s.port + s.ssl_enable + s.parent_server_type + s.download_patch +
                  s.identity.status + s.proxy.proxy_status + s.proxy.proxy_authentication,
              0);
    EXPECT_EQ(Aligned(s.patch_severity), 0);
    EXPECT_EQ(Aligned(s.identity.status_update_time), 0);
    EXPECT_EQ(Aligned(s.proxy.proxy_port), 0u);
    EXPECT_EQ(Aligned(s.last_sync_status), 0);
}

TEST_F(PmServerCopyTest, APasswordThatTheKeyDoesNotDecryptIsNotHandedOutAsEmpty) {
    Exec("insert into pm_server_info (pm_server_guid, proxy_username, proxy_password) values "
         "('g', 'user', AES_ENCRYPT('secret', 'another key'));");
    ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS s;
    s.proxy.proxy_password = "kept";
    uint32_t status = 99;
    EXPECT_FALSE(CopyRow("g", s, status));
    EXPECT_EQ(status, 10u);
    EXPECT_EQ(Aligned(s.proxy.proxy_username), "user");
    EXPECT_EQ(Aligned(s.proxy.proxy_password), "kept");
    EXPECT_TRUE(logs.Contains(
        LOG_LEVEL_ERROR, "CopyPMSettingsFromDB",
        "Stored proxy password cannot be decrypted with the proxy password key."));
}

TEST_F(PmServerCopyTest, ANullRecordOrAMissingColumnFails) {
    Exec("insert into pm_server_info (pm_server_guid) values ('g');");
    CppMySqlTable rows;
    rows = RunSelect("select * from pm_server_info", *connection_);
    rows.SelectRow(0);
    uint32_t status = 99;
    EXPECT_FALSE(CopyPMSettingsFromDB(nullptr, &rows, &status));
    EXPECT_EQ(status, 3u);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "CopyPMSettingsFromDB", "Invalid input to function."));

    ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS s;
    EXPECT_FALSE(CopyPMSettingsFromDB(&s, &rows, &status)) << "no proxy_password_decrpyted";
    EXPECT_EQ(status, 10u);
    EXPECT_EQ(Aligned(s.identity.pm_server_guid), "g")
        << "members read before the failure keep their value";
    EXPECT_TRUE(logs.AnyTextContains("MySQL Exception: "));
}

TEST(LeadingInt64Test, ParsesTheLeadingNumberWithoutOverflow) {
    const struct {
        const char* text;
        int64_t expected;
    } cases[] = {{"42", 42},
                 {"  -17x", -17},
                 {"+8", 8},
                 {"abc", 0},
                 {"", 0},
                 {nullptr, 0},
                 {"9223372036854775807", INT64_MAX},
                 {"99999999999999999999", INT64_MAX},
                 {"-99999999999999999999", INT64_MIN}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
        EXPECT_EQ(LeadingInt64(c.text), c.expected);
    }
}

}  // namespace
