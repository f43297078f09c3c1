// The database-access stand-in's connection pair against the test server.
#include <mysql++/mysql++.h>

#include "platform/pelmor/pelmor.h"
#include "platform/pelmor/pelmor_control.h"
#include "tests/support/server_fixture.h"

namespace {

class PelmorConnectionTest : public ServerTest {};

std::string QueryOne(mysqlpp::Connection& connection, const char* sql) {
    mysqlpp::StoreQueryResult result = connection.query(sql).store();
    return std::string(result[0][0].data(), result[0][0].length());
}

TEST_F(PelmorConnectionTest, OpenGivesAUtf8mb4AutocommitConnectionAndCloseNullsIt) {
    mysqlpp::Connection* connection = nullptr;
    ASSERT_TRUE(DBOpenMySQLDatabase(&connection));
    ASSERT_NE(connection, nullptr);
    EXPECT_TRUE(connection->connected());
    EXPECT_EQ(QueryOne(*connection, "select @@character_set_connection"), "utf8mb4");
    EXPECT_EQ(QueryOne(*connection, "select @@autocommit"), "1");
    DBCloseMySQLDatabase(&connection);
    EXPECT_EQ(connection, nullptr);
    EXPECT_EQ(PelmorOpenCount(), 1u);
    EXPECT_EQ(PelmorCloseCount(), 1u);
}

TEST_F(PelmorConnectionTest, MultiStatementsAndResultsAreOn) {
    mysqlpp::Connection* connection = nullptr;
    ASSERT_TRUE(DBOpenMySQLDatabase(&connection));
    mysqlpp::Query query = connection->query("select 1; select 2;");
    mysqlpp::StoreQueryResult first = query.store();
    ASSERT_TRUE(query.more_results());
    mysqlpp::StoreQueryResult second = query.store_next();
    EXPECT_EQ(std::string(second[0][0].data()), "2");
    DBCloseMySQLDatabase(&connection);
}

TEST_F(PelmorConnectionTest, CloseAcceptsANullConnection) {
    mysqlpp::Connection* connection = nullptr;
    DBCloseMySQLDatabase(&connection);
    DBCloseMySQLDatabase(nullptr);
    EXPECT_EQ(PelmorCloseCount(), 0u);
}

TEST_F(PelmorConnectionTest, InjectedOpenFailures) {
    mysqlpp::Connection* connection = nullptr;
    PelmorFailNextOpen(PelmorOpenFault::ReturnFalse);
    EXPECT_FALSE(DBOpenMySQLDatabase(&connection));
    EXPECT_EQ(connection, nullptr);
    PelmorFailNextOpen(PelmorOpenFault::ReturnNullTrue);
    EXPECT_TRUE(DBOpenMySQLDatabase(&connection));
    EXPECT_EQ(connection, nullptr);
    EXPECT_TRUE(DBOpenMySQLDatabase(&connection)) << "a fault applies to one open only";
    DBCloseMySQLDatabase(&connection);
}

}  // namespace

namespace {

TEST_F(PelmorConnectionTest, OpenFailsWhileTheServerIsDownAndWorksAgainAfter) {
    StopServer();
    mysqlpp::Connection* connection = nullptr;
    EXPECT_FALSE(DBOpenMySQLDatabase(&connection));
    EXPECT_EQ(connection, nullptr);
    ResumeServer();
    ASSERT_TRUE(DBOpenMySQLDatabase(&connection));
    DBCloseMySQLDatabase(&connection);
}

}  // namespace
