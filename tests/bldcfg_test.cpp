// The feature table: ReadZDVTRFeatures, WriteZDVTRFeatures,
// ReadZDVTRFeatureByID, WriteZDVTRFeatureByID.
#include <cstring>
#include <string>
#include <vector>

#include "database/encoded_blob.h"
#include "local/bldcfg.h"
#include "tests/support/local_fixture.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The position of a name here is its feature id in the by-id calls: FirewallProtection is 3,
// PatchManagement is 18. Cloud sits at 12, an id those calls refuse. The stored table has another
// column order, with Cloud after RoamingClient.
const char* const kColumns[] = {
    "ProductType",        "SpamProtection",     "IDSIPSProtection",    "FirewallProtection",
    "PhishingProtection", "BrowsingProtection", "ParentalControl",     "ApplicationControl",
    "DeviceControl",      "SMSNotification",    "Burnisher",           "Pocketrun",
    "Cloud",              "VulnerabilityScan",  "FileActivityMonitor", "DataLeakPrevention",
    "AssetManagement",    "RoamingClient",      "PatchManagement"};

// Expected cells are built with EncodedBlob, so the tests compare the stored text itself and not a
// decoded value.
std::string EncodedText(const Bytes& raw) {
    EncodedBlob blob;
    blob.AssignRaw(raw.data(), static_cast<int>(raw.size()));
    return blob.EncodedText();
}

// A record whose every flag differs, with the values that need escapes.
VTR_FEATURE_RECORD SampleRecord() {
    VTR_FEATURE_RECORD record;
    auto* bytes = reinterpret_cast<uint8_t*>(&record);
    // Seventeen flags, in member order from bSpamProtection (0x00) to bPatchManagement (14).
    // Firewall gets 0x27, Burnisher 7 and Pocketrum 8; later tests rely on these numbers.
    const uint8_t flags[] = {0x00, 0x01, 0x27, 0xFF, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    // The flags start at offset 2, behind the two bytes of shProductType. A member added or moved
    // in the record shifts which flag gets which value.
    std::memcpy(bytes + 2, flags, sizeof flags);
    record.shProductType = 0x1234;
    return record;
}

// Comparing raw bytes covers the whole record at once, so a member that no test names still
// counts.
Bytes AsBytes(const VTR_FEATURE_RECORD& record) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    return Bytes(bytes, bytes + sizeof record);
}

// The four call helpers preset status to 99, so a call that never sets it returns a value no test
// expects. They also check that the returned bool and the status agree: true exactly when status
// is 0.
class FeatureTableTest : public LocalStoreTest {
protected:
    uint32_t Write(const VTR_FEATURE_RECORD& record) {
        uint32_t status = 99;
        const bool ok = WriteZDVTRFeatures(&record, &status);
        EXPECT_EQ(ok, status == 0);
        return status;
    }
    uint32_t Read(VTR_FEATURE_RECORD& record) {
        uint32_t status = 99;
        const bool ok = ReadZDVTRFeatures(&record, &status);
        EXPECT_EQ(ok, status == 0);
        return status;
    }
    uint32_t WriteById(int32_t id, int32_t value) {
        uint32_t status = 99;
        const bool ok = WriteZDVTRFeatureByID(id, value, &status);
        EXPECT_EQ(ok, status == 0);
        return status;
    }
    uint32_t ReadById(int32_t id, uint8_t& value) {
        uint32_t status = 99;
        // The marker 0xEE shows whether the call wrote its output; a test that then sees 0 knows
        // the call cleared it, also on failure.
        value = 0xEE;
        const bool ok = ReadZDVTRFeatureByID(id, &value, &status);
        EXPECT_EQ(ok, status == 0);
        return status;
    }
    std::string Cell(const char* column) {
        std::vector<std::string> cells =
            QueryRaw(std::string("select ") + column + " from VTRFeature;");
        // Gives the first row's cell. The text for an empty result cannot be mistaken for an
        // encoded value, and it avoids indexing an empty vector.
        return cells.empty() ? "<no row>" : cells[0];
    }
};

