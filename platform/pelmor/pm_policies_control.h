// Test control of the stand-in's policies and patch-management server list:
// what they hold, injected failures and the arguments each call received.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#define PELMOR_CONTROL_API __attribute__((visibility("default")))

// The server list that DBGetAdmnPatchMgmtServers fills (the stand-in's layout).
struct PelmorPMServerEntry {
    std::string guid;
    std::string name;
};
struct PelmorPMServerList {
    std::vector<PelmorPMServerEntry> servers;
};

// A policy that names one patch-management server.
struct PelmorPolicy {
    std::string serverGuid;
    uint32_t port = 0;
    uint32_t sslEnable = 0;
};

enum class PelmorPolicyCall {
    IsPMServerUsedInPolicy,
    UpdatePMSSettingsInPolicies,
    GetAdmnPatchMgmtServers,
};

// Arguments of one call, as received.
struct PelmorPolicyCallRecord {
    PelmorPolicyCall call;
    std::string serverGuid;
    uint32_t port = 0;
    uint32_t sslEnable = 0;
    uintptr_t policyArgument = 0;
    const void* serverList = nullptr;
    // The stand-in's server connections open when the call came.
    uint64_t connectionsOpen = 0;
};

// No policies, no servers, no pending failure, no recorded calls.
PELMOR_CONTROL_API void PelmorResetPolicies();
PELMOR_CONTROL_API void PelmorAddPolicy(const PelmorPolicy& policy);
PELMOR_CONTROL_API std::vector<PelmorPolicy> PelmorCurrentPolicies();
PELMOR_CONTROL_API void PelmorAddListedServer(const PelmorPMServerEntry& server);
// The next call of that operation returns false with this error word.
PELMOR_CONTROL_API void PelmorFailNextPolicyCall(PelmorPolicyCall call, uint32_t error);
PELMOR_CONTROL_API std::vector<PelmorPolicyCallRecord> PelmorPolicyCalls();
