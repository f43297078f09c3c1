// The redirected-clients counter: GetRedirectedClientsCount and
// UpdateRedirectedClientsCount.
#include <thread>
#include <vector>

#include "local/redirected_clients.h"
#include "platform/dornhelm/dornhelm_control.h"
#include "tests/support/local_fixture.h"
#include "tests/support/processes.h"

namespace {

// Exercises a counter kept in a single row of one SQLite table: additions create the table and the
// row when needed, and reads return the sum. The helpers check the status word along with the
// return value, and StoredRows looks at the table itself, past the functions under test. Damaged
// or unusual states are set up with raw SQL, by overwriting the file or by making the open fail.
// The last two tests let threads and then processes add at the same time, which must lose no
// addition and leave one row.
class RedirectedClientsTest : public LocalStoreTest {
protected:
    // An addition that must fail with status 11.
    void ExpectAddFails(uint32_t amount) {
        uint32_t status = 0;
        EXPECT_FALSE(UpdateRedirectedClientsCount(&amount, &status));
        EXPECT_EQ(status, 11u);
    }
    bool Add(uint32_t amount) {
        // 99 is neither of the two expected values, so the check below also proves that the status
        // is written on success.
        uint32_t status = 99;
        bool ok = UpdateRedirectedClientsCount(&amount, &status);
        EXPECT_EQ(status, ok ? 0u : 11u);
        return ok;
    }
    uint32_t Read() {
        // A start value other than zero makes a count of 0 count as an answer from the call.
        uint32_t count = 0xDEADBEEF;
        uint32_t status = 99;
        EXPECT_TRUE(GetRedirectedClientsCount(&count, &status));
        EXPECT_EQ(status, 0u);
        return count;
    }
    std::vector<std::string> StoredRows() {
        // One string comes back per row, so comparing with a one-element vector checks the sum and
        // also that there is no second row.
        return QueryRaw("select RedrctdCnt from RedirctnAccounting;");
    }
};

TEST_F(RedirectedClientsTest, MissingTableReadsZeroAndCreatesNothing) {
    EXPECT_EQ(Read(), 0u);
    // The missing table is logged as an error, yet the read succeeds with 0. A table without a row
    // is treated differently and fails the read.
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "GetRedirectedClientsCount",
                              "TABLE_NAME_REDIRECTION_ACCOUNTING table not found."));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_INFO, "GetRedirectedClientsCount", "Exit."));
    EXPECT_TRUE(QueryRaw("select name from sqlite_master;").empty());
}

TEST_F(RedirectedClientsTest, AdditionsAccumulateInOneRow) {
    ASSERT_TRUE(Add(5));
    ASSERT_TRUE(Add(7));
    EXPECT_EQ(Read(), 12u);
    EXPECT_EQ(StoredRows(), std::vector<std::string>{"12"});
    for (const auto& record : logs.Records()) {
        if (record.function == "UpdateRedirectedClientsCount") {
            EXPECT_EQ(record.sourceFile, ".\\morvelan.cpp");
        }
    }
}

TEST_F(RedirectedClientsTest, AddingZeroCreatesTheRow) {
    // An addition of 0 is not skipped: it still creates the table and inserts the row.
    ASSERT_TRUE(Add(0));
    EXPECT_EQ(StoredRows(), std::vector<std::string>{"0"});
    EXPECT_EQ(Read(), 0u);
}

TEST_F(RedirectedClientsTest, StoredSumGrowsBeyond32BitsAndReadsItsLowBits) {
    ASSERT_TRUE(Add(4294967295u));
    ASSERT_TRUE(Add(4294967295u));
    // Twice 4294967295 is 8589934590, which the table keeps in full. The read returns 32 bits:
    // 8589934590 - 4294967296 = 4294967294.
    EXPECT_EQ(StoredRows(), std::vector<std::string>{"8589934590"});
    EXPECT_EQ(Read(), 4294967294u);
}

TEST_F(RedirectedClientsTest, NullRowReadsZero) {
    ExecRaw("create table RedirctnAccounting (RedrctdCnt integer ); "
            "insert into RedirctnAccounting values (NULL);");
    // A row that holds NULL counts as 0, whereas having no row at all is an error.
    EXPECT_EQ(Read(), 0u);
}

TEST_F(RedirectedClientsTest, TableWithoutRowFailsAndKeepsTheCallersCount) {
    ExecRaw("create table RedirctnAccounting (RedrctdCnt integer );");
    uint32_t count = 42;
    uint32_t status = 0;
    EXPECT_FALSE(GetRedirectedClientsCount(&count, &status));
    EXPECT_EQ(status, 11u);
    // On failure the caller's count is left alone and not set to 0.
    EXPECT_EQ(count, 42u);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "GetRedirectedClientsCount",
                              "Update failed (Error -> CPPSQLITE_ERROR[1000]: Invalid scalar query)"));
    ASSERT_TRUE(Add(3)) << "the next addition inserts the row";
    EXPECT_EQ(Read(), 3u);
}

