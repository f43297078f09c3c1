// The record set over results of the test server.
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include <mysql++/mysql++.h>

#include "database/record_set.h"
#include "database/server_statements.h"
#include "platform/pelmor/pelmor.h"
#include "tests/support/server_fixture.h"

namespace {

class RecordSetTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        if (IsSkipped() || HasFailure()) return;
        ASSERT_TRUE(DBOpenMySQLDatabase(&connection_));
        ASSERT_NE(connection_, nullptr);
    }
    void TearDown() override {
        DBCloseMySQLDatabase(&connection_);
        ServerTest::TearDown();
    }
    CppMySqlTable Select(const char* sql) { return RunSelect(sql, *connection_); }

    mysqlpp::Connection* connection_ = nullptr;
};

// Runs call and expects a mysqlpp::Exception with exactly text.
template <typename Call>
void ExpectMySqlError(Call call, const std::string& text) {
    try {
        call();
        ADD_FAILURE() << "no exception, expected " << text;
    } catch (const mysqlpp::Exception& error) {
        EXPECT_EQ(std::string(error.what()), text);
    }
}

TEST_F(RecordSetTest, EmptyResultHasNoFieldsAndRefusesRowsAndColumns) {
    CppMySqlTable table = Select("select 1 as a from dual where 1 = 0;");
    EXPECT_EQ(table.RowCount(), 0);
    EXPECT_EQ(table.FieldCount(), 0);
    ExpectMySqlError([&] { table.ColumnName(0); }, "Specified column number is invalid");
    ExpectMySqlError([&] { table.SelectRow(0); }, "Invalid row index requested");
    ExpectMySqlError([&] { table.Value("a"); }, "Invalid row index requested");
}

TEST_F(RecordSetTest, RowAndColumnBounds) {
    CppMySqlTable table = Select("select 'x' as a, 'y' as b union all select 'z', 'w';");
    ASSERT_EQ(table.RowCount(), 2);
    EXPECT_EQ(table.FieldCount(), 2);
    EXPECT_STREQ(table.ColumnName(1), "b");
    ExpectMySqlError([&] { table.ColumnName(-1); }, "Specified column number is invalid");
    ExpectMySqlError([&] { table.ColumnName(2); }, "Specified column number is invalid");
    // No row selected yet.
    ExpectMySqlError([&] { table.Value("a"); }, "Invalid row index requested");
    ExpectMySqlError([&] { table.SelectRow(-1); }, "Invalid row index requested");
    ExpectMySqlError([&] { table.SelectRow(2); }, "Invalid row index requested");
    table.SelectRow(1);
    EXPECT_STREQ(table.Value("a"), "z");
    EXPECT_STREQ(table.Value(1), "w");
    ExpectMySqlError([&] { table.Value(-1); }, "Invalid field index requested");
    ExpectMySqlError([&] { table.Value(2); }, "Invalid field index requested");
    EXPECT_THROW(table.Value("missing"), mysqlpp::BadFieldName);
}

TEST_F(RecordSetTest, ColumnNamesMatchWhateverTheirLetterCaseFirstMatchFirst) {
    CppMySqlTable table = Select("select 'x' as Port, 'y' as port_two, 'z' as PORT;");
    table.SelectRow(0);
    EXPECT_STREQ(table.Value("port"), "x");
    EXPECT_STREQ(table.Value("PORT"), "x");
    EXPECT_STREQ(table.Value("Port_Two"), "y");
    EXPECT_THROW(table.Value("por"), mysqlpp::BadFieldName);
}

