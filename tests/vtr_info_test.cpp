// Build information, miscellaneous information and generic data.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "database/encoded_blob.h"
#include "local/vtr_info.h"
#include "platform/dornhelm/dornhelm_control.h"
#include "tests/support/local_fixture.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Byte values that need every escape, then a counting pattern.
Bytes Pattern(size_t count, unsigned char start = 0) {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<unsigned char>(start + i * 13);
    const unsigned char special[] = {0x00, 0x01, 0x27};
    for (size_t i = 0; i < 3 && i < count; ++i) bytes[i] = special[i];
    return bytes;
}

std::string EncodedText(const Bytes& raw) {
    EncodedBlob blob;
    blob.AssignRaw(raw.data(), static_cast<int>(raw.size()));
    return blob.EncodedText();
}

// The record followed by guard bytes that no read may touch.
#pragma pack(push, 1)
struct GuardedMiscInfo {
    VTR_MISC_INFO info;
    uint8_t guard[16];
};
struct GuardedBuildInfo {
    VTR_BUILD_INFO info;
    uint8_t guard[16];
};
#pragma pack(pop)

class VtrInfoTest : public LocalStoreTest {
protected:
    VTR_MISC_INFO MiscInfo(const Bytes& bytes) {
        VTR_MISC_INFO info;
        std::memcpy(info.Data, bytes.data(), sizeof info.Data);
        return info;
    }
    bool SetMisc(const Bytes& bytes) {
        VTR_MISC_INFO info = MiscInfo(bytes);
        uint32_t status = 99;
        bool ok = SetVtrMiscInfo(&info, &status);
        EXPECT_EQ(status, ok ? 0u : 11u);
        return ok;
    }
    bool SetBuild(const std::string& number, const Bytes& guid) {
        VTR_BUILD_INFO info;
        info.BuildNumber = number;
        std::memcpy(info.ProductGUID, guid.data(), sizeof info.ProductGUID);
        uint32_t status = 99;
        bool ok = SetVtrBuildInfo(&info, &status);
        EXPECT_EQ(status, ok ? 0u : 11u);
        return ok;
    }
    bool SetGeneric(uint32_t id, const Bytes& bytes) {
        uint32_t status = 99;
        bool ok = SetGenericData(id, bytes.data(), static_cast<uint32_t>(bytes.size()), &status);
        EXPECT_EQ(status, ok ? 0u : 11u);
        return ok;
    }
    // Reads into a buffer of size bytes, 0xEE before the read.
    Bytes GetGeneric(uint32_t id, uint32_t size, uint32_t expectedStatus = 0) {
        Bytes buffer(size, 0xEE);
        uint32_t status = 99;
        EXPECT_EQ(GetGenericData(id, buffer.data(), size, &status), expectedStatus == 0);
        EXPECT_EQ(status, expectedStatus);
        return buffer;
    }
};

TEST_F(VtrInfoTest, GettersBeforeAnySetterReportTheMissingTable) {
    struct Case {
        const char* function;
        const char* message;
        std::function<bool(uint32_t*)> call;
    };
    std::string number = "unchanged";
    VTR_MISC_INFO misc{};
    VTR_BUILD_INFO build;
    Bytes buffer(8);
    const std::vector<Case> cases = {
        {"GetVTRBuildNumber", "TABLE_NAME_VTR_BUILD_INFO table not found.",
         [&](uint32_t* status) { return GetVTRBuildNumber(&number, status); }},
        {"GetVtrBuildInfo", "TABLE_NAME_VTR_BUILD_INFO table not found.",
         [&](uint32_t* status) { return GetVtrBuildInfo(&build, status); }},
        {"GetVtrMiscInfo", "TABLE_NAME_VTR_MISC_INFO table not found.",
         [&](uint32_t* status) { return GetVtrMiscInfo(&misc, status); }},
        {"GetGenericData", "TABLE_NAME_GENERIC_DATA table not found.",
         [&](uint32_t* status) { return GetGenericData(1, buffer.data(), 8, status); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        uint32_t status = 99;
        EXPECT_FALSE(c.call(&status));
        EXPECT_EQ(status, 1u);
        EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, c.function, c.message));
    }
    EXPECT_EQ(number, "unchanged");
    EXPECT_TRUE(QueryRaw("select name from sqlite_master;").empty()) << "getters create nothing";
}

