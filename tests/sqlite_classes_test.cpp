// The classes over the embedded SQL engine, on a scratch file.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <unistd.h>
#include <fstream>
#include <string>

#include "database/cppsqlite3.h"

namespace {

class SqliteClassesTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = (std::filesystem::temp_directory_path() /
                 ("cppsqlite3-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".db"))
                    .string();
        std::filesystem::remove(path_);
        db.OpenFile(path_.c_str());
    }
    void TearDown() override {
        db.CloseFile();
        std::filesystem::remove(path_);
    }

    std::string path_;
    CppSQLite3DB db;
};

std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const CppSQLite3Exception& error) {
        return error.Message();
    }
    return "<no exception>";
}

TEST(SqliteCodeNameTest, NamesEveryCodeOfTheTableAndUnknownOtherwise) {
    struct Case {
        int code;
        const char* name;
    } cases[] = {{0, "SQLITE_OK"},        {1, "SQLITE_ERROR"},     {5, "SQLITE_BUSY"},
                 {14, "SQLITE_CANTOPEN"}, {25, "SQLITE_RANGE"},    {26, "UNKNOWN_ERROR"},
                 {99, "UNKNOWN_ERROR"},   {100, "SQLITE_ROW"},     {101, "SQLITE_DONE"},
                 {102, "UNKNOWN_ERROR"},  {1000, "CPPSQLITE_ERROR"}, {1001, "UNKNOWN_ERROR"},
                 {-1, "UNKNOWN_ERROR"},   {261, "UNKNOWN_ERROR"} /* SQLITE_BUSY_RECOVERY */};
    for (const Case& c : cases) EXPECT_STREQ(SqliteCodeName(c.code), c.name) << c.code;
}

TEST(CppSQLite3ExceptionTest, FormatsNameCodeAndDetailAndCopiesTheMessage) {
    CppSQLite3Exception error(CPPSQLITE_ERROR, "Database not open");
    EXPECT_STREQ(error.Message(), "CPPSQLITE_ERROR[1000]: Database not open");
    CppSQLite3Exception copy(error);
    EXPECT_STREQ(copy.Message(), error.Message());
    EXPECT_NE(copy.Message(), error.Message()) << "the copy owns its own text";
    EXPECT_STREQ(CppSQLite3Exception(5, nullptr).Message(), "SQLITE_BUSY[5]: ");
}

TEST(ClosedConnectionTest, EveryRunRefusesWithDatabaseNotOpen) {
    CppSQLite3DB closed;
    const std::string expected = "CPPSQLITE_ERROR[1000]: Database not open";
    EXPECT_EQ(MessageOf([&] { closed.RunUpdate("select 1"); }), expected);
    EXPECT_EQ(MessageOf([&] { closed.RunQuery("select 1"); }), expected);
    EXPECT_EQ(MessageOf([&] { closed.LoadTable("select 1"); }), expected);
    EXPECT_EQ(MessageOf([&] { closed.RunScalar("select 1"); }), expected);
    closed.CloseFile();  // closing a closed connection does nothing
}

TEST_F(SqliteClassesTest, ANullSqlTextIsRefusedNotReportedAsSuccess) {
    const std::string expected = "CPPSQLITE_ERROR[1000]: Cannot allocate memory";
    EXPECT_EQ(MessageOf([&] { db.RunUpdate(nullptr); }), expected);
    EXPECT_EQ(MessageOf([&] { db.RunQuery(nullptr); }), expected);
    EXPECT_EQ(MessageOf([&] { db.LoadTable(nullptr); }), expected);
    EXPECT_EQ(MessageOf([&] { db.RunScalar(nullptr); }), expected);
}

TEST_F(SqliteClassesTest, RunUpdateRunsEveryStatementAndReturnsTheChangeCount) {
    db.RunUpdate("create table t (a integer, Data text); insert into t values (1, 'x');");
    EXPECT_EQ(db.RunUpdate("insert into t values (2, 'y'); insert into t values (3, 'z');"), 1);
    EXPECT_EQ(db.RunUpdate("update t set a = a + 1;"), 3);
    EXPECT_EQ(MessageOf([&] { db.RunUpdate("insert into missing values (1);"); }),
              "SQLITE_ERROR[1]: no such table: missing");
}

