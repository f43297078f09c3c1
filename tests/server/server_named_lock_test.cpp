// The per-database user-level lock that serialises the library's
// check-then-write steps on the server.
#include "server/server_named_lock.h"

#include <mysql++/mysql++.h>

#include <vector>

#include "platform/pelmor/pelmor.h"
#include "tests/support/server_fixture.h"

namespace {

constexpr char kName[] = "morvelan_lock_test";

class ServerNamedLockTest : public ServerTest {
protected:
    // A library connection of the test's own, closed at the end.
    mysqlpp::Connection& Open() {
        mysqlpp::Connection* connection = nullptr;
        EXPECT_TRUE(DBOpenMySQLDatabase(&connection));
        connections_.push_back(connection);
        return *connection;
    }
    void TearDown() override {
        for (mysqlpp::Connection*& connection : connections_) DBCloseMySQLDatabase(&connection);
        ServerTest::TearDown();
    }

private:
    std::vector<mysqlpp::Connection*> connections_;
};

TEST_F(ServerNamedLockTest, OneSessionHoldsItAndTheOtherIsToldItsWaitRanOut) {
    mysqlpp::Connection& first = Open();
    mysqlpp::Connection& second = Open();
    {
        ServerNamedLock held(first, kName, 1);
        ASSERT_TRUE(held.Held());
        ServerNamedLock refused(second, kName, 1);
        EXPECT_FALSE(refused.Held());
    }
    ServerNamedLock afterRelease(second, kName, 1);
    EXPECT_TRUE(afterRelease.Held()) << "the holder's destruction releases the lock";
}

TEST_F(ServerNamedLockTest, SessionsOfAnotherDatabaseDoNotShareTheLock) {
    mysqlpp::Connection& mine = Open();
    mysqlpp::Connection& other = Open();
    other.select_db("information_schema");
    ServerNamedLock elsewhere(other, kName, 1);
    ASSERT_TRUE(elsewhere.Held());
    ServerNamedLock here(mine, kName, 1);
    EXPECT_TRUE(here.Held());
}

}  // namespace