TEST_F(VtrInfoTest, MiscInfoIsStoredInItsTextFormAndReadBack) {
    const Bytes first = Pattern(kMiscInfoBytes);
    ASSERT_TRUE(SetMisc(first));
    EXPECT_EQ(QueryRaw("select VtrInfo from VtrMiscInfo;"), std::vector<std::string>{EncodedText(first)});
    const Bytes second = Pattern(kMiscInfoBytes, 7);
    ASSERT_TRUE(SetMisc(second));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_INFO, "SetVtrMiscInfo",
                              "Table Already Present. so deleting settings.."));
    EXPECT_EQ(QueryRaw("select count(*) from VtrMiscInfo;"), std::vector<std::string>{"1"});

    VTR_MISC_INFO read{};
    uint32_t status = 99;
    ASSERT_TRUE(GetVtrMiscInfo(&read, &status));
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(Bytes(read.Data, read.Data + kMiscInfoBytes), second);
    for (const auto& record : logs.Records()) {
        if (record.function == "GetVtrMiscInfo") {
            EXPECT_EQ(record.sourceFile, ".\\morvelan.cpp");
        }
    }
}

TEST_F(VtrInfoTest, BuildInfoIsStoredAndReadByBothGetters) {
    const Bytes guid = Pattern(kProductGuidBytes);
    ASSERT_TRUE(SetBuild(std::string("10.2'7\0hidden", 13), guid));
    EXPECT_EQ(QueryRaw("select BuildNumber || '|' || ProductGUID from VtrBuildInfo;"),
              std::vector<std::string>{"10.2'7|" + EncodedText(guid)});

    VTR_BUILD_INFO read;
    uint32_t status = 99;
    ASSERT_TRUE(GetVtrBuildInfo(&read, &status));
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(read.BuildNumber, "10.2'7");
    EXPECT_EQ(Bytes(read.ProductGUID, read.ProductGUID + kProductGuidBytes), guid);

    std::string number;
    ASSERT_TRUE(GetVTRBuildNumber(&number, &status));
    EXPECT_EQ(number, "10.2'7");
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_INFO, "GetVTRBuildNumber", "Build Number is 10.2'7."));

    ASSERT_TRUE(SetBuild("", guid));
    ASSERT_TRUE(GetVTRBuildNumber(&number, &status));
    EXPECT_EQ(number, "");
    ExecRaw("update VtrBuildInfo set BuildNumber = NULL;");
    read.BuildNumber = "old";
    ASSERT_TRUE(GetVtrBuildInfo(&read, &status));
    EXPECT_EQ(read.BuildNumber, "");
    number = "old";
    ASSERT_TRUE(GetVTRBuildNumber(&number, &status));
    EXPECT_EQ(number, "");
    EXPECT_EQ(status, 0u);
}

TEST_F(VtrInfoTest, GenericDataKeepsOneValuePerId) {
    ASSERT_TRUE(SetGeneric(1, Pattern(10)));
    ASSERT_TRUE(SetGeneric(2, Pattern(3, 9)));
    ASSERT_TRUE(SetGeneric(0xFFFFFFFFu, Pattern(1)));
    ASSERT_TRUE(SetGeneric(1, Pattern(5, 4)));
    EXPECT_EQ(QueryRaw("select DataId from GenericData order by DataId;"),
              (std::vector<std::string>{"1", "2", "4294967295"}));

    Bytes read = GetGeneric(1, 8);
    EXPECT_EQ(Bytes(read.begin(), read.begin() + 5), Pattern(5, 4));
    EXPECT_EQ(Bytes(read.begin() + 5, read.end()), Bytes(3, 0xEE)) << "the rest keeps its content";
    EXPECT_EQ(GetGeneric(2, 3), Pattern(3, 9));
    EXPECT_EQ(GetGeneric(0xFFFFFFFFu, 1), Pattern(1));

    GetGeneric(7, 4, 1);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "GetGenericData", "No record found for Data ID : 7"));
}

TEST_F(VtrInfoTest, InvalidArgumentsOpenNothing) {
    const unsigned char byte = 1;
    unsigned char buffer[4];
    struct Case {
        const char* function;
        const char* message;
        std::function<bool(uint32_t*)> call;
    };
    const std::vector<Case> cases = {
        {"SetGenericData", "Invalid inputs received.",
         [&](uint32_t* s) { return SetGenericData(0, &byte, 1, s); }},
        {"SetGenericData", "Invalid inputs received.",
         [&](uint32_t* s) { return SetGenericData(1, nullptr, 1, s); }},
        {"SetGenericData", "Invalid inputs received.",
         [&](uint32_t* s) { return SetGenericData(1, &byte, 0, s); }},
        {"GetGenericData", "Invalid inputs received.",
         [&](uint32_t* s) { return GetGenericData(0, buffer, 4, s); }},
        {"GetGenericData", "Invalid inputs received.",
         [&](uint32_t* s) { return GetGenericData(1, nullptr, 4, s); }},
        {"GetGenericData", "Invalid inputs received.",
         [&](uint32_t* s) { return GetGenericData(1, buffer, 0, s); }},
        {"SetVtrMiscInfo", "NULL parameters received.",
         [&](uint32_t* s) { return SetVtrMiscInfo(nullptr, s); }},
        {"GetVtrMiscInfo", "NULL parameters received.",
         [&](uint32_t* s) { return GetVtrMiscInfo(nullptr, s); }},
        {"SetVtrBuildInfo", "NULL parameters received.",
         [&](uint32_t* s) { return SetVtrBuildInfo(nullptr, s); }},
        {"GetVtrBuildInfo", "NULL parameters received.",
         [&](uint32_t* s) { return GetVtrBuildInfo(nullptr, s); }},
        {"GetVTRBuildNumber", "NULL parameters received.",
         [&](uint32_t* s) { return GetVTRBuildNumber(nullptr, s); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        uint32_t status = 99;
        EXPECT_FALSE(c.call(&status));
        EXPECT_EQ(status, 3u);
        EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, c.function, c.message));
    }
    EXPECT_FALSE(DatabaseFileExists());
}

