// Every local export, and the admin-setting dispatch, with each allocation
// of the call failing in turn: no exception leaves the export, and a failed
// call reports its family's status and logs an error.
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "database/cppsqlite3.h"
#include "database/export_boundary.h"
#include "local/bldcfg.h"
#include "local/evntfacc.h"
#include "local/kxservdb.h"
#include "local/pms_compatible.h"
#include "local/redirected_clients.h"
#include "local/vtr_info.h"
#include "local/vtrurls.h"
#include "local/webcon_users.h"
#include "platform/pelmor/admin_settings_control.h"
#include "server/admin_settings.h"
#include "tests/allocation/failing_allocations.h"
#include "tests/support/local_fixture.h"

namespace {

// A local call makes a few hundred allocations at most: every one is failed.
constexpr uint64_t kEveryAllocation = UINT64_MAX;

constexpr int32_t kAccountingType = 17;
constexpr int32_t kPelmorType = 5;
constexpr int64_t kYear2100 = 4102444800;

class AllocationFailureTest : public LocalStoreTest {
protected:
    void SetUp() override {
        LocalStoreTest::SetUp();
        PelmorResetAdminSettings();
        StoreOneOfEach();
    }
    void TearDown() override {
        PelmorResetAdminSettings();
        LocalStoreTest::TearDown();
    }

    // Every local table with a row, so that each read has something to copy.
    void StoreOneOfEach() {
        uint32_t status = 0;
        uint32_t add = 1;
        ASSERT_TRUE(UpdateRedirectedClientsCount(&add, &status));
        ASSERT_TRUE(SetVTRUrl(1, "https://example.invalid/a-url-longer-than-a-short-string"));
        const unsigned char bytes[4] = {0, 1, 0x27, 0xFF};
        ASSERT_TRUE(SetGenericData(1, bytes, sizeof bytes, &status));
        VTR_FEATURE_RECORD features{};
        ASSERT_TRUE(WriteZDVTRFeatures(&features, &status));
        const PMS_VERSION_LIST versions = {{1, 2}, {3, 4}};
        ASSERT_TRUE(SetPMSVersionList(&versions, &status));
        ASSERT_TRUE(SetVtrMiscInfo(&miscInfo, &status));
        ASSERT_TRUE(SetVtrBuildInfo(&buildInfo, &status));
        ASSERT_TRUE(SetEvtNotifAccountInfo(&account, &status));
        ExecRaw(
            "create table WebConUsers (Username blob, UserGUID varchar(40), Password blob, "
            "UserType integer, UserStatus integer, PendingTask integer, EmailId varchar(350), "
            "TempPassword varchar(20), IsTempPwdAuthenticated integer, IsAdminEmailIdSet "
            "integer, LockTime integer, LoginAttempts integer);"
            "insert into WebConUsers values ('ABCD', 'guid', 'ABCD', 1, 2, 3, 'mail', 'tmp', 0, "
            "0, 0, 0);");
    }

    static EVT_NOTIF_ACCOUNT_INFO Account() {
        EVT_NOTIF_ACCOUNT_INFO record{};
        const std::u16string machine = u"a-machine-with-a-long-name";
        std::memcpy(record.MachineName, machine.c_str(), machine.size() * sizeof(char16_t));
        record.EventID = 5;
        std::strcpy(record.VirusName, "EICAR");
        std::strcpy(record.Guid, "{0F}");
        record.LastEmailTime = kYear2100;  // too new for DeleteOldEvtAccountRecord
        record.LastSmsTime = kYear2100;
        return record;
    }
    static EVT_NOTIF_ACCOUNT_FILTER FilterOf(const EVT_NOTIF_ACCOUNT_INFO& record) {
        EVT_NOTIF_ACCOUNT_FILTER filter{};
        std::memcpy(filter.wszMachineName, record.MachineName, sizeof filter.wszMachineName);
        filter.wEventID = record.EventID;
        std::strcpy(filter.szVirusName, record.VirusName);
        return filter;
    }