TEST_F(RedirectedClientsTest, NullPointersOpenNothing) {
    uint32_t status = 0;
    EXPECT_FALSE(GetRedirectedClientsCount(nullptr, &status));
    EXPECT_EQ(status, 3u);
    status = 0;
    EXPECT_FALSE(UpdateRedirectedClientsCount(nullptr, &status));
    EXPECT_EQ(status, 3u);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "UpdateRedirectedClientsCount",
                              "NULL parameters received."));
    // Both functions must refuse a null count before they open, and so create, the database file.
    EXPECT_FALSE(DatabaseFileExists());
}

TEST_F(RedirectedClientsTest, UnopenableFileGivesStatus11) {
    DornhelmSetFailure(true);
    uint32_t count = 0;
    uint32_t add = 1;
    uint32_t status = 0;
    // With a file that cannot be opened the read fails with 11. It must not pass for the missing
    // table, which reads as 0.
    EXPECT_FALSE(GetRedirectedClientsCount(&count, &status));
    EXPECT_EQ(status, 11u);
    status = 0;
    EXPECT_FALSE(UpdateRedirectedClientsCount(&add, &status));
    EXPECT_EQ(status, 11u);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "UpdateRedirectedClientsCount", "Open database failed."));
}

TEST_F(RedirectedClientsTest, FileThatIsNotADatabase) {
    ExecRaw("select 1;");  // creates an empty file
    // 4096 letters are not a SQLite header. SQLite looks at the content only when the first
    // statement runs, so opening succeeds and the error comes from the table-creation step.
    std::FILE* file = std::fopen(DatabasePath().c_str(), "wb");
    std::fputs(std::string(4096, 'q').c_str(), file);
    std::fclose(file);
    ExpectAddFails(1);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "UpdateRedirectedClientsCount",
                              "CreateTableIfNotPresent failed."));
}

TEST_F(RedirectedClientsTest, FailedUpdateRollsBackAndReports) {
    // The first addition is needed twice over: the trigger needs an existing table, and it fires
    // only if there is a row to update.
    ASSERT_TRUE(Add(1));
    // A trigger that aborts makes the update itself fail inside the transaction.
    ExecRaw("create trigger refuse before update on RedirctnAccounting "
            "begin select raise(abort, 'refused'); end;");
    ExpectAddFails(2);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "UpdateRedirectedClientsCount",
                              "Exec Query Failed (Err = SQLITE_CONSTRAINT[19]: refused)"));
    // The stored value is still 1, not 3, so nothing of the failed addition was kept.
    EXPECT_EQ(StoredRows(), std::vector<std::string>{"1"});
    ExecRaw("drop trigger refuse;");
    EXPECT_TRUE(Add(2)) << "nothing is left locked or open";
}

TEST_F(RedirectedClientsTest, ThreadsAddingToAMissingCounterLeaveOneRow) {
    constexpr int kThreads = 8;
    constexpr int kAdditions = 10;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // No table exists when the threads start, so they compete to create it and to insert the
        // first row as well as to update it.
        threads.emplace_back([] {
            for (int i = 0; i < kAdditions; ++i) {
                uint32_t add = 3;
                uint32_t status = 0;
                EXPECT_TRUE(UpdateRedirectedClientsCount(&add, &status));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // 3 * 8 * 10 = 240. A lost update would give a smaller sum, and two first inserts would give a
    // second string.
    EXPECT_EQ(StoredRows(), std::vector<std::string>{std::to_string(3 * kThreads * kAdditions)});
}

TEST_F(RedirectedClientsTest, ProcessesAddingToAMissingCounterLeaveOneRow) {
    constexpr int kProcesses = 6;
    ExecRaw("create table RedirctnAccounting (RedrctdCnt integer );");  // all race for the first row
    // The callback returns true for success, and the helper returns how many processes failed.
    // Separate processes share no lock in memory, so only the database's own locking can keep them
    // in order.
    int failures = RunInProcesses(kProcesses, [](int) {
        uint32_t add = 1000;
        uint32_t status = 0;
        return UpdateRedirectedClientsCount(&add, &status) && status == 0;
    });
    EXPECT_EQ(failures, 0);
    // Six additions of 1000 make 6000 in one row. If two processes had both found the table empty
    // and inserted, there would be two rows.
    EXPECT_EQ(StoredRows(), std::vector<std::string>{std::to_string(1000 * kProcesses)});
}

}  // namespace
