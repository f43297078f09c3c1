// The typed settings store: OpenDatabase, SetDataByType, GetDataByType,
// CloseDatabase and the KX forwarders.
#include <array>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "database/encoded_blob.h"
#include "local/kxservdb.h"
#include "platform/dornhelm/dornhelm_control.h"
#include "tests/support/local_fixture.h"

namespace {

using Bytes = std::vector<unsigned char>;
using kxservdb::kTypeBytes;
using kxservdb::kTypeInteger;
using kxservdb::kTypeText;

// Opens one handle before each test and closes it afterwards. The base set-up runs before the open
// and the base tear-down after the close, so the handle lives wholly inside the base fixture's
// lifetime. Tests write and read through the store's functions, then use raw SQL to see what
// really landed in the tables.
class TypedStoreTest : public LocalStoreTest {
protected:
    void SetUp() override {
        LocalStoreTest::SetUp();
        // A fatal failure here makes googletest skip the test body, so the tests can use handle_
        // without checking it.
        ASSERT_TRUE(OpenDatabase(&handle_));
        ASSERT_NE(handle_, nullptr);
    }
    void TearDown() override {
        // TearDown also runs when an assertion in SetUp failed, and handle_ may still be null
        // then.
        if (handle_ != nullptr) {
            EXPECT_TRUE(CloseDatabase(handle_));
        }
        LocalStoreTest::TearDown();
    }

    bool SetInteger(uint32_t setting, int32_t id, int32_t value) {
        // Passes the address of the by-value parameter, which lives until the call returns.
        return SetDataByType(handle_, setting, id, kTypeInteger, sizeof value, &value);
    }
    bool SetText(uint32_t setting, int32_t id, const std::string& text) {
        // The size is 1 whatever the text's length. Longer texts still come back whole, so for
        // text the size has to be positive but does not limit what is stored.
        return SetDataByType(handle_, setting, id, kTypeText, 1, text.c_str());
    }
    bool SetBytes(uint32_t setting, int32_t id, const Bytes& bytes) {
        // Bytes may contain zeros, so here the size must be the exact count.
        return SetDataByType(handle_, setting, id, kTypeBytes, static_cast<int32_t>(bytes.size()),
                             bytes.data());
    }
    // The buffer starts as 0xEE bytes, so untouched bytes show.
    bool Get(uint32_t setting, int32_t id, uint32_t type, int32_t bufSize, Bytes& buffer) {
        // Eight spare bytes follow the size that is passed on, so a write past bufSize shows as a
        // changed 0xEE. For example, bufSize 3 gives 11 bytes. A size of 0 or below still gives 8
        // bytes, so data() is not null and the size alone is under test.
        buffer.assign(static_cast<size_t>(bufSize > 0 ? bufSize : 0) + 8, 0xEE);
        return GetDataByType(handle_, setting, id, type, bufSize, buffer.data());
    }
    std::vector<std::string> Stored(const std::string& table, const std::string& column) {
        // The column text goes into the query as it stands, so callers can pass an SQL expression
        // such as a join of several columns. Ordering by ID makes the result comparable with a
        // fixed list.
        return QueryRaw("select " + column + " from " + table + " order by ID;");
    }

    SETTINGS_DB_HANDLE handle_ = nullptr;
};

// Ten bytes chosen to break careless handling: zeros at the start and in the middle would end a C
// string early, and 0x27 is the apostrophe that would close an SQL literal.
Bytes Sample() { return {0x00, 0x01, 0x27, 0x41, 0x00, 0xFF, 0x27, 0x01, 0x02, 0x03}; }

// Builds the expected cell with EncodedBlob, so a test can check that the stored cell is the
// encoded form without spelling out the encoding.
std::string EncodedText(const Bytes& raw) {
    EncodedBlob blob;
    blob.AssignRaw(raw.data(), static_cast<int>(raw.size()));
    return blob.EncodedText();
}

TEST_F(TypedStoreTest, OpenCreatesBothTablesWithTheirTexts) {
    // SQLite keeps the text of the create statement, so the spacing inside it, down to the blank
    // before the closing parenthesis, is part of the comparison.
    EXPECT_EQ(QueryRaw("select sql from sqlite_master where name = 'KXSettings';"),
              std::vector<std::string>{
                  "CREATE TABLE KXSettings (ID integer PRIMARY KEY ASC, Type integer, Data blob )"});
    EXPECT_EQ(QueryRaw("select sql from sqlite_master where name = 'JWSettings';"),
              std::vector<std::string>{
                  "CREATE TABLE JWSettings (ID integer PRIMARY KEY ASC, Type integer, Data blob )"});
    // Creating a missing table is logged at error level although the open succeeds.
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "kxservdb::CreateTableIfNotPresent",
                              "Table not present creating it."));
    for (const auto& record : logs.Records()) EXPECT_EQ(record.sourceFile, ".\\kxservdb.cpp");

    // The second open finds both tables in place and takes the other branch, while the first
    // handle is still open.
    SETTINGS_DB_HANDLE second = nullptr;
    ASSERT_TRUE(OpenDatabase(&second));
    EXPECT_NE(second, handle_);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_INFO, "kxservdb::CreateTableIfNotPresent",
                              "Table (KXSettings) Already Present."));
    // Written while both handles are open and read after the second is closed, so closing one must
    // neither end the other nor lose its data.
    ASSERT_TRUE(SetInteger(1, 4, 44));
    EXPECT_TRUE(CloseDatabase(second));
    Bytes buffer;
    ASSERT_TRUE(Get(1, 4, kTypeInteger, 4, buffer)) << "the first handle stays open";
}

