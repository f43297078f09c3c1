// Web-console users with a pending task: which rows are listed, how each
// column lands in its fixed member, and the missing, empty and broken table.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <string>
#include <vector>

#include "database/encoded_blob.h"
#include "local/webcon_users.h"
#include "platform/dornhelm/dornhelm_control.h"
#include "platform/quilmora/quilmora.h"
#include "tests/support/local_fixture.h"

namespace {

constexpr uint32_t kUnwritten = 0xA5A5A5A5u;

// The table as the writing component defines it, as far as it is read.
constexpr char kCreateWebConUsers[] =
    "create table WebConUsers (Username blob, UserGUID varchar(40), Password blob, UserType "
    "integer, UserStatus integer, PendingTask integer, EmailId varchar(350), TempPassword "
    "varchar(20), IsTempPwdAuthenticated integer, IsAdminEmailIdSet integer, LockTime integer, "
    "LoginAttempts integer);";

// A quoted SQL literal of bytes in their stored text form.
std::string Encoded(const std::string& bytes) {
    EncodedBlob blob;
    blob.AssignRaw(reinterpret_cast<const unsigned char*>(bytes.data()),
                   static_cast<int>(bytes.size()));
    char* quoted = sqlite3_mprintf("%Q", blob.EncodedText());
    std::string literal = quoted;
    sqlite3_free(quoted);
    return literal;
}

std::string Quoted(const std::string& text) {
    char* quoted = sqlite3_mprintf("%Q", text.c_str());
    std::string literal = quoted;
    sqlite3_free(quoted);
    return literal;
}

std::u16string TempPasswordOf(const WEBCON_USER_INFO& user) {
    char16_t units[12] = {};
    std::memcpy(units, user.TempPassword, sizeof user.TempPassword);
    return units;
}

class WebConUsersTest : public LocalStoreTest {
protected:
    void SetUp() override {
        LocalStoreTest::SetUp();
        ExecRaw(kCreateWebConUsers);
    }
    // Inserts a row; values are SQL literals in column order after the name.
    void InsertUser(const std::string& name, const std::string& pendingTask,
                    const std::string& rest = "'guid', " + Encoded("pw") +
                                              ", 1, 2, 'mail', 'tmp', 0, 0, 0, 0") {
        ExecRaw(
            "insert into WebConUsers (Username, PendingTask, UserGUID, Password, UserType, "
            "UserStatus, EmailId, TempPassword, IsTempPwdAuthenticated, IsAdminEmailIdSet, "
            "LockTime, LoginAttempts) values (" +
            Encoded(name) + ", " + pendingTask + ", " + rest + ");");
    }
    std::vector<WEBCON_USER_INFO> users;
    uint32_t status = kUnwritten;
};

TEST_F(WebConUsersTest, ListsOnlyUsersWithAPendingTask) {
    InsertUser("zero", "0");
    InsertUser("null", "NULL");
    InsertUser("negative", "-1");
    InsertUser("positive", "7");
    users.resize(3);  // left from an earlier call
    ASSERT_TRUE(GetUserListForPendingTask(&users, &status));
    EXPECT_EQ(status, 0u);
    ASSERT_EQ(users.size(), 2u);
    EXPECT_STREQ(reinterpret_cast<const char*>(users[0].Username), "negative");
    EXPECT_EQ(int32_t{users[0].PendingTask}, -1);
    EXPECT_STREQ(reinterpret_cast<const char*>(users[1].Username), "positive");
    EXPECT_EQ(int32_t{users[1].PendingTask}, 7);
}

TEST_F(WebConUsersTest, ColumnsLandInTheirMembers) {
    const std::string name("adm\0in'\x01", 8);
    const std::string password("S3cret!\0\xff", 9);
    InsertUser(name, "2",
               "'{6F2A-guid}', " + Encoded(password) + ", 300, 513, 'admin@example.test', " +
                   Quoted("\xc3\xa9t\xc3\xa9-Tq9z") + ", '  +1x', 1, 8589934593, -4");
    ASSERT_TRUE(GetUserListForPendingTask(&users, &status));
    ASSERT_EQ(users.size(), 1u);
    const WEBCON_USER_INFO& user = users[0];
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(user.Username), 200),
              name + std::string(192, '\0'));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(user.Password), 200),
              password + std::string(191, '\0'));
    EXPECT_STREQ(user.UserGUID, "{6F2A-guid}");
    EXPECT_EQ(user.UserType, 44) << "low 8 bits of 300";
    EXPECT_EQ(user.UserStatus, 1) << "low 8 bits of 513";
    EXPECT_STREQ(user.EmailId, "admin@example.test");
    EXPECT_EQ(TempPasswordOf(user), u"\u00e9t\u00e9-Tq9z");
    EXPECT_EQ(user.IsTempPwdAuthenticated, 1) << "decimal text read up to its first non-digit";
    EXPECT_EQ(user.IsAdminEmailIdSet, 1);
    EXPECT_EQ(int64_t{user.LockTime}, 8589934593) << "more than 32 bits";
    EXPECT_EQ(int32_t{user.LoginAttempts}, -4);

    EXPECT_FALSE(logs.AnyTextContains("S3cret"));
    EXPECT_FALSE(logs.AnyTextContains("Tq9z"));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_INFO, "GetUserListForPendingTask", "Copying password..."));
}