TEST_F(VtrInfoTest, AnUnopenableFileIsStatus11) {
    DornhelmSetFailure(true);
    uint32_t status = 99;
    VTR_MISC_INFO info{};
    EXPECT_FALSE(SetVtrMiscInfo(&info, &status));
    EXPECT_EQ(status, 11u);
    EXPECT_FALSE(GetVtrMiscInfo(&info, &status));
    EXPECT_EQ(status, 11u);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "GetVtrMiscInfo", "Open database failed."));
}

TEST_F(VtrInfoTest, EmptyTablesAreStatus1) {
    ASSERT_TRUE(SetMisc(Pattern(kMiscInfoBytes)));
    ASSERT_TRUE(SetBuild("1", Pattern(kProductGuidBytes)));
    ExecRaw("delete from VtrMiscInfo; delete from VtrBuildInfo;");
    uint32_t status = 99;
    VTR_MISC_INFO misc{};
    EXPECT_FALSE(GetVtrMiscInfo(&misc, &status));
    EXPECT_EQ(status, 1u);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "GetVtrMiscInfo", "TABLE_NAME_VTR_MISC_INFO is empty"));
    std::string number;
    EXPECT_FALSE(GetVTRBuildNumber(&number, &status));
    EXPECT_EQ(status, 1u);
    EXPECT_TRUE(
        logs.Contains(LOG_LEVEL_ERROR, "GetVTRBuildNumber", "TABLE_NAME_VTR_BUILD_INFO is empty"));
}

// The old row is deleted in the insert's transaction: an insert that fails
// leaves the record that was there.
TEST_F(VtrInfoTest, AFailedWriteKeepsTheOldRecord) {
    const Bytes misc = Pattern(kMiscInfoBytes);
    const Bytes guid = Pattern(kProductGuidBytes);
    ASSERT_TRUE(SetMisc(misc));
    ASSERT_TRUE(SetBuild("old", guid));
    ASSERT_TRUE(SetGeneric(3, Pattern(4)));
    for (const char* table : {"VtrMiscInfo", "VtrBuildInfo", "GenericData"}) {
        ExecRaw(std::string("create trigger refuse_") + table + " before insert on " + table +
                " begin select raise(abort, 'refused'); end;");
    }
    EXPECT_FALSE(SetMisc(Pattern(kMiscInfoBytes, 5)));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "SetVtrMiscInfo",
                              "Exec Query Failed (Err = SQLITE_CONSTRAINT[19]: refused)"));
    EXPECT_FALSE(SetBuild("new", Pattern(kProductGuidBytes, 5)));
    EXPECT_FALSE(SetGeneric(3, Pattern(4, 5)));

    // A count too large to encode fails before anything is deleted.
    uint32_t status = 99;
    unsigned char byte = 0;
    EXPECT_FALSE(SetGenericData(3, &byte, 8355968, &status));
    EXPECT_EQ(status, 11u);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "SetGenericData",
                              "Exec Query Failed (Err = CPPSQLITE_ERROR[1000]: Cannot allocate memory)"));

    VTR_MISC_INFO readMisc{};
    ASSERT_TRUE(GetVtrMiscInfo(&readMisc, &status));
    EXPECT_EQ(Bytes(readMisc.Data, readMisc.Data + kMiscInfoBytes), misc);
    std::string number;
    ASSERT_TRUE(GetVTRBuildNumber(&number, &status));
    EXPECT_EQ(number, "old");
    EXPECT_EQ(GetGeneric(3, 4), Pattern(4));
}