TEST_F(SqliteClassesTest, QueryWithoutRowIsAtEndWithItsColumns) {
    db.RunUpdate("create table t (a integer, Data text);");
    CppSQLite3Query query;
    query = db.RunQuery("select a, Data from t;");
    EXPECT_TRUE(query.AtEnd());
    EXPECT_EQ(query.ColumnCount(), 2);
    EXPECT_EQ(query.Int64Column("a"), 0);
    EXPECT_STREQ(query.TextColumn("Data"), "");
    EXPECT_TRUE(query.IsNullColumn("a"));
    EXPECT_TRUE(query.IsNullColumn("Data"));
}

TEST_F(SqliteClassesTest, QueryStandsOnTheFirstRowAndMatchesNamesExactly) {
    db.RunUpdate("create table t (a integer, Data text);"
                 "insert into t values (7, 'first'); insert into t values (8, 'second');");
    CppSQLite3Query query = db.RunQuery("select a, Data, a as a from t order by a;");
    EXPECT_FALSE(query.AtEnd());
    EXPECT_EQ(query.Int64Column("a"), 7);
    EXPECT_STREQ(query.TextColumn("Data"), "first");
    EXPECT_EQ(query.ColumnType(0), SQLITE_INTEGER);
    EXPECT_EQ(MessageOf([&] { query.TextColumn("data"); }),
              "CPPSQLITE_ERROR[1000]: Invalid field name requested");
    EXPECT_EQ(MessageOf([&] { query.TextColumn(nullptr); }),
              "CPPSQLITE_ERROR[1000]: Invalid field name requested");
    EXPECT_EQ(MessageOf([&] { query.ColumnType(3); }),
              "CPPSQLITE_ERROR[1000]: Invalid field index requested");
    EXPECT_EQ(MessageOf([&] { query.ColumnType(-1); }),
              "CPPSQLITE_ERROR[1000]: Invalid field index requested");
}

TEST_F(SqliteClassesTest, AssignmentMovesTheStatement) {
    db.RunUpdate("create table t (a integer); insert into t values (1);");
    CppSQLite3Query first = db.RunQuery("select a from t;");
    CppSQLite3Query second;
    second = std::move(first);
    EXPECT_EQ(second.Int64Column("a"), 1);
    EXPECT_EQ(MessageOf([&] { first.AtEnd(); }),
              "CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer");
    second.Finalize();
    EXPECT_EQ(MessageOf([&] { second.AtEnd(); }),
              "CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer");
}

TEST_F(SqliteClassesTest, DefaultQueryHasNoStatement) {
    CppSQLite3Query query;
    const std::string expected = "CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer";
    EXPECT_EQ(MessageOf([&] { query.AtEnd(); }), expected);
    EXPECT_EQ(MessageOf([&] { query.ColumnCount(); }), expected);
    EXPECT_EQ(MessageOf([&] { query.TextColumn("a"); }), expected);
}

TEST_F(SqliteClassesTest, RunScalarCases) {
    db.RunUpdate("create table t (a integer); create table empty (a integer);"
                 "insert into t values (NULL);");
    EXPECT_EQ(db.RunScalar("select count(*) from empty;"), 0);
    EXPECT_EQ(db.RunScalar("select a from t;"), 0) << "NULL reads as 0";
    EXPECT_EQ(db.RunScalar("select 8589934590;"), -2) << "the low 32 bits";
    EXPECT_EQ(MessageOf([&] { db.RunScalar("select a from empty;"); }),
              "CPPSQLITE_ERROR[1000]: Invalid scalar query");
    EXPECT_EQ(MessageOf([&] { db.RunScalar(""); }),
              "CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer");
}

