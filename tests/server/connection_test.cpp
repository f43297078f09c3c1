// The database-access stand-in's connection pair against the test server.
#include <chrono>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <mysql++/dbdriver.h>
#include <mysql++/mysql++.h>

#include "platform/pelmor/pelmor.h"
#include "platform/pelmor/pelmor_control.h"
#include "tests/support/server_fixture.h"

namespace {

// Checks how database connections are opened, configured and closed, including what happens when
// the server is stopped or frozen. The tests open through DBOpenMySQLDatabase, look at the session
// with small queries or at the driver's options, and close through DBCloseMySQLDatabase, which
// also sets the caller's pointer to null. Injected faults and stopping the server cover failed
// opens. The last test freezes the server and times three blocked calls, then thaws it and shows
// that a new connection works. The open and close counters tie the tests together, as a leak shows
// up as a difference between them.
class PelmorConnectionTest : public ServerTest {};

// The query must give at least one row with one column, because the first cell is read without a
// check. The length is passed along so that the text does not end at an embedded zero byte.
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
    // Compared with 1 and not just with each other, so the counters have to start at zero for this
    // test.
    EXPECT_EQ(PelmorOpenCount(), 1u);
    EXPECT_EQ(PelmorCloseCount(), 1u);
}

TEST_F(PelmorConnectionTest, MultiStatementsAndResultsAreOn) {
    mysqlpp::Connection* connection = nullptr;
    ASSERT_TRUE(DBOpenMySQLDatabase(&connection));
    mysqlpp::Query query = connection->query("select 1; select 2;");
    mysqlpp::StoreQueryResult first = query.store();
    ASSERT_TRUE(query.more_results());
    // Reading the second result also leaves nothing pending on the connection when it is closed.
    mysqlpp::StoreQueryResult second = query.store_next();
    EXPECT_EQ(std::string(second[0][0].data()), "2");
    DBCloseMySQLDatabase(&connection);
}

TEST_F(PelmorConnectionTest, CloseAcceptsANullConnection) {
    mysqlpp::Connection* connection = nullptr;
    DBCloseMySQLDatabase(&connection);
    DBCloseMySQLDatabase(nullptr);
    // Neither a null connection nor a null pointer to one counts as a close, which keeps the open
    // and close counts comparable after a failed open.
    EXPECT_EQ(PelmorCloseCount(), 0u);
}

