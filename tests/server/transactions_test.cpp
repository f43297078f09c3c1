// Caller-held server transactions against the test server.
#include <string>

#include <mysql++/mysql++.h>

#include "database/server_statements.h"
#include "platform/pelmor/pelmor_control.h"
#include "platform/quilmora/quilmora.h"
#include "server/transactions.h"
#include "tests/support/server_fixture.h"

namespace {

class TransactionTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        if (IsSkipped() || HasFailure()) return;
        Exec("create table if not exists mv_transaction_probe (v int) engine=InnoDB;");
        Truncate({"mv_transaction_probe"});
    }
    std::string CountOutside() { return Rows("select count(*) from mv_transaction_probe;")[0][0]; }
    static std::string CountInside(TRANSACTION_HANDLE handle) {
        CppMySqlTable table =
            RunSelect("select count(*) from mv_transaction_probe;", *TransactionConnection(handle));
        table.SelectRow(0);
        return table.Value(0);
    }
};

TEST_F(TransactionTest, AChangeIsSeenOnlyInsideUntilTheEnd) {
    const struct {
        const char* name;
        uint8_t (*end)(TRANSACTION_HANDLE*);
        const char* countAfter;
    } cases[] = {{"CommitTransaction", CommitTransaction, "1"},
                 {"RollbackTransaction", RollbackTransaction, "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Truncate({"mv_transaction_probe"});
        PelmorResetCounters();
        TRANSACTION_HANDLE handle = nullptr;
        ASSERT_TRUE(BeginTransaction(&handle));
        ASSERT_NE(handle, nullptr);
        RunStatement(*TransactionConnection(handle), "insert into mv_transaction_probe values (7);");
        EXPECT_EQ(CountInside(handle), "1");
        EXPECT_EQ(CountOutside(), "0");
        EXPECT_TRUE(c.end(&handle));
        EXPECT_EQ(handle, nullptr);
        EXPECT_EQ(CountOutside(), c.countAfter);
        EXPECT_EQ(PelmorOpenCount(), 1u);
        EXPECT_EQ(PelmorCloseCount(), 1u);
        EXPECT_TRUE(logs.Contains(LOG_LEVEL_INFO, c.name, "Exit."));
    }
}

TEST_F(TransactionTest, NullArgumentsOpenAndCloseNothing) {
    EXPECT_FALSE(BeginTransaction(nullptr));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_INFO, "BeginTransaction", "hTranscation is NULL. Exit."));
    TRANSACTION_HANDLE none = nullptr;
    for (auto end : {CommitTransaction, RollbackTransaction}) {
        EXPECT_FALSE(end(nullptr));
        EXPECT_FALSE(end(&none));
    }
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_INFO, "CommitTransaction",
                              "phTranscation is invalid - NULL. Exit."));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_INFO, "RollbackTransaction",
                              "phTranscation is invalid - NULL. Exit."));
    EXPECT_EQ(PelmorOpenCount(), 0u);
    EXPECT_EQ(PelmorCloseCount(), 0u);
}

TEST_F(TransactionTest, AFailedOpenLeavesTheCallersVariable) {
    for (PelmorOpenFault fault : {PelmorOpenFault::ReturnFalse, PelmorOpenFault::ReturnNullTrue}) {
        int marker = 0;
        TRANSACTION_HANDLE handle = &marker;
        PelmorFailNextOpen(fault);
        EXPECT_FALSE(BeginTransaction(&handle));
        EXPECT_EQ(handle, &marker);
    }
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "BeginTransaction", "DBOpenMySQLDatabase failed."));
    EXPECT_EQ(PelmorCloseCount(), 0u);
}

TEST_F(TransactionTest, ASpentHandleIsNotUsedAgain) {
    TRANSACTION_HANDLE handle = nullptr;
    ASSERT_TRUE(BeginTransaction(&handle));
    ASSERT_TRUE(CommitTransaction(&handle));
    EXPECT_FALSE(RollbackTransaction(&handle));
    EXPECT_FALSE(CommitTransaction(&handle));
    EXPECT_EQ(PelmorCloseCount(), 1u);
}

TEST_F(TransactionTest, AnEndOnAKilledSessionFailsButClosesAndTheNextTransactionWorks) {
    for (auto end : {CommitTransaction, RollbackTransaction}) {
        PelmorResetCounters();
        TRANSACTION_HANDLE handle = nullptr;
        ASSERT_TRUE(BeginTransaction(&handle));
        RunStatement(*TransactionConnection(handle), "insert into mv_transaction_probe values (1);");
        Exec("kill connection " + std::to_string(TransactionConnection(handle)->thread_id()) + ";");
        EXPECT_FALSE(end(&handle));
        EXPECT_EQ(handle, nullptr);
        EXPECT_EQ(PelmorCloseCount(), 1u);
        EXPECT_EQ(CountOutside(), "0") << "the killed transaction was not committed";
    }
    EXPECT_TRUE(logs.AnyTextContains("MySQL Exception: "));
    TRANSACTION_HANDLE handle = nullptr;
    ASSERT_TRUE(BeginTransaction(&handle));
    EXPECT_TRUE(CommitTransaction(&handle));
}

}  // namespace
