// Opening, table creation and closing of morvelan.db, and the UTF-8
// conversions.
#include <filesystem>
#include <fstream>

#include "database/comdbfun.h"
#include "platform/dornhelm/dornhelm_control.h"
#include "tests/support/local_fixture.h"

namespace {

using LocalSettingsFileTest = LocalStoreTest;

// A directory text of exactly `units` UTF-16 units ending in '/'.
std::u16string DirectoryOfLength(size_t units) {
    // Needs at least one unit, since the first and last are overwritten. The leading slash makes
    // the path absolute. For 248 units the name between the slashes has 246 characters.
    std::u16string directory(units, u'd');
    directory[0] = u'/';
    directory.back() = u'/';
    return directory;
}

TEST_F(LocalSettingsFileTest, OpensAndCreatesTheFileInTheConfigurationDirectory) {
    CppSQLite3DB db;
    ASSERT_TRUE(OpenLocalDatabase(db));
    EXPECT_TRUE(DatabaseFileExists());
    EXPECT_TRUE(CloseLocalDatabase(db));
    // OpenLocalDatabase and CloseLocalDatabase log under the names OpenDatabase and CloseDatabase,
    // which is why the checks look for those.
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_INFO, "OpenDatabase", "Entry."));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_INFO, "OpenDatabase", "Exit."));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_INFO, "CloseDatabase", "Exit."));
    for (const auto& record : logs.Records()) {
        EXPECT_EQ(record.module, "morvelan.dll");
        EXPECT_EQ(record.sourceFile, ".\\comdbfun.cpp");
    }
}

TEST_F(LocalSettingsFileTest, UnavailableConfigurationDirectory) {
    DornhelmSetFailure(true);
    CppSQLite3DB db;
    EXPECT_FALSE(OpenLocalDatabase(db));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "OpenDatabase", "GetAdmnConConfigDir failed."));
}

TEST_F(LocalSettingsFileTest, DirectoryLengthLimitIs248Units) {
    // 248 units + "morvelan.db" + terminator fill the 260-unit buffer. The
    // directory need not exist for the path test: the 248 case then fails
    // at the open, after the path was built.
    CppSQLite3DB db;
    DornhelmSetConfigDir(DirectoryOfLength(248));
    EXPECT_FALSE(OpenLocalDatabase(db));
    // Both lengths make the open fail, so the log tells them apart: at 248 the path is built and
    // SQLite refuses it, at 249 the path itself does not fit.
    EXPECT_FALSE(logs.AnyTextContains("StringCchCatW failed"));
    EXPECT_TRUE(logs.AnyTextContains("DB open error. (Err = SQLITE_CANTOPEN[14]: "));

    // The second case must produce its own message.
    logs.Clear();
    DornhelmSetConfigDir(DirectoryOfLength(249));
    EXPECT_FALSE(OpenLocalDatabase(db));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "OpenDatabase",
                              "StringCchCatW failed (ErrCode -> 0x8007007A)"));
}

// The counterpart to the limit test: with a directory that exists, the longest permitted path
// really opens.
TEST_F(LocalSettingsFileTest, DirectoryOf248UnitsOpens) {
    std::string directory = ConfigDir() + "/";
    while (directory.size() < 247) directory += "n";
    directory += "/";
    // Stops the test if the temporary directory was already too long to be padded to this length.
    ASSERT_EQ(directory.size(), 248u);
    std::filesystem::create_directories(directory);
    DornhelmSetConfigDir(ToUtf16(directory));
    CppSQLite3DB db;
    ASSERT_TRUE(OpenLocalDatabase(db));
    EXPECT_TRUE(CloseLocalDatabase(db));
    EXPECT_TRUE(std::filesystem::exists(directory + "morvelan.db"));
}

TEST_F(LocalSettingsFileTest, NoSeparatorIsAdded) {
    // The text ends in "glued-" and not in a slash, so the file name is appended to it and the
    // file lands one level higher.
    DornhelmSetConfigDir(ToUtf16(ConfigDir() + "/glued-"));
    CppSQLite3DB db;
    ASSERT_TRUE(OpenLocalDatabase(db));
    CloseLocalDatabase(db);
    EXPECT_TRUE(std::filesystem::exists(ConfigDir() + "/glued-morvelan.db"));
}

TEST_F(LocalSettingsFileTest, MissingDirectoryIsNotCreated) {
    // SQLite creates a missing file but not a missing directory.
    DornhelmSetConfigDir(ToUtf16(ConfigDir() + "/missing/"));
    CppSQLite3DB db;
    EXPECT_FALSE(OpenLocalDatabase(db));
    EXPECT_TRUE(logs.AnyTextContains("DB open error. (Err = SQLITE_CANTOPEN[14]: "));
    EXPECT_FALSE(std::filesystem::exists(ConfigDir() + "/missing"));
}

TEST_F(LocalSettingsFileTest, PathThatIsNotValidUtf16) {
    std::u16string directory = ToUtf16(ConfigDir() + "/");
    // Half of a surrogate pair has no UTF-8 form, so the conversion fails before any open is
    // tried.
    directory += u'\xD800';  // a lone surrogate
    directory += u'/';
    DornhelmSetConfigDir(directory);
    CppSQLite3DB db;
    EXPECT_FALSE(OpenLocalDatabase(db));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "OpenDatabase", "morvelan.db UTF8 failed."));
}