TEST_F(WebConUsersTest, LongTextsAreCutToTheirMembers) {
    const struct {
        const char* name;
        std::string rest;
        std::string guid;
        std::string email;
        std::u16string tempPassword;
    } cases[] = {
        {"at the limits",
         "'" + std::string(39, 'g') + "', NULL, 0, 0, '" + std::string(349, 'e') +
             "', '0123456789', 0, 0, 0, 0",
         std::string(39, 'g'), std::string(349, 'e'), u"0123456789"},
        {"beyond them",
         "'" + std::string(45, 'g') + "', NULL, 0, 0, '" + std::string(400, 'e') +
             "', '0123456789A', 0, 0, 0, 0",
         std::string(39, 'g'), std::string(349, 'e'), u""},
    };
    for (const auto& c : cases) {
        ExecRaw("delete from WebConUsers;");
        InsertUser(std::string(250, 'u'), "1", c.rest);
        status = kUnwritten;
        ASSERT_TRUE(GetUserListForPendingTask(&users, &status)) << c.name;
        EXPECT_EQ(status, 0u) << c.name;
        ASSERT_EQ(users.size(), 1u) << c.name;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(users[0].Username), 200),
                  std::string(200, 'u'))
            << c.name;
        EXPECT_EQ(std::string(users[0].UserGUID), c.guid) << c.name;
        EXPECT_EQ(std::string(users[0].EmailId), c.email) << c.name;
        EXPECT_EQ(TempPasswordOf(users[0]), c.tempPassword) << c.name;
    }
}

TEST_F(WebConUsersTest, NullCellsGiveEmptyMembers) {
    ExecRaw("insert into WebConUsers (PendingTask) values (3);");
    ASSERT_TRUE(GetUserListForPendingTask(&users, &status));
    ASSERT_EQ(users.size(), 1u);
    WEBCON_USER_INFO expected{};
    expected.PendingTask = 3;
    EXPECT_EQ(std::memcmp(&users[0], &expected, sizeof expected), 0);
}

TEST_F(WebConUsersTest, MissingTableOrNoPendingUserGivesStatus1AndAnEmptyList) {
    InsertUser("idle", "0");
    users.resize(2);
    EXPECT_FALSE(GetUserListForPendingTask(&users, &status));
    EXPECT_EQ(status, 1u);
    EXPECT_TRUE(users.empty());
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "GetUserListForPendingTask",
                              "User not found (i.e all users pending task id zero)"));

    ExecRaw("drop table WebConUsers;");
    users.resize(2);
    status = kUnwritten;
    EXPECT_FALSE(GetUserListForPendingTask(&users, &status));
    EXPECT_EQ(status, 1u);
    EXPECT_TRUE(users.empty());
    EXPECT_TRUE(QueryRaw("select name from sqlite_master where name = 'WebConUsers'").empty());
}

TEST_F(WebConUsersTest, BadStoredNameKeepsTheRecordsBeforeIt) {
    InsertUser("first", "1");
    ExecRaw("insert into WebConUsers (Username, PendingTask) values (char(5, 1, 4), 1);");
    EXPECT_FALSE(GetUserListForPendingTask(&users, &status));
    EXPECT_EQ(status, 11u);
    ASSERT_EQ(users.size(), 1u);
    EXPECT_STREQ(reinterpret_cast<const char*>(users[0].Username), "first");
    EXPECT_TRUE(
        logs.AnyTextContains("SQLite Exception:(Error -> CPPSQLITE_ERROR[1000]: "
                             "Cannot decode binary)"));
}

TEST_F(WebConUsersTest, RefusesANullListAndKeepsTheListWhenTheFileCannotOpen) {
    EXPECT_FALSE(GetUserListForPendingTask(nullptr, &status));
    EXPECT_EQ(status, 3u);

    users.resize(2);
    DornhelmSetFailure(true);
    status = kUnwritten;
    EXPECT_FALSE(GetUserListForPendingTask(&users, &status));
    EXPECT_EQ(status, 11u);
    EXPECT_EQ(users.size(), 2u);
}

}  // namespace
