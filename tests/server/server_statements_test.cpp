// Statements and the prepared statement on connections of the test server.
#include <cstring>
#include <string>
#include <vector>

#include <mysql++/mysql++.h>

#include "database/cppsqlite3.h"
#include "database/server_statements.h"
#include "platform/pelmor/pelmor.h"
#include "tests/support/server_fixture.h"

namespace {

TEST(EscapeBackslashes, DoublesEveryBackslashAndNothingElse) {
    const struct {
        const char* text;
        const char* escaped;
    } cases[] = {
        {"", ""},
        {"no backslash, 'quoted'", "no backslash, 'quoted'"},
        {"a\\b", "a\\\\b"},
        {"\\\\", "\\\\\\\\"},
        {"\\", "\\\\"},
        {"caf\xc3\xa9\\", "caf\xc3\xa9\\\\"},
    };
    for (const auto& c : cases) EXPECT_EQ(EscapeBackslashes(c.text), c.escaped) << c.text;
}

class ServerStatementsTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        if (IsSkipped() || HasFailure()) return;
        Exec("create table if not exists mv_statement_probe (id int auto_increment primary key, "
             "txt varchar(100), num int, bin blob) engine=InnoDB default charset=utf8mb4;"
             "create or replace procedure mv_two_results() begin select 1 as a; select 2 as b; end;");
        Truncate({"mv_statement_probe"});
        ASSERT_TRUE(DBOpenMySQLDatabase(&connection_));
        ASSERT_NE(connection_, nullptr);
    }
    void TearDown() override {
        DBCloseMySQLDatabase(&connection_);
        ServerTest::TearDown();
    }
    // The one cell of a query on the library's connection.
    std::string Scalar(const char* sql) {
        CppMySqlTable table = RunSelect(sql, *connection_);
        table.SelectRow(0);
        const char* value = table.Value(0);
        return value == nullptr ? "<null>" : value;
    }

    mysqlpp::Connection* connection_ = nullptr;
};

TEST_F(ServerStatementsTest, RunSelectOnADisconnectedConnectionThrowsItsOwnText) {
    mysqlpp::Connection never(true);
    try {
        RunSelect("select 1;", never);
        FAIL() << "no exception";
    } catch (const mysqlpp::Exception& error) {
        EXPECT_STREQ(error.what(), "Database connection was disconnected.");
    }
}

TEST_F(ServerStatementsTest, AKilledSessionFailsInsideMySqlpp) {
    Exec("kill connection " + Scalar("select CONNECTION_ID();") + ";");
    for (const char* sql : {"select 1;", "insert into mv_statement_probe (num) values (1);"}) {
        SCOPED_TRACE(sql);
        try {
            RunStatement(*connection_, sql);
            ADD_FAILURE() << "no exception";
        } catch (const mysqlpp::Exception& error) {
            EXPECT_STRNE(error.what(), "Database connection was disconnected.");
        }
    }
    EXPECT_THROW(RunSelect("select 1;", *connection_), mysqlpp::Exception);
}

TEST_F(ServerStatementsTest, FurtherResultSetsAreDrained) {
    CppMySqlTable first = RunSelect("select 'one' as a; select 'two' as b;", *connection_);
    ASSERT_EQ(first.RowCount(), 1);
    first.SelectRow(0);
    EXPECT_STREQ(first.Value("a"), "one");
    CppMySqlTable procedure = RunSelect("call mv_two_results();", *connection_);
    EXPECT_EQ(procedure.RowCount(), 1);
    RunStatement(*connection_, "call mv_two_results();");
    EXPECT_EQ(Scalar("select 'ready';"), "ready") << "the connection is in sync again";
}

TEST_F(ServerStatementsTest, RunSelectOfNoMatchGivesNoRows) {
    EXPECT_EQ(RunSelect("select * from mv_statement_probe;", *connection_).RowCount(), 0);
}

TEST_F(ServerStatementsTest, RunStatementCountsTheFirstStatementsRows) {
    EXPECT_EQ(RunStatement(*connection_,
                           "insert into mv_statement_probe (num) values (1), (2), (3);"),
              3);
    EXPECT_EQ(RunStatement(*connection_,
                           "update mv_statement_probe set num = 0 where num > 1;"
                           "update mv_statement_probe set num = 9;"),
              2);
    EXPECT_EQ(Rows("select count(*) from mv_statement_probe where num = 9;")[0][0], "3")
        << "the second statement ran too";
}

