#include "tests/support/local_fixture.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "platform/dornhelm/dornhelm_control.h"
#include "platform/windows/win32_shim.h"

std::u16string ToUtf16(const std::string& text) {
    if (text.empty()) return {};
    int units = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::u16string converted(static_cast<size_t>(units), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &converted[0], units);
    converted.pop_back();
    return converted;
}

void LocalStoreTest::SetUp() {
    std::string pattern = (std::filesystem::temp_directory_path() / "morvelan-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    configDir_ = pattern;
    DornhelmSetFailure(false);
    DornhelmSetConfigDir(ToUtf16(configDir_ + "/"));
    logs.Start();
}

void LocalStoreTest::TearDown() {
    logs.Stop();
    DornhelmResetConfigDir();
    DornhelmSetFailure(false);
    std::error_code ignored;
    std::filesystem::permissions(configDir_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(configDir_, ignored);
}

bool LocalStoreTest::DatabaseFileExists() const {
    return std::filesystem::exists(DatabasePath());
}

void LocalStoreTest::ExecRaw(const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(DatabasePath().c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    int result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    std::string message = error != nullptr ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(result, SQLITE_OK) << message << " in " << sql;
}

std::vector<std::string> LocalStoreTest::QueryRaw(const std::string& sql) {
    std::vector<std::string> values;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(DatabasePath().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(statement, 0);
        values.push_back(text != nullptr ? reinterpret_cast<const char*>(text) : "<null>");
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return values;
}