TEST_F(TypedStoreTest, EachTypeIsStoredInItsFormAndReadBack) {
    ASSERT_TRUE(SetInteger(1, 1, 305419896));
    ASSERT_TRUE(SetText(1, 2, "it's"));
    ASSERT_TRUE(SetBytes(1, 3, Sample()));
    // Negative ids are accepted, unlike id 0, and 0 is a valid integer value.
    ASSERT_TRUE(SetInteger(1, -9, 0));
    // ID order puts -9 first. The typeof column shows that byte values are kept as encoded text,
    // although the column is declared blob: that affinity converts nothing.
    EXPECT_EQ(Stored("KXSettings", "ID || ':' || Type || ':' || typeof(Data)"),
              (std::vector<std::string>{"-9:1:integer", "1:1:integer", "2:2:text", "3:3:text"}));
    EXPECT_EQ(QueryRaw("select Data from KXSettings where ID = 3;"),
              std::vector<std::string>{EncodedText(Sample())});

    Bytes buffer;
    ASSERT_TRUE(Get(1, 1, kTypeInteger, 4, buffer));
    // 305419896 is 0x12345678, stored low byte first. The fifth byte is still 0xEE, so exactly
    // four bytes were written.
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 5), (Bytes{0x78, 0x56, 0x34, 0x12, 0xEE}));
    ASSERT_TRUE(Get(1, 2, kTypeText, 10, buffer));
    // The apostrophe survived the write, and the 10-byte buffer had room for the terminator that
    // this comparison needs.
    EXPECT_STREQ(reinterpret_cast<const char*>(buffer.data()), "it's");
    ASSERT_TRUE(Get(1, 3, kTypeBytes, 10, buffer));
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 10), Sample());
    ASSERT_TRUE(Get(1, -9, kTypeInteger, 4, buffer));
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 4), (Bytes{0, 0, 0, 0}));
}

// The second write replaces the row's type as well as its value, because ID alone is the key.
TEST_F(TypedStoreTest, AnIdHoldsOneValueWhateverItsType) {
    ASSERT_TRUE(SetText(1, 7, "abc"));
    ASSERT_TRUE(SetInteger(1, 7, 5));
    EXPECT_EQ(Stored("KXSettings", "Type || ':' || Data"), std::vector<std::string>{"1:5"});
    Bytes buffer;
    // The row exists but with type 1, so asking for text finds nothing and is reported as an empty
    // table. The failure is then logged again at each level up to GetDataByType.
    EXPECT_FALSE(Get(1, 7, kTypeText, 10, buffer));
    EXPECT_EQ(buffer[0], 0xEE);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "kxservdb::ExecQuery", "Table is Empty."));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "kxservdb::RetrieveDataByType", "ExecQuery failed."));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "GetDataByType",
                              "RetrieveDataByType(TABLE_NAME_KX_SETTINGS) failed."));
    ASSERT_TRUE(Get(1, 7, kTypeInteger, 4, buffer));
    EXPECT_EQ(buffer[0], 5);
}