TEST_F(FeatureTableTest, MissingTable) {
    VTR_FEATURE_RECORD record = SampleRecord();
    EXPECT_EQ(Read(record), 1u);
    // A failed whole-record read must leave the caller's record as it was, unlike the by-id read
    // below, which clears its output.
    EXPECT_EQ(AsBytes(record), AsBytes(SampleRecord()));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "ReadZDVTRFeatures", "Table Not Present:"));
    uint8_t value = 0;
    EXPECT_EQ(ReadById(3, value), 1u);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(ReadById(19, value), 1u) << "the table test comes before the id test";

    // Unlike a read, a by-id write on a missing table creates it, adds a default row and then
    // stores its value.
    EXPECT_EQ(WriteById(3, 1), 0u);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_DETAIL, "WriteZDVTRFeatureByID",
                              "Table Not Present We must create it with default values"));
    EXPECT_EQ(QueryRaw("select count(*) from VTRFeature;"), std::vector<std::string>{"1"});
    for (const char* column : kColumns) {
        SCOPED_TRACE(column);
        // Id 3 is FirewallProtection, so that column holds 1 and the others hold a single zero
        // byte.
        const unsigned char stored = std::strcmp(column, "FirewallProtection") == 0 ? 1 : 0;
        EXPECT_EQ(Cell(column), EncodedText({stored}));
    }
    // SQLite keeps the statement without its closing semicolon, so one is added before the
    // comparison.
    EXPECT_EQ(QueryRaw("select sql from sqlite_master where name = 'VTRFeature';")[0] + ";",
              "CREATE TABLE VTRFeature (ProductType blob, SpamProtection blob, IDSIPSProtection "
              "blob, FirewallProtection blob, PhishingProtection blob, BrowsingProtection blob, "
              "ParentalControl blob, ApplicationControl blob, DeviceControl blob, SMSNotification "
              "blob, Burnisher blob, Pocketrun blob, VulnerabilityScan blob, FileActivityMonitor "
              "blob, DataLeakPrevention blob, AssetManagement blob, RoamingClient blob, Cloud "
              "blob, PatchManagement blob );");
}

TEST_F(FeatureTableTest, WholeRecordIsStoredByteForByteAndReadBack) {
    ASSERT_EQ(Write(SampleRecord()), 0u);
    // The product type is stored low byte first: 0x1234 becomes 0x34, 0x12.
    EXPECT_EQ(Cell("ProductType"), EncodedText({0x34, 0x12}));
    EXPECT_EQ(Cell("SpamProtection"), EncodedText({0x00}));
    EXPECT_EQ(Cell("FirewallProtection"), EncodedText({0x27}));
    EXPECT_EQ(Cell("VulnerabilityScan"), EncodedText({9}));
    EXPECT_EQ(Cell("RoamingClient"), EncodedText({13}));
    // The sample's flags include none for Cloud; the write fills that column with a zero byte
    // itself.
    EXPECT_EQ(Cell("Cloud"), EncodedText({0x00}));
    EXPECT_EQ(Cell("PatchManagement"), EncodedText({14}));

    VTR_FEATURE_RECORD second = SampleRecord();
    second.shProductType = -1;
    second.bRoamingClient = 0x27;
    ASSERT_EQ(Write(second), 0u);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_INFO, "WriteZDVTRFeatures", "Table Already Present."));
    EXPECT_EQ(QueryRaw("select count(*) from VTRFeature;"), std::vector<std::string>{"1"});

    VTR_FEATURE_RECORD read;
    // Bytes the read fails to fill stay 0xEE and make the comparison with the second record fail.
    std::memset(&read, 0xEE, sizeof read);
    ASSERT_EQ(Read(read), 0u);
    EXPECT_EQ(AsBytes(read), AsBytes(second));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_INFO, "ReadZDVTRFeatures", "Features are:"));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_INFO, "ReadZDVTRFeatures", "shProductType ( = -1)"));
    // The log uses the member's spelling, which differs from the column name Pocketrun. The 8 is
    // the sample's flag for it; 39 below is 0x27 in decimal.
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_INFO, "ReadZDVTRFeatures", "bPocketrum ( = 8)"));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_INFO, "ReadZDVTRFeatures", "bFirewallProtection ( = 39)"));
    for (const auto& record : logs.Records()) {
        if (record.function == "ReadZDVTRFeatures") {
            EXPECT_EQ(record.sourceFile, ".\\bldcfg.cpp");
        }
    }
}

