// Admin-setting dispatch: the argument checks, and every type but 17 handed
// unchanged to the database-access stand-in with the caller's status word.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/pelmor/admin_settings_control.h"
#include "platform/quilmora/quilmora.h"
#include "server/admin_settings.h"
#include "tests/support/local_fixture.h"

namespace {

constexpr uint32_t kUnwritten = 0xA5A5A5A5u;

class AdminSettingsTest : public LocalStoreTest {
protected:
    void SetUp() override {
        LocalStoreTest::SetUp();
        PelmorResetAdminSettings();
    }
    void TearDown() override {
        PelmorResetAdminSettings();
        LocalStoreTest::TearDown();
    }
};

TEST_F(AdminSettingsTest, OtherTypesRoundTripThroughPelmor) {
    uint32_t status = kUnwritten;
    std::string text = "retention=30";
    ASSERT_TRUE(SetTQAdminSetting(5, 44, &text[0], 0, &status));
    EXPECT_EQ(status, 0u);
    EXPECT_TRUE(logs.Contains(LOG_LEVEL_INFO, "SetTQAdminSetting", "Success."));

    void* setting = nullptr;
    status = kUnwritten;
    ASSERT_TRUE(GetTQAdminSetting(5, 44, 0, &setting, &status));
    EXPECT_EQ(status, 0u);
    ASSERT_NE(setting, nullptr);
    EXPECT_STREQ(static_cast<const char*>(setting), "retention=30");

    status = kUnwritten;
    ASSERT_TRUE(FreeTQAdminSetting(5, 44, setting, &status));
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(PelmorOutstandingAdminSettings(), 0u);

    status = kUnwritten;
    EXPECT_FALSE(GetTQAdminSetting(5, 45, 0, &setting, &status)) << "other second argument";
    EXPECT_EQ(status, uint32_t{PELMOR_ADMIN_NOT_FOUND});
    EXPECT_TRUE(
        logs.Contains(LOG_LEVEL_ERROR, "GetTQAdminSetting", "DBGetTQAdminSetting() failed."));
}

TEST_F(AdminSettingsTest, ArgumentsReachPelmorUnchanged) {
    uint32_t status = 0;
    char data[] = "v";
    void* out = nullptr;

    SetTQAdminSetting(-3, 0xFEEDu, data, -9, &status);
    PelmorAdminSettingCall call = PelmorLastAdminSettingCall();
    EXPECT_EQ(call.operation, PelmorAdminOperation::Set);
    EXPECT_EQ(call.settingType, -3);
    EXPECT_EQ(call.second, 0xFEEDu);
    EXPECT_EQ(call.data, data);
    EXPECT_EQ(call.fourth, -9);
    EXPECT_EQ(call.error, &status);

    GetTQAdminSetting(-3, 0xFEEDu, 0xBEEFu, &out, &status);
    call = PelmorLastAdminSettingCall();
    EXPECT_EQ(call.operation, PelmorAdminOperation::Get);
    EXPECT_EQ(call.settingType, -3);
    EXPECT_EQ(call.second, 0xFEEDu);
    EXPECT_EQ(call.third, 0xBEEFu);
    EXPECT_EQ(call.data, &out);
    EXPECT_EQ(call.error, &status);

    FreeTQAdminSetting(-3, 0xFEEDu, out, &status);
    call = PelmorLastAdminSettingCall();
    EXPECT_EQ(call.operation, PelmorAdminOperation::Free);
    EXPECT_EQ(call.second, 0xFEEDu);
    EXPECT_EQ(call.data, out);
    EXPECT_EQ(call.error, &status);
    EXPECT_EQ(PelmorOutstandingAdminSettings(), 0u);
}

TEST_F(AdminSettingsTest, RefusedArgumentsGiveStatus3AndCallNothing) {
    const struct {
        const char* name;
        std::function<uint8_t(uint32_t*)> call;
        const char* function;
    } cases[] = {
        {"get, null out", [](uint32_t* s) { return GetTQAdminSetting(5, 1, 0, nullptr, s); },
         "GetTQAdminSetting"},
        {"free, null data", [](uint32_t* s) { return FreeTQAdminSetting(5, 1, nullptr, s); },
         "FreeTQAdminSetting"},
        {"set, null data", [](uint32_t* s) { return SetTQAdminSetting(5, 1, nullptr, 1, s); },
         "SetTQAdminSetting"},
    };
    for (const auto& c : cases) {
        logs.Clear();
        uint32_t status = kUnwritten;
        EXPECT_FALSE(c.call(&status)) << c.name;
        EXPECT_EQ(status, 3u) << c.name;
        EXPECT_TRUE(logs.Contains(LOG_LEVEL_ERROR, c.function, "Invalid input to function."))
            << c.name;
    }
    EXPECT_EQ(PelmorAdminSettingCallCount(), 0u);
}

TEST_F(AdminSettingsTest, NullDataPassesOnForType6OrFourthArgument2) {
    const struct {
        int32_t type;
        int32_t fourth;
    } cases[] = {{6, 0}, {6, 2}, {5, 2}};
    for (const auto& c : cases) {
        uint32_t status = kUnwritten;
        EXPECT_TRUE(SetTQAdminSetting(c.type, 1, nullptr, c.fourth, &status)) << c.type;
        EXPECT_EQ(status, 0u) << c.type;
        PelmorAdminSettingCall call = PelmorLastAdminSettingCall();
        EXPECT_EQ(call.operation, PelmorAdminOperation::Set);
        EXPECT_EQ(call.data, nullptr);
        EXPECT_EQ(call.fourth, c.fourth);
    }
}

TEST_F(AdminSettingsTest, PelmorFailureLeavesItsErrorWordOr2) {
    const struct {
        bool writes;
        uint32_t expected;
    } cases[] = {{true, 77u}, {false, 2u}};
    for (const auto& c : cases) {
        char data[] = "v";
        void* out = nullptr;
        uint32_t status = kUnwritten;
        auto arm = [&] {
            status = kUnwritten;
            if (c.writes)
                PelmorFailNextAdminSetting(77);
            else
                PelmorFailNextAdminSettingSilently();
        };
        arm();
        EXPECT_FALSE(SetTQAdminSetting(5, 1, data, 0, &status));
        EXPECT_EQ(status, c.expected);
        arm();
        EXPECT_FALSE(GetTQAdminSetting(5, 1, 0, &out, &status));
        EXPECT_EQ(status, c.expected);
        EXPECT_EQ(out, nullptr);
        arm();
        EXPECT_FALSE(FreeTQAdminSetting(5, 1, data, &status));
        EXPECT_EQ(status, c.expected);
    }
    EXPECT_TRUE(
        logs.Contains(LOG_LEVEL_ERROR, "SetTQAdminSetting", "DBSetTQAdminSetting() failed."));
    EXPECT_TRUE(
        logs.Contains(LOG_LEVEL_ERROR, "FreeTQAdminSetting", "DBFreeTQAdminSetting() failed."));
}

TEST_F(AdminSettingsTest, FreeingASettingPelmorDidNotHandOutIsRefused) {
    char notFromPelmor[] = "x";
    uint32_t status = kUnwritten;
    EXPECT_FALSE(FreeTQAdminSetting(5, 1, notFromPelmor, &status));
    EXPECT_EQ(status, uint32_t{PELMOR_ADMIN_INVALID_INPUT});
}

}  // namespace