TEST_F(TypedStoreTest, ReadsStopAtTheBufferSize) {
    ASSERT_TRUE(SetInteger(2, 1, 0x01020304));
    ASSERT_TRUE(SetText(2, 2, "abc"));
    ASSERT_TRUE(SetBytes(2, 3, Sample()));
    struct Case {
        int32_t id;
        uint32_t type;
        int32_t bufSize;
        // Most lists end with one 0xEE, which pins the first byte that the read must leave alone.
        Bytes expected;  // the buffer's first bytes afterwards
    };
    // A short buffer is no failure. Integer 0x01020304 with size 2 gives its low bytes 04 03, and
    // with size 8 still writes four bytes. Text "abc" with size 3 fills the buffer without a
    // terminator, while size 10 adds one zero and leaves the rest. Size 0 succeeds and writes
    // nothing.
    const Case cases[] = {
        {1, kTypeInteger, 2, {0x04, 0x03, 0xEE}},
        {1, kTypeInteger, 8, {0x04, 0x03, 0x02, 0x01, 0xEE}},
        {1, kTypeInteger, 0, {0xEE}},
        {2, kTypeText, 3, {'a', 'b', 'c', 0xEE}},
        {2, kTypeText, 10, {'a', 'b', 'c', 0x00, 0xEE}},
        {3, kTypeBytes, 4, {0x00, 0x01, 0x27, 0x41, 0xEE}},
        {3, kTypeBytes, 0, {0xEE}},
        {3, kTypeBytes, 20, [] { Bytes b = Sample(); b.insert(b.end(), 10, 0xEE); return b; }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " size " + std::to_string(c.bufSize));
        // Without this, a truncation message from an earlier case would count for the current one.
        logs.Clear();
        Bytes buffer;
        ASSERT_TRUE(Get(2, c.id, c.type, c.bufSize, buffer));
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<long>(c.expected.size())),
                  c.expected);
        // The message belongs to byte values alone, and 10 is the length of Sample(). An integer
        // or text cut by the buffer size is shortened without it.
        const bool truncated = c.type == kTypeBytes && c.bufSize < 10;
        EXPECT_EQ(logs.Contains(LOG_LEVEL_ERROR, "kxservdb::RetrieveDataByType",
                                "Destination buffer size is less than data to be copied, hence "
                                "truncating data."),
                  truncated);
    }
}

TEST_F(TypedStoreTest, InvalidCallsAreRefused) {
    const int32_t value = 1;
    // The function and text columns pin which level refuses the call, not just that it fails.
    struct Case {
        const char* name;
        bool useHandle;
        uint32_t setting;
        int32_t id;
        uint32_t type;
        int32_t size;
        const void* data;
        const char* function;
        const char* text;
    };
    // Handle, setting, id and data pointer are refused by SetDataByType itself, the size one level
    // down. The JW case expects the outer message instead, which names the table chosen by setting
    // 2. The oversized byte count points at a 4-byte value, so the call must fail on the count
    // before it reads the data.
    const Case cases[] = {
        {"null handle", false, 1, 1, kTypeInteger, 4, &value, "SetDataByType", "Invalid inputs."},
        {"setting 0", true, 0, 1, kTypeInteger, 4, &value, "SetDataByType", "Invalid inputs."},
        {"id 0", true, 1, 0, kTypeInteger, 4, &value, "SetDataByType", "Invalid inputs."},
        {"null data", true, 1, 1, kTypeInteger, 4, nullptr, "SetDataByType", "Invalid inputs."},
        {"setting 3", true, 3, 1, kTypeInteger, 4, &value, "SetDataByType", "Invalid setting id."},
        {"size 0", true, 1, 1, kTypeInteger, 0, &value, "kxservdb::InsertDataByType",
         "Invalid inputs."},
        {"size 0 of JW", true, 2, 1, kTypeText, 0, "x", "SetDataByType",
         "InsertDataByType(TABLE_NAME_JW_SETTINGS) failed."},
        {"negative byte count", true, 1, 1, kTypeBytes, -1, &value, "kxservdb::InsertDataByType",
         "Invalid inputs."},
        {"byte count too large to encode", true, 1, 1, kTypeBytes, kMaxEncodableBytes + 1, &value,
         "kxservdb::InsertDataByType", "Exception = CPPSQLITE_ERROR[1000]: Cannot allocate memory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logs.Clear();
        EXPECT_FALSE(SetDataByType(c.useHandle ? handle_ : nullptr, c.setting, c.id, c.type, c.size,
                                   c.data));
        EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, c.function, c.text));
    }
    EXPECT_TRUE(Stored("KXSettings", "ID").empty());

    // With a valid row in place, the reads below fail because of their arguments and not because
    // the row is missing.
    ASSERT_TRUE(SetInteger(1, 1, 9));
    Bytes buffer(16, 0xEE);
    EXPECT_FALSE(GetDataByType(nullptr, 1, 1, kTypeInteger, 4, buffer.data()));
    EXPECT_FALSE(GetDataByType(handle_, 1, 1, kTypeInteger, 4, nullptr));
    EXPECT_FALSE(GetDataByType(handle_, 0, 1, kTypeInteger, 4, buffer.data()));
    EXPECT_FALSE(GetDataByType(handle_, 1, 0, kTypeInteger, 4, buffer.data()));
    EXPECT_FALSE(GetDataByType(handle_, 5, 1, kTypeInteger, 4, buffer.data()));
    // A negative size is refused, whereas size 0 is a successful read of nothing.
    EXPECT_FALSE(GetDataByType(handle_, 1, 1, kTypeInteger, -1, buffer.data()));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "GetDataByType", "Invalid setting id."));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "kxservdb::RetrieveDataByType", "Invalid inputs."));
    EXPECT_EQ(buffer, Bytes(16, 0xEE));
}