TEST_F(LocalSettingsFileTest, NonAsciiDirectory) {
    // Holds characters of one, two, three and four UTF-8 bytes; the last is a surrogate pair in
    // UTF-16.
    std::string directory = ConfigDir() + "/K\xC3\xB6nfig \xE2\x82\xAC \xF0\x9F\x94\x91/";
    std::filesystem::create_directories(directory);
    DornhelmSetConfigDir(ToUtf16(directory));
    CppSQLite3DB db;
    ASSERT_TRUE(OpenLocalDatabase(db));
    CloseLocalDatabase(db);
    EXPECT_TRUE(std::filesystem::exists(directory + "morvelan.db"));
}

TEST_F(LocalSettingsFileTest, CreateTableOnlyWhenMissing) {
    CppSQLite3DB db;
    ASSERT_TRUE(OpenLocalDatabase(db));
    EXPECT_TRUE(CreateTableIfNotExists(db, "T1", "create table T1 (a integer);"));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "CreateTableIfNotExists", "Table not present creating it"));
    logs.Clear();
    // The statement is invalid on purpose: success shows that it is not run when the table exists.
    EXPECT_TRUE(CreateTableIfNotExists(db, "T1", "this is not sql"));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "CreateTableIfNotExists", "Table Already Present"));
    // The branch for an existing table returns without the closing "Exit." message.
    EXPECT_FALSE(logs.Contains(LOG_LEVEL_INFO, "CreateTableIfNotExists", "Exit."));
    EXPECT_FALSE(CreateTableIfNotExists(db, "T2", "create tabel T2;"));
    EXPECT_TRUE(logs.AnyTextContains("Create table failed. (Err = SQLITE_ERROR[1]: "));
    CloseLocalDatabase(db);
}

TEST_F(LocalSettingsFileTest, FileThatIsNotADatabase) {
    // 8192 bytes without a SQLite header.
    std::ofstream(DatabasePath()) << std::string(8192, 'z');
    CppSQLite3DB db;
    ASSERT_TRUE(OpenLocalDatabase(db)) << "the engine reads the header lazily";
    EXPECT_FALSE(CreateTableIfNotExists(db, "T", "create table T (a integer);"));
    // 26 is SQLite's code for a file that is not a database; the wrapper has no name for it and
    // prints UNKNOWN_ERROR.
    EXPECT_TRUE(logs.AnyTextContains("Create table failed. (Err = UNKNOWN_ERROR[26]: "));
    CloseLocalDatabase(db);
}

TEST(Utf8ConversionTest, WideToUtf8) {
    // Starts filled, so the empty input below shows that the old content is replaced and not kept.
    std::string out = "old";
    EXPECT_FALSE(ConvertWideCharToUTF8(nullptr, out));
    EXPECT_TRUE(ConvertWideCharToUTF8(u"", out));
    EXPECT_EQ(out, "");
    EXPECT_TRUE(ConvertWideCharToUTF8(u"a\u00e9\u20ac\U0001F511", out));
    EXPECT_EQ(out, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x94\x91");
    // A low surrogate without the high one before it is refused.
    const char16_t lone[] = {u'a', 0xDC00, 0};
    EXPECT_FALSE(ConvertWideCharToUTF8(lone, out));
}

TEST(Utf8ConversionTest, Utf8ToWideCases) {
    // The size counts UTF-16 units including the terminator, so four units hold at most three
    // characters of this kind.
    char16_t buffer[4] = {u'x', u'x', u'x', u'x'};
    EXPECT_FALSE(ConvertUTF8ToWideChar("abc", buffer, 0));
    EXPECT_EQ(buffer[0], u'x') << "size 0 leaves the buffer untouched";
    EXPECT_FALSE(ConvertUTF8ToWideChar("abc", nullptr, 4));

    EXPECT_TRUE(ConvertUTF8ToWideChar("abc", buffer, 4));
    EXPECT_EQ(std::u16string(buffer), u"abc");

    EXPECT_FALSE(ConvertUTF8ToWideChar("abcd", buffer, 4)) << "no room for the terminator";
    // Unlike size 0, a text that is too long clears the whole buffer, so no partial result
    // remains.
    for (char16_t unit : buffer) EXPECT_EQ(unit, 0);

    // One character becomes two units, and with the terminator it fills the size of 3 exactly.
    EXPECT_TRUE(ConvertUTF8ToWideChar("\xF0\x9F\x94\x91", buffer, 3));
    EXPECT_EQ(buffer[0], 0xD83D);
    EXPECT_EQ(buffer[1], 0xDD11);

    // In order: an overlong slash, an encoded surrogate, a value above U+10FFFF, a sequence cut
    // after two of three bytes, and a stray continuation byte.
    const char* invalid[] = {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\x80"};
    for (const char* text : invalid) {
        EXPECT_FALSE(ConvertUTF8ToWideChar(text, buffer, 4)) << "refused: overlong, surrogate, "
                                                                "above U+10FFFF, cut, stray";
    }
}

}  // namespace