TEST_F(FeatureTableTest, ByIdWritesReachTheirMembers) {
    ASSERT_EQ(Write(SampleRecord()), 0u);
    struct Case {
        int32_t id;
        int32_t value;
        uint8_t readBack;
    };
    // Reading by id yields one byte. Id 0 stores 0x1234 but reads back 0x34, 0x1FF is cut to 0xFF,
    // and -1 becomes 0xFF. The zero for id 13 replaces the sample's 9, so a skipped write would
    // show.
    const Case cases[] = {{0, 0x1234, 0x34}, {5, 0x1FF, 0xFF}, {11, -1, 0xFF}, {18, 0x27, 0x27},
                          {13, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_EQ(WriteById(c.id, c.value), 0u);
        uint8_t value = 0;
        ASSERT_EQ(ReadById(c.id, value), 0u);
        EXPECT_EQ(value, c.readBack);
    }
    VTR_FEATURE_RECORD read;
    ASSERT_EQ(Read(read), 0u);
    // The whole-record read shows that id 0 stored both bytes, although the by-id read returned
    // just the low one.
    EXPECT_EQ(read.shProductType, 0x1234);
    EXPECT_EQ(read.bBrowsingProtection, 0xFF);
    EXPECT_EQ(read.bPocketrum, 0xFF);
    EXPECT_EQ(read.bPatchManagement, 0x27);
    EXPECT_EQ(read.bSpamProtection, 0x00) << "other members keep their values";

    // For id 0 the value keeps 16 bits, so -1 comes back as -1 and not as 255.
    ASSERT_EQ(WriteById(0, -1), 0u);
    ASSERT_EQ(Read(read), 0u);
    EXPECT_EQ(read.shProductType, -1);
}

TEST_F(FeatureTableTest, InvalidFeatureIdsAreRefused) {
    ASSERT_EQ(Write(SampleRecord()), 0u);
    // Valid ids run from 0 to 18 without 12. The list takes the values just outside both ends, the
    // gap and the extremes of the type.
    for (int32_t id : {-1, 12, 19, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(id);
        // Without clearing, a message logged for the previous id would satisfy the checks for this
        // one.
        logs.Clear();
        uint8_t value = 0;
        EXPECT_EQ(ReadById(id, value), 2u);
        EXPECT_EQ(value, 0);
        EXPECT_TRUE(logs.Contains(LOG_LEVEL_INFO, "ReadZDVTRFeatureByID",
                                  "Invalid Input Parameter feature ID"));
        EXPECT_EQ(WriteById(id, 1), 2u);
        EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "WriteZDVTRFeatureByID",
                                  "Invalid Input Parameter feature ID"));
    }
    // The refused write to id 12 must not have reached the column at that position in kColumns.
    EXPECT_EQ(Cell("Cloud"), EncodedText({0}));

    ExecRaw("drop table VTRFeature;");
    // A write creates the missing table before it tests the id, so the call fails with 2 and yet
    // leaves the default row behind.
    EXPECT_EQ(WriteById(19, 1), 2u);
    EXPECT_EQ(Cell("PatchManagement"), EncodedText({0})) << "the default row stays";
}

TEST_F(FeatureTableTest, NullPointersAreStatus3) {
    uint32_t status = 99;
    EXPECT_FALSE(ReadZDVTRFeatures(nullptr, &status));
    EXPECT_EQ(status, 3u);
    EXPECT_FALSE(WriteZDVTRFeatures(nullptr, &status));
    EXPECT_EQ(status, 3u);
    EXPECT_FALSE(ReadZDVTRFeatureByID(1, nullptr, &status));
    EXPECT_EQ(status, 3u);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "WriteZDVTRFeatures", "NULL parameter received."));
    // Null pointers are refused before the database is touched: no file may appear.
    EXPECT_FALSE(DatabaseFileExists());
}

TEST_F(FeatureTableTest, TableWithoutARow) {
    ASSERT_EQ(Write(SampleRecord()), 0u);
    ExecRaw("delete from VTRFeature;");
    VTR_FEATURE_RECORD record = SampleRecord();
    // An empty table gives the same status as a missing one; the log message tells them apart. The
    // by-id read below instead succeeds with 0.
    EXPECT_EQ(Read(record), 1u);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "ReadZDVTRFeatures", "Table is Empty"));
    EXPECT_EQ(AsBytes(record), AsBytes(SampleRecord()));
    uint8_t value = 0xEE;
    EXPECT_EQ(ReadById(4, value), 0u);
    EXPECT_EQ(value, 0);

    // A by-id write that would change nothing gets a default row first, so
    // that its value is kept.
    EXPECT_EQ(WriteById(4, 7), 0u);
    EXPECT_EQ(QueryRaw("select count(*) from VTRFeature;"), std::vector<std::string>{"1"});
    EXPECT_EQ(ReadById(4, value), 0u);
    EXPECT_EQ(value, 7);
    // The other columns come from the default row, whose product type is one zero byte and not the
    // sample's 0x1234.
    EXPECT_EQ(Cell("ProductType"), EncodedText({0}));
}

TEST_F(FeatureTableTest, NullCellsReadAsDefaults) {
    ASSERT_EQ(Write(SampleRecord()), 0u);
    ExecRaw("update VTRFeature set ProductType = NULL, Burnisher = NULL;");
    VTR_FEATURE_RECORD read = SampleRecord();
    ASSERT_EQ(Read(read), 0u);
    // The two reads differ on a NULL product type: the whole-record read gives 1, the by-id read
    // below gives 0.
    EXPECT_EQ(read.shProductType, 1);
    EXPECT_EQ(read.bBurnisher, 0);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_WARNING, "ReadZDVTRFeatures",
                              "VTR_FEATURE_COL_PRODUCT_TYPE is NULL."));
    EXPECT_TRUE(
        logs.Contains(LOG_LEVEL_WARNING, "ReadZDVTRFeatures", "VTR_FEATURE_COL_BURNISHER is NULL."));
    uint8_t value = 0xEE;
    ASSERT_EQ(ReadById(0, value), 0u);
    EXPECT_EQ(value, 0);
    ASSERT_EQ(ReadById(10, value), 0u);
    EXPECT_EQ(value, 0);
}