// The store keeps no negative integer and no other type; such a write
// reports failure instead of success and leaves the older value in place.
TEST_F(TypedStoreTest, WritesThatStoreNothingFail) {
    // The refused writes use the same id, so a write that removed the old row before checking its
    // input would be noticed.
    ASSERT_TRUE(SetText(1, 3, "older"));
    EXPECT_FALSE(SetInteger(1, 3, -1));
    const int32_t value = 8;
    // Types 0 and 4 lie just outside the kept types, which are stored as 1 for integer, 2 for text
    // and 3 for bytes.
    EXPECT_FALSE(SetDataByType(handle_, 1, 3, 0, 4, &value));
    EXPECT_FALSE(SetDataByType(handle_, 1, 3, 4, 4, &value));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "kxservdb::InsertDataByType",
                              "in default case: dataType is not proper."));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "SetDataByType",
                              "InsertDataByType(TABLE_NAME_KX_SETTINGS) failed."));
    EXPECT_EQ(Stored("KXSettings", "Type || ':' || Data"), std::vector<std::string>{"2:older"});
    Bytes buffer;
    EXPECT_FALSE(Get(1, 3, 4, 4, buffer));
}

// A table dropped while the handle is open: neither a write nor a read
// reports success.
TEST_F(TypedStoreTest, ADroppedTableFailsReadsAndWrites) {
    ASSERT_TRUE(SetInteger(2, 1, 3));
    // The handle was opened while the table existed, so the calls below have to notice the loss
    // themselves.
    ExecRaw("drop table JWSettings;");
    EXPECT_FALSE(SetInteger(2, 1, 4));
    Bytes buffer;
    EXPECT_FALSE(Get(2, 1, kTypeInteger, 4, buffer));
    EXPECT_EQ(buffer[0], 0xEE);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "kxservdb::RetrieveDataByType",
                              "Table (JWSettings) not present."));
}

TEST_F(TypedStoreTest, StoredCellsThatDoNotDecodeFailTheRead) {
    // Raw inserts bypass the encoder and so can hold cells that the store would not write. This
    // one is a text of the three characters 5, 1 and 4 that the decoder rejects.
    ExecRaw("insert into KXSettings values (5, 3, char(5, 1, 4));");
    ExecRaw("insert into KXSettings values (6, 3, NULL);");
    // The row really has type 9, so the read below is refused for its type and not for want of a
    // match.
    ExecRaw("insert into KXSettings values (7, 9, 'x');");
    Bytes buffer;
    EXPECT_FALSE(Get(1, 5, kTypeBytes, 8, buffer));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "kxservdb::RetrieveDataByType",
                              "Exception = CPPSQLITE_ERROR[1000]: Cannot decode binary"));
    // Decoding fails before anything is copied to the caller.
    EXPECT_EQ(buffer[0], 0xEE);
    ASSERT_TRUE(Get(1, 6, kTypeBytes, 8, buffer)) << "a NULL cell holds no bytes";
    EXPECT_EQ(buffer[0], 0xEE);
    EXPECT_FALSE(Get(1, 7, 9, 8, buffer)) << "a type that the store does not keep";
}