// Names that share prefixes, differ only in letter case, or change their
// order against '_' once lower-cased: each finds the first field whose name
// equals it without regard to case, wherever it stands.
TEST_F(RecordSetTest, ByNameLookupFindsTheFirstFieldEqualWithoutCase) {
    CppMySqlTable table = Select(
        "select 1 as Proxy_Port, 2 as proxy_server, 3 as PROXY_PORT, 4 as proxy, 5 as `proxy_`, "
        "6 as Z, 7 as a_b, 8 as aB, 9 as `_z`, 10 as z, 11 as ab, 12 as `[`;");
    table.SelectRow(0);
    const struct {
        const char* name;
        const char* value;
    } found[] = {
        {"proxy_port", "1"}, {"PROXY_PORT", "1"}, {"Proxy_Server", "2"}, {"PROXY", "4"},
        {"Proxy_", "5"},     {"z", "6"},          {"Z", "6"},            {"A_B", "7"},
        {"ab", "8"},         {"AB", "8"},         {"_Z", "9"},           {"[", "12"},
    };
    for (const auto& c : found) EXPECT_STREQ(table.Value(c.name), c.value) << c.name;
    for (const char* unknown : {"prox", "proxy_port_", "", "a", "zz", "_", "{", "proxy_server "}) {
        EXPECT_THROW(table.Value(unknown), mysqlpp::BadFieldName) << '"' << unknown << '"';
    }
}

constexpr char kFirstColumns[] = "select 'a1' as a, 'b1' as b, 'c1' as c;";
// The same names in other places, one of them gone.
constexpr char kSecondColumns[] = "select 'c2' as C, 'x2' as x, 'a2' as A;";

void ExpectSecondColumns(CppMySqlTable& table) {
    table.SelectRow(0);
    EXPECT_STREQ(table.Value("a"), "a2");
    EXPECT_STREQ(table.Value("c"), "c2");
    EXPECT_STREQ(table.Value("X"), "x2");
    EXPECT_THROW(table.Value("b"), mysqlpp::BadFieldName);
}

// A table that was read by name takes a result whose columns stand elsewhere:
// it finds them where the new result has them.
TEST_F(RecordSetTest, ATableGivenAnotherResultFindsItsColumnsThere) {
    const struct {
        const char* how;
        std::function<void(CppMySqlTable&)> give;
    } ways[] = {
        {"SetResult", [&](CppMySqlTable& t) { t.SetResult(connection_->query(kSecondColumns).store()); }},
        {"copy assignment", [&](CppMySqlTable& t) {
             const CppMySqlTable other = Select(kSecondColumns);
             t = other;
         }},
        {"move assignment", [&](CppMySqlTable& t) { t = Select(kSecondColumns); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        CppMySqlTable table = Select(kFirstColumns);
        table.SelectRow(0);
        EXPECT_STREQ(table.Value("b"), "b1");
        way.give(table);
        ExpectSecondColumns(table);
    }
}

TEST_F(RecordSetTest, CopiedAndMovedTablesFindTheirColumns) {
    CppMySqlTable source = Select(kSecondColumns);
    CppMySqlTable copy(source);
    ExpectSecondColumns(copy);
    ExpectSecondColumns(source);

    CppMySqlTable moved(std::move(source));
    ExpectSecondColumns(moved);
    CppMySqlTable assigned;
    assigned = std::move(moved);
    ExpectSecondColumns(assigned);
}

// Moving hands the rows over instead of copying them; the table moved from
// stays usable and takes a new result.
TEST_F(RecordSetTest, ATableMovedFromKeepsNoRows) {
    CppMySqlTable source = Select(kFirstColumns);
    CppMySqlTable moved(std::move(source));
    EXPECT_EQ(source.RowCount(), 0);
    ExpectMySqlError([&] { source.SelectRow(0); }, "Invalid row index requested");
    CppMySqlTable assigned;
    assigned = std::move(moved);
    EXPECT_EQ(moved.RowCount(), 0);
    EXPECT_EQ(assigned.RowCount(), 1);

    source = Select(kSecondColumns);
    ExpectSecondColumns(source);
}

TEST_F(RecordSetTest, SelfAssignmentKeepsTheResult) {
    CppMySqlTable table = Select(kSecondColumns);
    CppMySqlTable& same = table;
    table = same;
    ExpectSecondColumns(table);
    table = std::move(same);
    ExpectSecondColumns(table);
}

// Empty tables: the default one, a default result, and a result without rows.
TEST_F(RecordSetTest, EmptyTablesRefuseReadsByNameAndTakeAResultAfterwards) {
    CppMySqlTable table = Select(kFirstColumns);
    table = CppMySqlTable();
    ExpectMySqlError([&] { table.Value("a"); }, "Invalid row index requested");
    table = Select(kSecondColumns);
    ExpectSecondColumns(table);

    table.SetResult(mysqlpp::StoreQueryResult());
    EXPECT_EQ(table.RowCount(), 0);
    ExpectMySqlError([&] { table.Value("a"); }, "Invalid row index requested");
    table.SetResult(connection_->query("select 'x' as a from dual where 1 = 0;").store());
    ExpectMySqlError([&] { table.Value("a"); }, "Invalid row index requested");
    CppMySqlTable copy(table);
    EXPECT_EQ(copy.FieldCount(), 0);
    ExpectMySqlError([&] { copy.Value("a"); }, "Invalid row index requested");
}

struct TypedCase {
    const char* literal;  // SQL expression for column v
    int32_t intValue;
    double floatValue;
    int64_t int64Value;
};

TEST_F(RecordSetTest, TypedGettersParseTheLeadingNumber) {
    const TypedCase cases[] = {
        {"'12abc'", 12, 12.0, 12},
        {"'abc'", 0, 0.0, 0},
        {"''", 0, 0.0, 0},
        {"'  -7x'", -7, -7.0, -7},
        {"'+3.5e1z'", 3, 35.0, 3},
        {"'9223372036854775807'", INT32_MAX, 9223372036854775807.0, INT64_MAX},
        {"'-9223372036854775808'", INT32_MIN, -9223372036854775808.0, INT64_MIN},
        {"'99999999999999999999'", INT32_MAX, 99999999999999999999.0, INT64_MAX},
        {"' .5e+1q'", 0, 5.0, 0},
        {"'-2.e'", -2, -2.0, -2},
        {"'0x1A'", 0, 0.0, 0},
        {"'inf'", 0, 0.0, 0},
        {"'-infinity'", 0, 0.0, 0},
        {"'nan'", 0, 0.0, 0},
        {"'.'", 0, 0.0, 0},
    };
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.literal);
        std::string sql = std::string("select ") + c.literal + " as v;";
        CppMySqlTable table = Select(sql.c_str());
        table.SelectRow(0);
        EXPECT_EQ(table.IntValue("v", 99), c.intValue);
        EXPECT_EQ(table.IntValue(0, 99), c.intValue);
        EXPECT_DOUBLE_EQ(table.FloatValue("v", 99.0), c.floatValue);
        EXPECT_DOUBLE_EQ(table.FloatValue(0, 99.0), c.floatValue);
        EXPECT_EQ(table.RowInt64Value(0, "v", -1), c.int64Value);
        EXPECT_EQ(table.RowInt64Value(0, 0, -1), c.int64Value);
        EXPECT_EQ(table.RowIntValue(0, "v", 99), c.intValue);
        EXPECT_FALSE(table.IsNull("v"));
    }
}