// Values that only another writer stores: longer, shorter, NULL or not a
// text form at all. No read goes past the caller's storage, and a
// fixed-width member never keeps the caller's old bytes.
TEST_F(VtrInfoTest, ForeignStoredValuesStayInsideTheRecord) {
    ASSERT_TRUE(SetMisc(Pattern(kMiscInfoBytes)));
    ASSERT_TRUE(SetBuild("b", Pattern(kProductGuidBytes)));
    ASSERT_TRUE(SetGeneric(1, Pattern(10)));
    uint32_t status = 99;

    const Bytes longMisc = Pattern(400, 3);
    ExecRaw("update VtrMiscInfo set VtrInfo = '" + EncodedText(longMisc) + "';");
    ExecRaw("update VtrBuildInfo set ProductGUID = '" + EncodedText(Pattern(600, 3)) + "';");
    GuardedMiscInfo misc;
    std::memset(&misc, 0xEE, sizeof misc);
    ASSERT_TRUE(GetVtrMiscInfo(&misc.info, &status));
    EXPECT_EQ(Bytes(misc.info.Data, misc.info.Data + kMiscInfoBytes),
              Bytes(longMisc.begin(), longMisc.begin() + kMiscInfoBytes));
    EXPECT_EQ(Bytes(misc.guard, misc.guard + 16), Bytes(16, 0xEE));
    GuardedBuildInfo build;
    std::memset(build.guard, 0xEE, sizeof build.guard);
    ASSERT_TRUE(GetVtrBuildInfo(&build.info, &status));
    EXPECT_EQ(Bytes(build.guard, build.guard + 16), Bytes(16, 0xEE));

    Bytes generic = GetGeneric(1, 4);
    EXPECT_EQ(generic, Pattern(4));
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "GetGenericData",
                              "Destination buffer size is less than data to be copied, hence "
                              "truncating data."));

    ExecRaw("update VtrMiscInfo set VtrInfo = NULL;");
    ExecRaw("update VtrBuildInfo set ProductGUID = '" + EncodedText(Pattern(2)) + "';");
    std::memset(&misc, 0xEE, sizeof misc);
    ASSERT_TRUE(GetVtrMiscInfo(&misc.info, &status));
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(Bytes(misc.info.Data, misc.info.Data + kMiscInfoBytes), Bytes(kMiscInfoBytes, 0));
    std::memset(build.info.ProductGUID, 0xEE, kProductGuidBytes);
    ASSERT_TRUE(GetVtrBuildInfo(&build.info, &status));
    Bytes expectedGuid(kProductGuidBytes, 0);
    expectedGuid[0] = 0x00;
    expectedGuid[1] = 0x01;
    EXPECT_EQ(Bytes(build.info.ProductGUID, build.info.ProductGUID + kProductGuidBytes),
              expectedGuid);

    ExecRaw("update GenericData set Data = char(5, 1, 4);");
    GetGeneric(1, 4, 11);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "GetGenericData",
                              "SQLite Exception:(Error -> CPPSQLITE_ERROR[1000]: Cannot decode binary)"));
}

// A stored record that does not decode fails the read with status 11 and
// leaves the fixed-width member as the caller had it; the build number,
// read before it, keeps its new value.
TEST_F(VtrInfoTest, UndecodableStoredRecordsLeaveTheMemberAlone) {
    ASSERT_TRUE(SetMisc(Pattern(kMiscInfoBytes)));
    ASSERT_TRUE(SetBuild("stored", Pattern(kProductGuidBytes)));
    ExecRaw("update VtrMiscInfo set VtrInfo = char(5, 1, 4);");
    ExecRaw("update VtrBuildInfo set ProductGUID = char(5, 1);");
    const char kUndecodable[] =
        "SQLite Exception:(Error -> CPPSQLITE_ERROR[1000]: Cannot decode binary)";

    VTR_MISC_INFO misc;
    std::memset(&misc, 0xEE, sizeof misc);
    uint32_t status = 99;
    EXPECT_FALSE(GetVtrMiscInfo(&misc, &status));
    EXPECT_EQ(status, 11u);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "GetVtrMiscInfo", kUndecodable));
    EXPECT_EQ(Bytes(misc.Data, misc.Data + kMiscInfoBytes), Bytes(kMiscInfoBytes, 0xEE));

    VTR_BUILD_INFO build;
    build.BuildNumber = "caller";
    std::memset(build.ProductGUID, 0xEE, kProductGuidBytes);
    status = 99;
    EXPECT_FALSE(GetVtrBuildInfo(&build, &status));
    EXPECT_EQ(status, 11u);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, "GetVtrBuildInfo", kUndecodable));
    EXPECT_EQ(build.BuildNumber, "stored");
    EXPECT_EQ(Bytes(build.ProductGUID, build.ProductGUID + kProductGuidBytes),
              Bytes(kProductGuidBytes, 0xEE));
}

}  // namespace