// A one-byte ProductType (the default row's) reads as that byte alone: the
// high-order byte is not left as the caller had it.
TEST_F(FeatureTableTest, ShortStoredValuesLeaveNoStaleByte) {
    // The table does not exist yet, so this write creates the default row with its one-byte
    // product type.
    ASSERT_EQ(WriteById(3, 1), 0u);
    VTR_FEATURE_RECORD read;
    std::memset(&read, 0xEE, sizeof read);
    // If the read copied just the stored byte, the result would be 0x0500 and not 0.
    read.shProductType = 0x0505;
    ASSERT_EQ(Read(read), 0u);
    EXPECT_EQ(read.shProductType, 0);
    EXPECT_EQ(read.bFirewallProtection, 1);
    EXPECT_EQ(read.bSpamProtection, 0);
}

TEST_F(FeatureTableTest, ForeignValuesStayInsideTheirMembers) {
    ASSERT_EQ(Write(SampleRecord()), 0u);
    // Five bytes go to a two-byte member, three to a one-byte member, and the third text decodes
    // to none. The read keeps the leading bytes that fit: 1, 2 gives 0x0201.
    ExecRaw("update VTRFeature set ProductType = '" + EncodedText({1, 2, 3, 4, 5}) +
            "', SpamProtection = '" + EncodedText({9, 9, 9}) + "', IDSIPSProtection = 'x';");
    VTR_FEATURE_RECORD read = SampleRecord();
    ASSERT_EQ(Read(read), 0u);
    EXPECT_EQ(read.shProductType, 0x0201);
    EXPECT_EQ(read.bSpamProtection, 9);
    EXPECT_EQ(read.bIDSIPSProtection, 0) << "no bytes: the member is cleared";
    EXPECT_EQ(read.bFirewallProtection, 0x27) << "the next member is untouched";

    // Text that cannot be decoded is an error, unlike text that yields no bytes. The whole-record
    // read reports 11 for it, the by-id read 2.
    ExecRaw("update VTRFeature set DeviceControl = char(5, 1, 4);");
    uint32_t status = 99;
    EXPECT_FALSE(ReadZDVTRFeatures(&read, &status));
    EXPECT_EQ(status, 11u);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "ReadZDVTRFeatures",
                              "(Error => CPPSQLITE_ERROR[1000]: Cannot decode binary)."));
    uint8_t value = 0xEE;
    EXPECT_EQ(ReadById(8, value), 2u);
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "ReadZDVTRFeatureByID",
                              "Exec Query Failed (Err = CPPSQLITE_ERROR[1000]: Cannot decode binary)"));
}

TEST_F(FeatureTableTest, TwoRowsAreTreatedAlike) {
    ASSERT_EQ(Write(SampleRecord()), 0u);
    ExecRaw("insert into VTRFeature select * from VTRFeature;");
    // The by-id write changes both rows, whereas the whole-record write further down leaves a
    // single row.
    ASSERT_EQ(WriteById(2, 0x42), 0u);
    EXPECT_EQ(QueryRaw("select IDSIPSProtection from VTRFeature;"),
              (std::vector<std::string>{EncodedText({0x42}), EncodedText({0x42})}));
    ASSERT_EQ(Write(SampleRecord()), 0u);
    EXPECT_EQ(QueryRaw("select count(*) from VTRFeature;"), std::vector<std::string>{"1"});
}

TEST_F(FeatureTableTest, FailedWritesRollBack) {
    ASSERT_EQ(Write(SampleRecord()), 0u);
    // Both triggers are needed so that a write is refused whether it inserts or updates.
    // Afterwards the old row must be intact, with no cell changed and no row lost.
    ExecRaw("create trigger refuse_insert before insert on VTRFeature "
            "begin select raise(abort, 'refused'); end;"
            "create trigger refuse_update before update on VTRFeature "
            "begin select raise(abort, 'refused'); end;");
    VTR_FEATURE_RECORD other = SampleRecord();
    other.shProductType = 7;
    EXPECT_EQ(Write(other), 11u);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "WriteZDVTRFeatures",
                              "(Error => SQLITE_CONSTRAINT[19]: refused)."));
    EXPECT_EQ(WriteById(0, 9), 2u);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "WriteZDVTRFeatureByID",
                              "Exec Query Failed (Err = SQLITE_CONSTRAINT[19]: refused)"));
    VTR_FEATURE_RECORD read;
    ASSERT_EQ(Read(read), 0u);
    EXPECT_EQ(AsBytes(read), AsBytes(SampleRecord()));
}

}  // namespace