// The forwarders take no setting id. One value is written through them and read with setting 1,
// the other goes the opposite way, so both routes must reach the same table.
TEST_F(TypedStoreTest, KxForwardersWorkOnKxSettingsOnly) {
    const int32_t value = 12;
    ASSERT_TRUE(KXSetDataByType(handle_, 10, kTypeInteger, 4, &value));
    ASSERT_TRUE(SetText(1, 11, "through the setting id"));
    Bytes buffer(32, 0);
    ASSERT_TRUE(GetDataByType(handle_, 1, 10, kTypeInteger, 4, buffer.data()));
    EXPECT_EQ(buffer[0], 12);
    ASSERT_TRUE(KXGetDataByType(handle_, 11, kTypeText, 32, buffer.data()));
    EXPECT_STREQ(reinterpret_cast<const char*>(buffer.data()), "through the setting id");
    EXPECT_TRUE(Stored("JWSettings", "ID").empty());
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_INFO, "SetDataByType", "Exit."));

    // A separate handle, closed here by the matching forwarder; TearDown closes handle_.
    SETTINGS_DB_HANDLE kx = nullptr;
    ASSERT_TRUE(KXOpenDatabase(&kx));
    EXPECT_TRUE(KXCloseDatabase(kx));
}

TEST_F(TypedStoreTest, OpenFailuresLeaveTheHandleVariableAlone) {
    // A marker that is compared at the end and must not be dereferenced. Each failed open has to
    // leave it as it is.
    SETTINGS_DB_HANDLE untouched = reinterpret_cast<SETTINGS_DB_HANDLE>(0x1234);
    EXPECT_FALSE(OpenDatabase(nullptr));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "OpenDatabase", "NULL == ppvDbConn."));

    DornhelmSetFailure(true);
    EXPECT_FALSE(OpenDatabase(&untouched));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "OpenDatabase", "GetAdmnConConfigDir failed."));
    // Switched off again so that the next failures come from the path and the open, not from the
    // directory lookup.
    DornhelmSetFailure(false);

    // 249 units leave no room for "morvelan.db" and its terminator in 260.
    DornhelmSetConfigDir(std::u16string(248, u'd') + u"/");
    EXPECT_FALSE(OpenDatabase(&untouched));
    // 0x8007007A is the Windows result code for a buffer that is too small.
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "OpenDatabase",
                              "StringCchCatW failed (ErrCode -> 0x8007007A)"));

    // The path fits this time, but its directory does not exist, so the failure comes from SQLite.
    DornhelmSetConfigDir(ToUtf16(ConfigDir() + "/missing/"));
    EXPECT_FALSE(OpenDatabase(&untouched));
    EXPECT_TRUE(logs.AnyTextContains("Exception = SQLITE_CANTOPEN[14]"));
    EXPECT_EQ(untouched, reinterpret_cast<SETTINGS_DB_HANDLE>(0x1234));
}

TEST_F(TypedStoreTest, CloseRefusesANullHandle) {
    EXPECT_FALSE(CloseDatabase(nullptr));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "CloseDatabase", "NULL == pvDbConn."));
}

// Calls on one handle from several threads keep their transactions and
// reads apart: every write succeeds and every read sees a whole value.
TEST_F(TypedStoreTest, ThreadsShareOneHandle) {
    constexpr int kThreads = 6;
    constexpr int kRounds = 60;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it. Threads count failures in
        // an atomic and leave the assertions to the main thread.
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                // Byte 0 holds the thread and the other 299 the round, so a value from another
                // thread, an older round or a mixture of two writes differs from what is expected.
                Bytes value(300, static_cast<unsigned char>(round));
                value[0] = static_cast<unsigned char>(t);
                // Ids start at 1 because id 0 is refused. Each thread has its own id, so its read
                // must return its own latest write.
                const int32_t id = t + 1;
                if (!SetDataByType(handle_, 2, id, kTypeBytes, 300, value.data())) ++failures;
                // 0xEE is 238, beyond the rounds 0 to 59, so a read that copies nothing cannot
                // match.
                Bytes read(300, 0xEE);
                if (!GetDataByType(handle_, 2, id, kTypeBytes, 300, read.data()) || read != value) {
                    ++failures;
                }
            }
        });
    }
    // Joining first makes the count final and leaves no call running when TearDown closes the
    // handle.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    // Six rows for 360 writes: each round replaced its thread's row.
    EXPECT_EQ(Stored("JWSettings", "count(*)"), std::vector<std::string>{"6"});
}

}  // namespace
