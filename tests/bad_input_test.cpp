// Every local export called with null pointers, empty, over-long and
// hostile texts and out-of-range numbers: a clear false with its status (or
// the defined result), no crash, and no SQL but its own.
#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "local/bldcfg.h"
#include "local/evntfacc.h"
#include "local/kxservdb.h"
#include "local/pms_compatible.h"
#include "local/redirected_clients.h"
#include "local/vtr_info.h"
#include "local/vtrurls.h"
#include "local/webcon_users.h"
#include "server/admin_settings.h"
#include "tests/support/bad_calls.h"
#include "tests/support/local_fixture.h"

namespace {

const std::vector<std::string> kHostileTexts = {
    "o'brien",
    "a\\b",
    "a\\\\'b",
    "'; drop table VTRUrls; --",
    "x'); delete from GenericData; --",
    "\"quoted\" %s %n %Q",
    "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x94\x91",
};

class BadInputTest : public LocalStoreTest {
protected:
    // Creates every table the local families use, with one row each.
    void StoreOneOfEach() {
        uint32_t status = 0;
        uint32_t add = 1;
        ASSERT_TRUE(UpdateRedirectedClientsCount(&add, &status));
        ASSERT_TRUE(SetVTRUrl(1, "https://example.invalid/"));
        unsigned char bytes[4] = {0, 1, 0x27, 0xFF};
        ASSERT_TRUE(SetGenericData(1, bytes, sizeof bytes, &status));
        VTR_FEATURE_RECORD features{};
        ASSERT_TRUE(WriteZDVTRFeatures(&features, &status));
        PMS_VERSION_LIST versions = {{1, 2}};
        ASSERT_TRUE(SetPMSVersionList(&versions, &status));
    }
    std::vector<std::string> Tables() {
        return QueryRaw("select name from sqlite_master where type='table' order by name;");
    }
};

TEST_F(BadInputTest, NullAndOutOfRangeArgumentsAreRefused) {
    StoreOneOfEach();
    SETTINGS_DB_HANDLE handle = nullptr;
    ASSERT_TRUE(OpenDatabase(&handle));
    int32_t value = 1;
    char buffer[16];
    const std::vector<BadCall> calls = {
        {"GetRedirectedClientsCount(null)", [](uint32_t* s) { return GetRedirectedClientsCount(nullptr, s); }, 3},
        {"UpdateRedirectedClientsCount(null)", [](uint32_t* s) { return UpdateRedirectedClientsCount(nullptr, s); }, 3},
        {"GetVTRUrl(null)", [](uint32_t*) { return GetVTRUrl(1, nullptr, 16); }, kNoStatus},
        {"GetVTRUrl(size 0)", [&](uint32_t*) { return GetVTRUrl(1, buffer, 0); }, kNoStatus},
        {"GetVTRUrl(INT_MIN)", [&](uint32_t*) { return GetVTRUrl(INT_MIN, buffer, sizeof buffer); }, kNoStatus},
        {"SetVTRUrl(null)", [](uint32_t*) { return SetVTRUrl(1, nullptr); }, kNoStatus},
        {"GetVTRBuildNumber(null)", [](uint32_t* s) { return GetVTRBuildNumber(nullptr, s); }, 3},
        {"GetVtrMiscInfo(null)", [](uint32_t* s) { return GetVtrMiscInfo(nullptr, s); }, 3},
        {"SetVtrMiscInfo(null)", [](uint32_t* s) { return SetVtrMiscInfo(nullptr, s); }, 3},
        {"GetVtrBuildInfo(null)", [](uint32_t* s) { return GetVtrBuildInfo(nullptr, s); }, 3},
        {"SetVtrBuildInfo(null)", [](uint32_t* s) { return SetVtrBuildInfo(nullptr, s); }, 3},
        {"GetGenericData(null)", [](uint32_t* s) { return GetGenericData(1, nullptr, 4, s); }, 3},
        {"GetGenericData(size 0)", [&](uint32_t* s) { return GetGenericData(1, buffer, 0, s); }, 3},
        {"GetGenericData(id 0)", [&](uint32_t* s) { return GetGenericData(0, buffer, 4, s); }, 3},
        {"SetGenericData(null)", [](uint32_t* s) { return SetGenericData(1, nullptr, 4, s); }, 3},
        {"SetGenericData(4 GiB)", [&](uint32_t* s) { return SetGenericData(2, buffer, UINT32_MAX, s); }, 11},
        {"ReadZDVTRFeatures(null)", [](uint32_t* s) { return ReadZDVTRFeatures(nullptr, s); }, 3},
        {"WriteZDVTRFeatures(null)", [](uint32_t* s) { return WriteZDVTRFeatures(nullptr, s); }, 3},
        {"ReadZDVTRFeatureByID(null)", [](uint32_t* s) { return ReadZDVTRFeatureByID(1, nullptr, s); }, 3},
        {"ReadZDVTRFeatureByID(12)", [](uint32_t* s) { uint8_t v; return ReadZDVTRFeatureByID(12, &v, s); }, 2},
        {"ReadZDVTRFeatureByID(-1)", [](uint32_t* s) { uint8_t v; return ReadZDVTRFeatureByID(-1, &v, s); }, 2},
        {"WriteZDVTRFeatureByID(INT_MAX)", [](uint32_t* s) { return WriteZDVTRFeatureByID(INT_MAX, 1, s); }, 2},
        {"GetPMSVersionList(null)", [](uint32_t* s) { return GetPMSVersionList(nullptr, s); }, 3},
        {"SetPMSVersionList(null)", [](uint32_t* s) { return SetPMSVersionList(nullptr, s); }, 3},
        {"FreePMSVersionList(null)", [](uint32_t*) { return FreePMSVersionList(nullptr); }, kNoStatus},
        {"GetUserListForPendingTask(null)", [](uint32_t* s) { return GetUserListForPendingTask(nullptr, s); }, 3},
        {"OpenDatabase(null)", [](uint32_t*) { return OpenDatabase(nullptr); }, kNoStatus},
        {"SetDataByType(null handle)", [&](uint32_t*) { return SetDataByType(nullptr, 1, 1, 1, 4, &value); }, kNoStatus},
        {"SetDataByType(setting 3)", [&](uint32_t*) { return SetDataByType(handle, 3, 1, 1, 4, &value); }, kNoStatus},
        {"SetDataByType(type 9)", [&](uint32_t*) { return SetDataByType(handle, 1, 1, 9, 4, &value); }, kNoStatus},
        {"SetDataByType(size -1)", [&](uint32_t*) { return SetDataByType(handle, 1, 1, 3, -1, &value); }, kNoStatus},
        {"SetDataByType(size INT_MAX)", [&](uint32_t*) { return SetDataByType(handle, 1, 1, 3, INT_MAX, &value); }, kNoStatus},
        {"GetDataByType(null buffer)", [&](uint32_t*) { return GetDataByType(handle, 1, 1, 1, 4, nullptr); }, kNoStatus},
        {"GetDataByType(size -5)", [&](uint32_t*) { return GetDataByType(handle, 1, 1, 3, -5, buffer); }, kNoStatus},
        {"CloseDatabase(null)", [](uint32_t*) { return CloseDatabase(nullptr); }, kNoStatus},
        {"GetTQAdminSetting(17, null filter)", [](uint32_t* s) { void* out = nullptr; return GetTQAdminSetting(17, 0, 0, &out, s); }, 3},
        {"SetTQAdminSetting(17, null)", [](uint32_t* s) { return SetTQAdminSetting(17, 0, nullptr, 0, s); }, 3},
        {"FreeTQAdminSetting(17, null)", [](uint32_t* s) { return FreeTQAdminSetting(17, 0, nullptr, s); }, 3},
    };
    ExpectRefused(calls);
    EXPECT_TRUE(CloseDatabase(handle));
}

TEST_F(BadInputTest, HostileTextsAreStoredExactlyAndRunNoOtherSql) {
    StoreOneOfEach();
    const std::vector<std::string> tables = Tables();
    SETTINGS_DB_HANDLE handle = nullptr;
    ASSERT_TRUE(OpenDatabase(&handle));
    int32_t id = 10;
    for (const std::string& text : kHostileTexts) {
        ++id;
        char url[128] = "";
        ASSERT_TRUE(SetVTRUrl(id, text.c_str())) << text;
        ASSERT_TRUE(GetVTRUrl(id, url, sizeof url)) << text;
        EXPECT_EQ(url, text);

        uint32_t status = 0;
        std::vector<char> read(text.size() + 1, 0);
        ASSERT_TRUE(SetGenericData(static_cast<uint32_t>(id), text.c_str(),
                                   static_cast<uint32_t>(text.size()), &status));
        ASSERT_TRUE(GetGenericData(static_cast<uint32_t>(id), read.data(),
                                   static_cast<uint32_t>(text.size()), &status));
        EXPECT_EQ(std::string(read.data()), text);

        ASSERT_TRUE(SetDataByType(handle, 2, id, kxservdb::kTypeText, 1, text.c_str()));
        std::fill(read.begin(), read.end(), 0);
        ASSERT_TRUE(GetDataByType(handle, 2, id, kxservdb::kTypeText,
                                  static_cast<int32_t>(read.size()), read.data()));
        EXPECT_EQ(std::string(read.data()), text);

        VTR_BUILD_INFO build{};
        build.BuildNumber = text;
        ASSERT_TRUE(SetVtrBuildInfo(&build, &status));
        std::string number;
        ASSERT_TRUE(GetVTRBuildNumber(&number, &status));
        EXPECT_EQ(number, text);
    }
    EXPECT_TRUE(CloseDatabase(handle));
    std::vector<std::string> now = Tables();
    for (const std::string& table : tables) {
        EXPECT_NE(std::find(now.begin(), now.end(), table), now.end()) << table << " lost";
    }
    EXPECT_EQ(QueryRaw("select Url from VTRUrls where UrlId = 1;"),
              std::vector<std::string>{"https://example.invalid/"});
    EXPECT_EQ(QueryRaw("select count(*) from GenericData;"),
              std::vector<std::string>{std::to_string(1 + kHostileTexts.size())});
}

TEST_F(BadInputTest, OverLongTextsAreCutOrRefusedWithinTheirLimits) {
    const std::string longText(100000, 'L');
    ASSERT_TRUE(SetVTRUrl(1, longText.c_str()));
    char url[260];
    EXPECT_FALSE(GetVTRUrl(1, url, sizeof url)) << "does not fit the caller's buffer";

    // Packed records: their UTF-16 members may sit at odd addresses.
    const std::u16string machine(kEvtMachineNameUnits, u'M');  // no terminator
    EVT_NOTIF_ACCOUNT_INFO record{};
    std::memcpy(record.MachineName, machine.data(), sizeof record.MachineName);
    std::memset(record.VirusName, 'V', sizeof record.VirusName);
    std::memset(record.Guid, 'G', sizeof record.Guid);
    record.EventID = 5;
    uint32_t status = 0;
    EXPECT_TRUE(SetTQAdminSetting(17, 0, &record, 0, &status));
    EVT_NOTIF_ACCOUNT_FILTER filter{};
    const std::u16string lower(kEvtMachineNameUnits, u'm');
    std::memcpy(filter.wszMachineName, lower.data(), sizeof filter.wszMachineName);
    std::memset(filter.szVirusName, 'v', sizeof filter.szVirusName);
    filter.wEventID = 5;
    void* found = nullptr;
    EXPECT_TRUE(GetTQAdminSetting(17, reinterpret_cast<uintptr_t>(&filter), 0, &found, &status));
    ASSERT_NE(found, nullptr);
    const auto* info = static_cast<const EVT_NOTIF_ACCOUNT_INFO*>(found);
    char16_t last = u'x';
    std::memcpy(&last, reinterpret_cast<const char*>(info->MachineName) + sizeof info->MachineName - 2, 2);
    EXPECT_EQ(last, 0) << "terminated within its size";
    EXPECT_TRUE(FreeTQAdminSetting(17, 0, found, &status));
}

}  // namespace