TEST_F(RecordSetTest, SqlNullIsANullTextAndGivesTheNullValuesOfTheRowGetters) {
    CppMySqlTable table = Select("select NULL as n, '' as e;");
    table.SelectRow(0);
    EXPECT_EQ(table.Value("n"), nullptr);
    EXPECT_EQ(table.TextValue("n", "unused"), nullptr);
    EXPECT_TRUE(table.IsNull("n"));
    EXPECT_TRUE(table.IsNull(0));
    EXPECT_EQ(table.IntValue("n", 99), 0);
    EXPECT_DOUBLE_EQ(table.FloatValue("n", 9.5), 0.0);
    EXPECT_EQ(table.RowIntValue(0, "n", 77), 77);
    EXPECT_EQ(table.RowInt64Value(0, 0, -1), int64_t{-1});
    EXPECT_STREQ(table.RowTextValue(0, "n", "none"), "none");
    EXPECT_STREQ(table.RowTextValue(0, 1, "none"), "");
    EXPECT_FALSE(table.IsNull("e"));
    EXPECT_EQ(table.RowIntValue(0, "e", 77), 0) << "an empty text is no null";
}

struct DateCase {
    const char* literal;
    uint32_t bufferSize;
    const char* expected;  // null: the stored text itself comes back
};