    VTR_MISC_INFO miscInfo{};
    // Aligned for its text: the packed record does not align it.
    alignas(std::string) VTR_BUILD_INFO buildInfo{
        "10.2.3456 build number longer than a short string", {7, 8, 9}};
    EVT_NOTIF_ACCOUNT_INFO account = Account();
    EVT_NOTIF_ACCOUNT_FILTER filter = FilterOf(account);
};

TEST_F(AllocationFailureTest, NoExceptionLeavesALocalExport) {
    SETTINGS_DB_HANDLE store = nullptr;
    ASSERT_TRUE(OpenDatabase(&store));
    const int32_t number = 12345;
    ASSERT_TRUE(SetDataByType(store, 1, 1, kxservdb::kTypeInteger, sizeof number, &number));
    ASSERT_TRUE(SetDataByType(store, 2, 2, kxservdb::kTypeText, 5, "text"));

    uint32_t count = 0;
    const uint32_t add = 2;
    VTR_FEATURE_RECORD features{};
    uint8_t flag = 0;
    char url[128];
    std::string buildNumber;
    VTR_MISC_INFO misc{};
    VTR_BUILD_INFO build;
    unsigned char data[16];
    const unsigned char bytes[300] = {1, 2, 3};
    char text[32];
    SETTINGS_DB_HANDLE opened = nullptr;
    std::vector<WEBCON_USER_INFO> users;
    PMS_VERSION_LIST* versions = nullptr;
    const PMS_VERSION_LIST newVersions = {{5, 6}, {7, 8}, {9, 10}};
    PMS_VERSION_LIST* toFree = nullptr;
    void* setting = nullptr;
    void* toRelease = nullptr;
    std::string pelmorText = "retention=30 days, a text longer than a short string";

    const std::vector<uint32_t> store11 = {MV_STATUS_STORE_ERROR};
    // Status 2 for an exception, 11 when the file does not open.
    const std::vector<uint32_t> failed2 = {MV_STATUS_FAILED, MV_STATUS_STORE_ERROR};
    const std::vector<uint32_t> none = {kNoStatus};
    // The other setting types report what the database-access library wrote.
    const std::vector<uint32_t> pelmorNoMemory = {MV_STATUS_FAILED, PELMOR_ADMIN_NO_MEMORY};
    const auto closeOpened = [&](bool) {
        if (opened != nullptr) CloseDatabase(opened);
        opened = nullptr;
    };
    const auto freeVersions = [&](bool) {
        if (versions != nullptr) FreePMSVersionList(versions);
        versions = nullptr;
    };
    const auto freeSetting = [&](bool) {
        uint32_t status = 0;
        if (setting != nullptr) FreeTQAdminSetting(kAccountingType, 0, setting, &status);
        setting = nullptr;
    };
    const auto newList = [&] { toFree = new PMS_VERSION_LIST(newVersions); };
    const auto newSetting = [&] {
        uint32_t status = 0;
        ASSERT_TRUE(GetTQAdminSetting(kAccountingType, reinterpret_cast<uintptr_t>(&filter), 0,
                                      &toRelease, &status));
    };
    const auto freeLeft = [&](bool freed) {
        uint32_t status = 0;
        if (!freed) FreeTQAdminSetting(kAccountingType, 0, toRelease, &status);
    };

    const std::vector<FailingCall> calls = {
        {"GetRedirectedClientsCount", store11, [&](uint32_t* s) { return GetRedirectedClientsCount(&count, s); }},
        {"UpdateRedirectedClientsCount", store11, [&](uint32_t* s) { return UpdateRedirectedClientsCount(&add, s); }},
        {"ReadZDVTRFeatures", store11, [&](uint32_t* s) { return ReadZDVTRFeatures(&features, s); }},
        {"WriteZDVTRFeatures", store11, [&](uint32_t* s) { return WriteZDVTRFeatures(&features, s); }},
        {"ReadZDVTRFeatureByID", failed2, [&](uint32_t* s) { return ReadZDVTRFeatureByID(7, &flag, s); }},
        {"WriteZDVTRFeatureByID", failed2, [&](uint32_t* s) { return WriteZDVTRFeatureByID(7, 1, s); }},
        {"DeleteOldEvtAccountRecord", store11, [&](uint32_t* s) { return DeleteOldEvtAccountRecord(24, s); }},
        {"GetVTRUrl", none, [&](uint32_t*) { return GetVTRUrl(1, url, sizeof url); }},
        {"SetVTRUrl", none, [&](uint32_t*) { return SetVTRUrl(2, "https://example.invalid/another-long-url"); }},
        {"GetVTRBuildNumber", store11, [&](uint32_t* s) { return GetVTRBuildNumber(&buildNumber, s); }},
        {"GetVtrMiscInfo", store11, [&](uint32_t* s) { return GetVtrMiscInfo(&misc, s); }},
        {"SetVtrMiscInfo", store11, [&](uint32_t* s) { return SetVtrMiscInfo(&miscInfo, s); }},
        {"GetGenericData", store11, [&](uint32_t* s) { return GetGenericData(1, data, sizeof data, s); }},
        {"SetGenericData", store11, [&](uint32_t* s) { return SetGenericData(3, bytes, sizeof bytes, s); }},
        {"GetVtrBuildInfo", store11, [&](uint32_t* s) { return GetVtrBuildInfo(&build, s); }},
        {"SetVtrBuildInfo", store11, [&](uint32_t* s) { return SetVtrBuildInfo(&buildInfo, s); }},
        {"OpenDatabase", none, [&](uint32_t*) { return OpenDatabase(&opened); }, [] {}, closeOpened},
        {"KXOpenDatabase", none, [&](uint32_t*) { return KXOpenDatabase(&opened); }, [] {}, closeOpened},
        {"SetDataByType", none, [&](uint32_t*) { return SetDataByType(store, 2, 3, kxservdb::kTypeBytes, 200, bytes); }},
        {"GetDataByType", none, [&](uint32_t*) { return GetDataByType(store, 2, 2, kxservdb::kTypeText, sizeof text, text); }},
        {"KXSetDataByType", none, [&](uint32_t*) { return KXSetDataByType(store, 4, kxservdb::kTypeText, 5, "abcd"); }},
        {"KXGetDataByType", none, [&](uint32_t*) { return KXGetDataByType(store, 1, kxservdb::kTypeInteger, sizeof count, &count); }},
        {"CloseDatabase", none, [&](uint32_t*) { return CloseDatabase(opened); },
         [&] { ASSERT_TRUE(OpenDatabase(&opened)); }, [&](bool closed) { if (!closed) closeOpened(false); opened = nullptr; }},
        {"KXCloseDatabase", none, [&](uint32_t*) { return KXCloseDatabase(opened); },
         [&] { ASSERT_TRUE(OpenDatabase(&opened)); }, [&](bool closed) { if (!closed) closeOpened(false); opened = nullptr; }},
        {"GetUserListForPendingTask", store11, [&](uint32_t* s) { return GetUserListForPendingTask(&users, s); }},
        {"GetPMSVersionList", {MV_STATUS_STORE_ERROR, MV_STATUS_NO_MEMORY}, [&](uint32_t* s) { return GetPMSVersionList(&versions, s); }, [] {}, freeVersions},
        {"SetPMSVersionList", store11, [&](uint32_t* s) { return SetPMSVersionList(&newVersions, s); }},
        {"FreePMSVersionList", none, [&](uint32_t*) { return FreePMSVersionList(toFree); }, newList,
         [&](bool freed) { if (!freed) delete toFree; toFree = nullptr; }},
        {"GetTQAdminSetting(17)", {MV_STATUS_FAILED, MV_STATUS_STORE_ERROR},
         [&](uint32_t* s) { return GetTQAdminSetting(kAccountingType, reinterpret_cast<uintptr_t>(&filter), 0, &setting, s); },
         [] {}, freeSetting},
        {"SetTQAdminSetting(17)", failed2, [&](uint32_t* s) { return SetTQAdminSetting(kAccountingType, 0, &account, 0, s); }},
        {"FreeTQAdminSetting(17)", failed2, [&](uint32_t* s) { return FreeTQAdminSetting(kAccountingType, 0, toRelease, s); },
         newSetting, freeLeft},
        {"SetTQAdminSetting(5)", pelmorNoMemory, [&](uint32_t* s) { return SetTQAdminSetting(kPelmorType, 44, &pelmorText[0], 0, s); }},
        {"GetTQAdminSetting(5)", pelmorNoMemory, [&](uint32_t* s) { return GetTQAdminSetting(kPelmorType, 44, 0, &setting, s); },
         [&] { uint32_t s = 0; ASSERT_TRUE(SetTQAdminSetting(kPelmorType, 44, &pelmorText[0], 0, &s)); },
         [&](bool got) { uint32_t s = 0; if (got) FreeTQAdminSetting(kPelmorType, 44, setting, &s); setting = nullptr; }},
    };
    const std::vector<std::string> leaking = RunWithFailingAllocations(calls, logs, kEveryAllocation);
    EXPECT_TRUE(leaking.empty()) << leaking.size() << " of " << calls.size()
                                 << " exports let an exception out";
    CloseDatabase(store);
}

std::vector<std::string> TextsOf(const std::vector<QuilmoraRecord>& records) {
    std::vector<std::string> texts;
    for (const QuilmoraRecord& record : records) texts.push_back(record.text);
    return texts;
}

// The logging stand-in's own allocations are never the failed ones: with
// each allocation of a call failing in turn, a call that still succeeds
// logs every record of an undisturbed run, and one that fails logs the
// first of them and an error record.
TEST_F(AllocationFailureTest, ACallsRecordsStayWholeWhileItsAllocationsFail) {
    PMS_VERSION_LIST* versions = nullptr;
    const auto releaseVersions = [&] {
        if (versions != nullptr) FreePMSVersionList(versions);
        versions = nullptr;
    };
    std::string buildNumber;
    const struct {
        const char* name;
        std::function<bool()> call;
    } calls[] = {
        {"GetPMSVersionList", [&] { uint32_t s = 0; return GetPMSVersionList(&versions, &s) != 0; }},
        {"GetVTRBuildNumber", [&] { uint32_t s = 0; return GetVTRBuildNumber(&buildNumber, &s) != 0; }},
        {"SetVTRUrl", [] { return SetVTRUrl(2, "https://example.invalid/another-long-url") != 0; }},
    };
    for (const auto& entry : calls) {
        SCOPED_TRACE(entry.name);
        logs.Clear();
        ASSERT_TRUE(entry.call());
        releaseVersions();
        const std::vector<std::string> whole = TextsOf(logs.Records());
        ASSERT_FALSE(whole.empty());
        bool happened = true;
        for (uint64_t nth = 1; happened; ++nth) {
            logs.Clear();
            bool succeeded = false;
            {
                AllocationFailure failure(nth);
                succeeded = entry.call();
                happened = failure.Happened();
            }
            releaseVersions();
            const std::vector<QuilmoraRecord>& records = logs.Records();
            if (succeeded) {
                EXPECT_EQ(TextsOf(records), whole) << "allocation " << nth << " failing";
                continue;
            }
            ASSERT_FALSE(records.empty()) << "allocation " << nth << " failing";
            EXPECT_EQ(records.front().text, whole.front()) << "allocation " << nth << " failing";
            EXPECT_TRUE(failing_allocations::HasErrorRecord(logs))
                << "allocation " << nth << " failing";
        }
    }
}

// What the boundary writes for each kind of exception that reaches it.
TEST(ExportBoundaryTest, LogsTheExceptionAndWritesTheFailureStatus) {
    const struct {
        const char* name;
        void (*raise)();
        const char* text;
    } cases[] = {
        {"std::exception", [] { throw std::bad_alloc(); }, "Unexpected exception: std::bad_alloc"},
        {"layer error", [] { throw CppSQLite3Exception(CPPSQLITE_ERROR, "no room %s"); },
         "Unexpected exception: CPPSQLITE_ERROR[1000]: no room %s"},
        {"other", [] { throw 7; }, "Unexpected exception of unknown type."},
    };
    LogCapture logs;
    for (const auto& c : cases) {
        for (bool hasStatus : {true, false}) {
            SCOPED_TRACE(c.name);
            logs.Start();
            uint32_t status = failing_allocations::kUnwritten;
            uint8_t result = true;
            try {
                c.raise();
            } catch (...) {
                result = ExportFailed("SomeExport", ".\\unit.cpp", hasStatus ? &status : nullptr,
                                      MV_STATUS_STORE_ERROR);
            }
            EXPECT_FALSE(result);
            EXPECT_EQ(status, hasStatus ? uint32_t{MV_STATUS_STORE_ERROR}
                                        : failing_allocations::kUnwritten);
            ASSERT_EQ(logs.Records().size(), 1u);
            const QuilmoraRecord& record = logs.Records()[0];
            EXPECT_EQ(record.level, uint32_t{LOG_LEVEL_ERROR});
            EXPECT_EQ(record.function, "SomeExport");
            EXPECT_EQ(record.sourceFile, ".\\unit.cpp");
            EXPECT_EQ(record.text, c.text);
            logs.Stop();
        }
    }
}

}  // namespace