TEST_F(SqliteClassesTest, TableCellsByNameAndRow) {
    db.RunUpdate("create table t (a integer, Data text);"
                 "insert into t values (1, 'one'); insert into t values (2, NULL);");
    CppSQLite3Table table;
    table = db.LoadTable("select a, Data from t order by a;");
    ASSERT_EQ(table.RowCount(), 2);
    EXPECT_STREQ(table.Cell("Data"), "one");
    table.SelectRow(1);
    EXPECT_STREQ(table.Cell("a"), "2");
    EXPECT_EQ(table.Cell("Data"), nullptr);
    EXPECT_TRUE(table.IsNullCell("Data"));
    EXPECT_STREQ(table.CellOrEmpty("Data"), "");
    EXPECT_EQ(MessageOf([&] { table.SelectRow(2); }),
              "CPPSQLITE_ERROR[1000]: Invalid row index requested");
    EXPECT_EQ(MessageOf([&] { table.SelectRow(-1); }),
              "CPPSQLITE_ERROR[1000]: Invalid row index requested");
    EXPECT_STREQ(table.Cell("a"), "2") << "a refused row leaves the current one";
    EXPECT_EQ(MessageOf([&] { table.Cell("DATA"); }),
              "CPPSQLITE_ERROR[1000]: Invalid field name requested");
}

TEST_F(SqliteClassesTest, EmptyResultHasNoColumnsAndMovedTablesReleaseOnce) {
    db.RunUpdate("create table t (a integer);");
    CppSQLite3Table table;
    table = db.LoadTable("select a from t;");
    EXPECT_EQ(table.RowCount(), 0);
    EXPECT_EQ(MessageOf([&] { table.Cell("a"); }),
              "CPPSQLITE_ERROR[1000]: Invalid field name requested");
    CppSQLite3Table other(std::move(table));
    EXPECT_EQ(MessageOf([&] { table.RowCount(); }),
              "CPPSQLITE_ERROR[1000]: Null Results pointer");
    EXPECT_EQ(other.RowCount(), 0);
}

TEST_F(SqliteClassesTest, LoadTableErrorCarriesTheEngineText) {
    EXPECT_EQ(MessageOf([&] { db.LoadTable("select * from missing;"); }),
              "SQLITE_ERROR[1]: no such table: missing");
}

TEST_F(SqliteClassesTest, HasTableQuotesTheName) {
    db.RunUpdate("create table \"it's\" (a integer);");
    EXPECT_TRUE(db.HasTable("it's"));
    EXPECT_FALSE(db.HasTable("x' or '1'='1"));
    EXPECT_FALSE(db.HasTable("missing"));
}

TEST_F(SqliteClassesTest, FormatBufferQuotesTextsAndGivesNullForNull) {
    SqlFormatBuffer sql;
    EXPECT_STREQ(sql.Format("%Q %q %d %u %lu %lld", "o'brien", "a'b", -3, 4u, 4294967295ul,
                            static_cast<long long>(-9)),
                 "'o''brien' a''b -3 4 4294967295 -9");
    EXPECT_STREQ(sql.Format("%Q", static_cast<const char*>(nullptr)), "NULL");
}

TEST(FileErrorsTest, NotADatabaseGivesCode26UnknownError) {
    std::string path = (std::filesystem::temp_directory_path() /
                        ("not-a-db-" + std::to_string(::getpid()))).string();
    std::ofstream(path) << std::string(4096, 'x');
    CppSQLite3DB db;
    db.OpenFile(path.c_str());
    std::string message = MessageOf([&] { db.RunScalar("select count(*) from sqlite_master;"); });
    EXPECT_EQ(message.rfind("UNKNOWN_ERROR[26]: ", 0), 0u) << message;
    db.CloseFile();
    std::filesystem::remove(path);
}

TEST(FileErrorsTest, MissingDirectoryGivesCantOpenAndKeepsTheHandleToClose) {
    CppSQLite3DB db;
    std::string message = MessageOf([&] { db.OpenFile("/nonexistent-dir/x/morvelan.db"); });
    EXPECT_EQ(message.rfind("SQLITE_CANTOPEN[14]: ", 0), 0u) << message;
    db.CloseFile();
    db.CloseFile();
}

}  // namespace