TEST_F(PelmorConnectionTest, InjectedOpenFailures) {
    mysqlpp::Connection* connection = nullptr;
    PelmorFailNextOpen(PelmorOpenFault::ReturnFalse);
    EXPECT_FALSE(DBOpenMySQLDatabase(&connection));
    EXPECT_EQ(connection, nullptr);
    // This fault reports success but hands back no connection. Callers therefore have to test the
    // pointer as well as the result, as Opens does below.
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

namespace {

constexpr unsigned kDefaultConnectTimeout = 10;
constexpr unsigned kDefaultReadWriteTimeout = 30;

struct TimeoutCase {
    // Passed to SetEnvironment as they are, so null and an empty string are separate cases.
    const char* connect;  // environment values, null for unset
    const char* read;
    const char* write;
    unsigned expectedConnect;
    unsigned expectedRead;
    unsigned expectedWrite;
};

TEST_F(PelmorConnectionTest, TimeoutsComeFromTheEnvironmentAndInvalidOnesFallBackToDefaults) {
    const unsigned c = kDefaultConnectTimeout;
    const unsigned rw = kDefaultReadWriteTimeout;
    // The values 3600 and 3601 mark the upper edge: the first is taken, the second gives the
    // default. Text is accepted only as a whole number, so "2s" with its suffix and " 2" with its
    // leading space both fall back, as does a number too large for the type. Each variable is
    // judged by itself: in the last row the connect timeout stays 3600 while the other two become
    // 30.
    const TimeoutCase cases[] = {
        {nullptr, nullptr, nullptr, c, rw, rw},
        {"3", "4", "5", 3, 4, 5},
        {"0", "-1", "", c, rw, rw},  // 0 would mean no bound
        {"2s", " 2", "abc", c, rw, rw},
        {"3600", "3601", "99999999999999999999", 3600, rw, rw},
    };
    for (const TimeoutCase& test : cases) {
        // The environment is set before the open, and a new connection is made for each case,
        // since the timeouts are looked at on the connection that was opened under them.
        SetEnvironment("PELMOR_DB_CONNECT_TIMEOUT", test.connect);
        SetEnvironment("PELMOR_DB_READ_TIMEOUT", test.read);
        SetEnvironment("PELMOR_DB_WRITE_TIMEOUT", test.write);
        mysqlpp::Connection* connection = nullptr;
        ASSERT_TRUE(DBOpenMySQLDatabase(&connection));
        const st_mysql_options options = connection->driver()->get_options();
        const std::string given = std::string(test.connect ? test.connect : "<unset>") + ", " +
                                  (test.read ? test.read : "<unset>") + ", " +
                                  (test.write ? test.write : "<unset>");
        EXPECT_EQ(options.connect_timeout, test.expectedConnect) << given;
        EXPECT_EQ(options.read_timeout, test.expectedRead) << given;
        EXPECT_EQ(options.write_timeout, test.expectedWrite) << given;
        DBCloseMySQLDatabase(&connection);
    }
}

// A frozen server accepts connections and reads nothing: with short timeouts
// a call must fail within about the timeout rather than wait for the thaw.
constexpr char kShortTimeout[] = "1";
constexpr double kBoundSeconds = 5.0;  // the timeout and a generous margin
// Longer than the bound, so a call that is slow but does return is reported with its measured
// time.
constexpr auto kHangDeadline = std::chrono::seconds(20);

// Turns the library's exception into false, so that a failure can be recorded as a plain result by
// the timed calls.
bool Runs(mysqlpp::Connection& connection, const std::string& sql) {
    try {
        connection.query(sql).store();
        return true;
    } catch (const mysqlpp::Exception&) {
        return false;
    }
}

bool Opens() {
    mysqlpp::Connection* connection = nullptr;
    const bool opened = DBOpenMySQLDatabase(&connection) && connection != nullptr;
    // Runs after a failed open too, which works because closing a null connection does nothing.
    DBCloseMySQLDatabase(&connection);
    return opened;
}

TEST_F(PelmorConnectionTest, CallsOnAFrozenServerFailWithinTheTimeoutsAndWorkOnceThawed) {
    SetConnectionTimeouts(kShortTimeout);
    // Both connections are opened before the freeze, as an open would itself fail during it. They
    // are separate because a connection whose call timed out is no use for testing another call.
    mysqlpp::Connection* reader = nullptr;
    mysqlpp::Connection* writer = nullptr;
    ASSERT_TRUE(DBOpenMySQLDatabase(&reader));
    ASSERT_TRUE(DBOpenMySQLDatabase(&writer));
    // More than the socket buffers hold, so that sending it waits on the server.
    const std::string large = "select '" + std::string(8 << 20, 'x') + "';";
    const struct {
        const char* what;
        std::function<bool()> call;
    } cases[] = {
        {"opening a connection", [] { return Opens(); }},
        {"a query in flight", [reader] { return Runs(*reader, "select 1;"); }},
        {"a statement too large to send", [writer, &large] { return Runs(*writer, large); }},
    };
    // Starts at 1, so a call that never finishes counts as a success and fails the check below.
    // The elements are int because vector<bool> packs its elements into shared bits, which
    // separate threads could not write independently.
    std::vector<int> succeeded(std::size(cases), 1);
    std::vector<std::function<void()>> calls;
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The index is captured by value, since the loop variable has changed or gone by the time
        // the call runs.
        calls.push_back([&, i] { succeeded[i] = cases[i].call(); });
    }
    FreezeServer();
    const std::vector<double> seconds = TimeCalls(calls, kHangDeadline);
    // Thawed before the results are judged, so the server is running again for the closes and for
    // the new connection below.
    ThawServer();
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_FALSE(succeeded[i]) << cases[i].what;
        EXPECT_LT(seconds[i], kBoundSeconds) << cases[i].what;
    }
    DBCloseMySQLDatabase(&reader);
    DBCloseMySQLDatabase(&writer);
    mysqlpp::Connection* next = nullptr;
    ASSERT_TRUE(DBOpenMySQLDatabase(&next));
    EXPECT_EQ(QueryOne(*next, "select 1"), "1");
    DBCloseMySQLDatabase(&next);
    EXPECT_EQ(PelmorOpenCount(), PelmorCloseCount());
}

}  // namespace
