// The database-access stand-in's policies, server list and proxy-password key.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/pelmor/pelmor.h"
#include "platform/pelmor/pm_policies_control.h"
#include "platform/pelmor/pms_proxy_key_control.h"

namespace {

class PelmorPmStandInTest : public ::testing::Test {
protected:
    void SetUp() override { PelmorResetPolicies(); }
    void TearDown() override {
        PelmorResetPolicies();
        PelmorResetProxyPasswordKey();
    }
};

TEST_F(PelmorPmStandInTest, PoliciesAnswerUseAndTakeNewPortAndSsl) {
    PelmorAddPolicy({"g-1", 80, 0});
    PelmorAddPolicy({"g-2", 81, 0});
    // 7 is neither of the expected answers, so the 1 below must have been written by the call.
    uint8_t inUse = 7;
    uint32_t error = 0;
    ASSERT_TRUE(DBIsPMServerUsedInPolicy("g-1", &inUse, &error));
    EXPECT_EQ(inUse, 1);
    // A server that no policy uses is an answer, not a failure: the call succeeds and writes 0.
    ASSERT_TRUE(DBIsPMServerUsedInPolicy("g-3", &inUse, &error));
    EXPECT_EQ(inUse, 0);

    ASSERT_TRUE(DBUpdatePMSSettingsInPolicies("g-2", 8443, 1, 0x1234, &error));
    auto policies = PelmorCurrentPolicies();
    // The first policy keeps its port, so the update touches only the policy with the matching
    // server.
    EXPECT_EQ(policies[0].port, 80u);
    EXPECT_EQ(policies[1].port, 8443u);
    EXPECT_EQ(policies[1].sslEnable, 1u);

    auto calls = PelmorPolicyCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].call, PelmorPolicyCall::UpdatePMSSettingsInPolicies);
    EXPECT_EQ(calls[2].serverGuid, "g-2");
    EXPECT_EQ(calls[2].policyArgument, 0x1234u);
}

TEST_F(PelmorPmStandInTest, AnInjectedFailureAppliesToOneCallOfItsOperation) {
    PelmorAddListedServer({"g-1", "one"});
    // The failure is tied to one operation. The call to another operation in between must not use
    // it up, and the second server-list call must succeed again.
    PelmorFailNextPolicyCall(PelmorPolicyCall::GetAdmnPatchMgmtServers, 1722);
    PelmorPMServerList list;
    uint32_t error = 0;
    uint8_t inUse = 0;
    EXPECT_TRUE(DBIsPMServerUsedInPolicy("g-1", &inUse, &error)) << "other operations unaffected";
    EXPECT_FALSE(DBGetAdmnPatchMgmtServers(&list, &error));
    EXPECT_EQ(error, 1722u);
    EXPECT_TRUE(list.servers.empty());
    ASSERT_TRUE(DBGetAdmnPatchMgmtServers(&list, &error));
    ASSERT_EQ(list.servers.size(), 1u);
    EXPECT_EQ(list.servers[0].name, "one");
}

TEST_F(PelmorPmStandInTest, TheKeyIsHandedOutOnlyWhenSetAndWhenItFits) {
    // Eight bytes hold seven characters and the terminator: "1234567" just fits, while "12345678"
    // needs nine and is refused.
    char key[8];
    uint32_t error = 0;
    // Null stands for "no key set". The buffer must still come back as an empty string, as it has
    // no initial value here.
    PelmorSetProxyPasswordKey(nullptr);
    EXPECT_FALSE(DBGetPMSProxyPasswordKey(key, sizeof key, &error));
    EXPECT_EQ(error, 1168u);
    EXPECT_STREQ(key, "");

    PelmorSetProxyPasswordKey("1234567");
    ASSERT_TRUE(DBGetPMSProxyPasswordKey(key, sizeof key, &error));
    EXPECT_STREQ(key, "1234567");

    PelmorSetProxyPasswordKey("12345678");
    EXPECT_FALSE(DBGetPMSProxyPasswordKey(key, sizeof key, &error));
    EXPECT_EQ(error, 122u);
    EXPECT_STREQ(key, "") << "no part of a key that does not fit";
}

}  // namespace
