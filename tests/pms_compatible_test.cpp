// Compatible patch-server versions: the round trip in list order, the
// reading of stored cells, the missing and empty table, and a failed write
// that must keep the old list.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "local/pms_compatible.h"
#include "platform/quilmora/quilmora.h"
#include "tests/support/local_fixture.h"

namespace {

// Writes, reads and frees the patch-server version list through its three functions, with raw SQL
// to prepare or inspect the table where the functions alone cannot. The fixture's helpers turn a
// stored list into plain pairs, so that tests can compare contents and order in one expression. A
// write replaces the whole list or changes nothing; a read hands out a list that must be freed.
// This constant is a start value that no test expects as a status.
constexpr uint32_t kUnwritten = 0xA5A5A5A5u;

using Pairs = std::vector<std::pair<int, int>>;

PMS_VERSION_LIST ListOf(const Pairs& pairs) {
    PMS_VERSION_LIST list;
    for (const auto& p : pairs) {
        // The casts keep the low byte only, so pairs meant to read back unchanged must stay within
        // 0 to 255.
        list.push_back({static_cast<uint8_t>(p.first), static_cast<uint8_t>(p.second)});
    }
    return list;
}

class PmsCompatibleTest : public LocalStoreTest {
protected:
    // Reads the stored list; false when the read failed.
    bool Read(Pairs& pairs, uint32_t& status) {
        PMS_VERSION_LIST* list = nullptr;
        status = kUnwritten;
        if (!GetPMSVersionList(&list, &status)) {
            // A failed read must leave the pointer null, so this path has nothing to free.
            EXPECT_EQ(list, nullptr);
            return false;
        }
        pairs.clear();
        for (const PMS_VERSION& v : *list) pairs.emplace_back(v.major_version, v.minor_version);
        // The list belongs to the caller after a successful read. It is freed only after its
        // values have been copied into pairs.
        EXPECT_TRUE(FreePMSVersionList(list));
        return true;
    }
    Pairs StoredPairs() {
        Pairs pairs;
        uint32_t status = 0;
        EXPECT_TRUE(Read(pairs, status));
        return pairs;
    }
};

TEST_F(PmsCompatibleTest, WrittenListReadsBackInOrder) {
    // The versions are in no sorted order, so a read that sorted them would fail. 255 is the
    // largest value a version byte can hold.
    PMS_VERSION_LIST first = ListOf({{5, 1}, {4, 2}, {0, 255}});
    uint32_t status = kUnwritten;
    ASSERT_TRUE(SetPMSVersionList(&first, &status));
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(StoredPairs(), (Pairs{{5, 1}, {4, 2}, {0, 255}}));

    PMS_VERSION_LIST second = ListOf({{9, 9}});
    ASSERT_TRUE(SetPMSVersionList(&second, &status));
    EXPECT_EQ(StoredPairs(), (Pairs{{9, 9}})) << "the old rows must be replaced";
}

TEST_F(PmsCompatibleTest, StoredCellsReadAsTheirLowByte) {
    // Writing an empty list creates the table without rows, which the raw inserts below rely on.
    PMS_VERSION_LIST none;
    uint32_t status = 0;
    ASSERT_TRUE(SetPMSVersionList(&none, &status));
    ExecRaw("insert into pms_compatible values (300, NULL);"
            "insert into pms_compatible values ('  -1', '7abc');"
            "insert into pms_compatible values ('x', '+12');");
    // 300 is 256 + 44 and reads as 44; -1 has the low byte 255. NULL and 'x' read as 0, '7abc'
    // stops at the first letter and gives 7, and the leading blanks and the plus sign are
    // accepted.
    EXPECT_EQ(StoredPairs(), (Pairs{{44, 0}, {255, 7}, {0, 12}}));
}

TEST_F(PmsCompatibleTest, ReadBeforeAnyWriteFindsNoTableAndCreatesNone) {
    Pairs pairs;
    uint32_t status = 0;
    EXPECT_FALSE(Read(pairs, status));
    EXPECT_EQ(status, 1u);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "GetPMSVersionList",
                              "TABLE_NAME_PMS_COMPATIBLE table not found."));
    EXPECT_TRUE(QueryRaw("select name from sqlite_master where name = 'pms_compatible'").empty());
}

TEST_F(PmsCompatibleTest, EmptyListLeavesAnEmptyTable) {
    PMS_VERSION_LIST some = ListOf({{1, 2}});
    PMS_VERSION_LIST none;
    uint32_t status = 0;
    ASSERT_TRUE(SetPMSVersionList(&some, &status));
    // Writing an empty list succeeds and removes the old row. The read afterwards fails with
    // status 1, the same as for a missing table; only the log text tells the two apart.
    ASSERT_TRUE(SetPMSVersionList(&none, &status));
    Pairs pairs;
    EXPECT_FALSE(Read(pairs, status));
    EXPECT_EQ(status, 1u);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "GetPMSVersionList",
                              "No record found, hence returning"));
}

TEST_F(PmsCompatibleTest, WriteFailingPartWayKeepsTheOldList) {
    PMS_VERSION_LIST old = ListOf({{1, 0}, {2, 0}});
    uint32_t status = 0;
    ASSERT_TRUE(SetPMSVersionList(&old, &status));
    // The trigger refuses major version 99 only, so (3, 0) goes in before the write fails at the
    // second row.
    ExecRaw("create trigger refuse before insert on pms_compatible when new.major_version = 99 "
            "begin select raise(abort, 'refused'); end;");

    PMS_VERSION_LIST replacement = ListOf({{3, 0}, {99, 1}, {4, 0}});
    status = kUnwritten;
    EXPECT_FALSE(SetPMSVersionList(&replacement, &status));
    EXPECT_EQ(status, 11u);
    EXPECT_TRUE(logs.AnyTextContains("CppSQLite3Exception : SQLITE_CONSTRAINT"));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "SetPMSVersionList",
                              "Query : insert into pms_compatible (major_version, minor_version ) "
                              "values (99, 1);"));
    // The old pairs are back and (3, 0) is gone, so the removal of the old rows and the inserts
    // must share one transaction.
    EXPECT_EQ(StoredPairs(), (Pairs{{1, 0}, {2, 0}}));

    ExecRaw("drop trigger refuse;");
    // The same list is written again: a transaction still open from the failed write would make
    // this call fail.
    ASSERT_TRUE(SetPMSVersionList(&replacement, &status)) << "transaction left open";
    EXPECT_EQ(StoredPairs(), (Pairs{{3, 0}, {99, 1}, {4, 0}}));
}

TEST_F(PmsCompatibleTest, NullArgumentsAreRefused) {
    uint32_t status = kUnwritten;
    EXPECT_FALSE(GetPMSVersionList(nullptr, &status));
    EXPECT_EQ(status, 3u);
    status = kUnwritten;
    EXPECT_FALSE(SetPMSVersionList(nullptr, &status));
    EXPECT_EQ(status, 3u);
    EXPECT_FALSE(FreePMSVersionList(nullptr));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "FreePMSVersionList",
                              "Invalid aprameter, NULL == pPMSVerList..."));
    // Not even the database file exists, so the arguments are checked before anything is opened.
    EXPECT_FALSE(DatabaseFileExists());
}

}  // namespace