TEST_F(RecordSetTest, RowDateTextFormatsEpochSecondsOrGivesTheTextBack) {
    const DateCase cases[] = {
        {"'0'", 64, "1 Jan 1970 (00:00:00)"},
        {"'1000000000'", 64, "9 Sep 2001 (01:46:40)"},
        {"'253402300799'", 23, "31 Dec 9999 (23:59:59)"},
        {"'253402300799'", 22, nullptr},
        {"'-5'", 64, nullptr},
        {"'12a'", 64, nullptr},
        {"' 12'", 64, nullptr},
        {"''", 64, nullptr},
        {"'0'", 10, nullptr},
        {"'99999999999999999999'", 64, nullptr},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(std::string(c.literal) + " in " + std::to_string(c.bufferSize));
        std::string sql = std::string("select ") + c.literal + " as d;";
        CppMySqlTable table = Select(sql.c_str());
        char buffer[64] = "untouched";
        const char* byName = table.RowDateText(0, "d", buffer, c.bufferSize, "null");
        const char* byIndex = table.RowDateText(0, 0, buffer, c.bufferSize, "null");
        table.SelectRow(0);
        const char* stored = table.Value("d");
        if (c.expected != nullptr) {
            EXPECT_EQ(byName, buffer);
            EXPECT_STREQ(buffer, c.expected);
        } else {
            EXPECT_EQ(byName, stored);
            EXPECT_EQ(byIndex, stored);
        }
    }
}

TEST_F(RecordSetTest, RowDateTextOfNullFieldAndMissingArguments) {
    CppMySqlTable table = Select("select NULL as d;");
    char buffer[32];
    EXPECT_STREQ(table.RowDateText(0, "d", buffer, sizeof buffer, "never"), "never");
    EXPECT_EQ(table.RowDateText(0, "d", nullptr, sizeof buffer, "x"), nullptr);
    EXPECT_EQ(table.RowDateText(0, "d", buffer, 0, "x"), nullptr);
    EXPECT_EQ(table.RowDateText(0, nullptr, buffer, sizeof buffer, "x"), nullptr);
    // A bad row is refused only once the arguments are present.
    EXPECT_EQ(table.RowDateText(5, 0, nullptr, sizeof buffer, "x"), nullptr);
    EXPECT_THROW(table.RowDateText(5, 0, buffer, sizeof buffer, "x"), mysqlpp::Exception);
}

TEST_F(RecordSetTest, AssignmentCopiesTheResultButNotTheCurrentRow) {
    CppMySqlTable two = Select("select 'first' as v union all select 'second';");
    CppMySqlTable one = Select("select 'only' as v;");
    CppMySqlTable target;
    target = two;
    target.SelectRow(1);
    target = one;
    // Row 1 of the earlier result is not looked for in the new one.
    ExpectMySqlError([&] { target.Value("v"); }, "Invalid row index requested");
    target.SelectRow(0);
    EXPECT_STREQ(target.Value("v"), "only");

    two.SelectRow(1);
    CppMySqlTable copy(two);
    ExpectMySqlError([&] { copy.Value("v"); }, "Invalid row index requested");
    two.SetResult(mysqlpp::StoreQueryResult());
    copy.SelectRow(1);
    EXPECT_STREQ(copy.Value("v"), "second") << "the copy holds its own result";
    EXPECT_EQ(two.RowCount(), 0);
}

TEST_F(RecordSetTest, PlaceholdersAndNotificationWithoutCallback) {
    CppMySqlTable table = Select("select 1 as v;");
    EXPECT_EQ(table.ReservedGetter1(0, "v", 5), 0);
    EXPECT_EQ(table.ReservedGetter4(0, 0, 5, 6), 0);
    EXPECT_EQ(table.ReservedBufferGetter(0, "v", 42, 1, 2), 42);
    EXPECT_STREQ(table.ReservedTextGetter(0, 0, 1, 2, 3), "");
    table.RaiseNotifyFlag();
    EXPECT_EQ(table.FireNotification(), 0);
}

TEST_F(RecordSetTest, FieldLengthCountsBinaryBytesOfReportData) {
    CppMySqlTable table = Select("select x'00410042ff' as rpt_data;");
    table.SelectRow(0);
    EXPECT_EQ(table.FieldLength(), 5u);
    EXPECT_EQ(std::memcmp(table.Value("rpt_data"), "\0A\0B\xff", 5), 0);
}

}  // namespace