TEST_F(ServerStatementsTest, BackslashesAndApostrophesInQuotedValuesAreStoredExactly) {
    // Doubling backslashes is the escaping only while backslashes escape.
    EXPECT_EQ(Scalar("select @@sql_mode like '%NO_BACKSLASH_ESCAPES%';"), "0");
    EXPECT_EQ(Scalar("select @@character_set_connection;"), "utf8mb4");
    SqlFormatBuffer sql;
    const char* value = "a\\'b\\\\ o'brien \\n";
    RunStatement(*connection_, sql.Format("insert into mv_statement_probe (txt) values (%Q);", value));
    EXPECT_EQ(Rows("select txt from mv_statement_probe;")[0][0], value);
    EXPECT_EQ(Scalar(sql.Format("select count(*) from mv_statement_probe where txt = %Q;", value)),
              "1");
}

TEST_F(ServerStatementsTest, PreparedInsertRunsInTheCallersSession) {
    RunStatement(*connection_, "start transaction;");
    {
        MySqlStatement statement(*connection_);
        ASSERT_TRUE(statement.Prepare("insert into mv_statement_probe (num) values (?);"));
        int32_t number = 41;
        ASSERT_TRUE(BindAndExecute(statement, {{MYSQL_TYPE_LONG, &number, 0}}));
    }
    EXPECT_EQ(Scalar("select count(*) from mv_statement_probe where num = 41;"), "1")
        << "seen inside the caller's transaction";
    EXPECT_EQ(Rows("select count(*) from mv_statement_probe;")[0][0], "0")
        << "not committed, so not seen by another session";
    RunStatement(*connection_, "rollback; ");
    EXPECT_EQ(Scalar("select count(*) from mv_statement_probe;"), "0");
}

TEST_F(ServerStatementsTest, BoundValuesArriveAsGiven) {
    MySqlStatement statement(*connection_);
    ASSERT_TRUE(statement.Prepare("insert into mv_statement_probe (txt, num, bin) values (?,?,?);"));
    const char text[] = "it's\\ caf\xc3\xa9\0hidden";
    int32_t number = -5;
    const unsigned char bytes[] = {0x00, 0x41, 0x00, 0x5c, 0x27, 0xff};
    ASSERT_TRUE(BindAndExecute(statement, {{MYSQL_TYPE_STRING, text, 0},
                                           {MYSQL_TYPE_LONG, &number, 0},
                                           {MYSQL_TYPE_BLOB, bytes, sizeof bytes}}));
    auto rows = Rows("select txt, num, hex(bin) from mv_statement_probe;");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "it's\\ caf\xc3\xa9") << "a text ends at its first zero byte";
    EXPECT_EQ(rows[0][1], "-5");
    EXPECT_EQ(rows[0][2], "0041005C27FF");
}

TEST_F(ServerStatementsTest, PrepareAndBindFailures) {
    MySqlStatement statement(*connection_);
    int32_t number = 1;
    EXPECT_FALSE(BindAndExecute(statement, {{MYSQL_TYPE_LONG, &number, 0}})) << "not prepared";
    EXPECT_FALSE(statement.Prepare("insert into no_such_table values (?);"));
    EXPECT_FALSE(BindAndExecute(statement, {{MYSQL_TYPE_LONG, &number, 0}}));

    ASSERT_TRUE(statement.Prepare("insert into mv_statement_probe (num) values (?);"));
    EXPECT_FALSE(BindAndExecute(statement, {})) << "fewer values than placeholders";
    EXPECT_FALSE(BindAndExecute(statement, std::vector<BIND_PARAM>(25001, {MYSQL_TYPE_LONG, &number, 0})));
    EXPECT_FALSE(BindAndExecute(statement, {{MYSQL_TYPE_BLOB, "x", -1}}));
    ASSERT_TRUE(statement.Prepare("insert into mv_statement_probe (id) values (?);"));
    EXPECT_TRUE(BindAndExecute(statement, {{MYSQL_TYPE_LONG, &number, 0}}));
    EXPECT_FALSE(BindAndExecute(statement, {{MYSQL_TYPE_LONG, &number, 0}}))
        << "a duplicate key is refused";
    EXPECT_EQ(Rows("select count(*) from mv_statement_probe;")[0][0], "1");
}

TEST_F(ServerStatementsTest, ASecondPrepareClosesTheFirstStatement) {
    MySqlStatement statement(*connection_);
    ASSERT_TRUE(statement.Prepare("select ?;"));
    ASSERT_TRUE(statement.Prepare("select ?, ?;"));
    CppMySqlTable status = RunSelect("show session status like 'Com_stmt_close';", *connection_);
    status.SelectRow(0);
    EXPECT_STREQ(status.Value(1), "1");
}

TEST_F(ServerStatementsTest, AStatementOnAConnectionThatIsNotConnectedIsNeverPrepared) {
    mysqlpp::Connection never(true);
    MySqlStatement statement(never);
    EXPECT_FALSE(statement.Prepare("select ?;"));
    int32_t number = 1;
    EXPECT_FALSE(BindAndExecute(statement, {{MYSQL_TYPE_LONG, &number, 0}}));
}

}  // namespace
