// Policies that name patch-management servers and the server list, kept by
// the stand-in in memory.
#include <map>
#include <mutex>

#include "pelmor.h"
#include "pelmor_control.h"
#include "pm_policies_control.h"

namespace {

// Shared by the three operations and the test controls, which hold mutex while they use the other
// fields. There is at most one pending failure per operation, while calls grows until
// PelmorResetPolicies.
struct PolicyState {
    std::mutex mutex;
    std::vector<PelmorPolicy> policies;
    std::vector<PelmorPMServerEntry> servers;
    std::map<PelmorPolicyCall, uint32_t> pendingFailures;
    std::vector<PelmorPolicyCallRecord> calls;
};

PolicyState& State() {
    static PolicyState state;
    return state;
}

// Records the call; true when an injected failure applies (error written).
bool RecordAndCheckFailure(PolicyState& state, const PelmorPolicyCallRecord& record,
                           uint32_t* error) {
    state.calls.push_back(record);
    // Replaces the zero that the record was built with. After 5 opens and 3 closes the call is
    // recorded with 2 open connections.
    state.calls.back().connectionsOpen = PelmorOpenCount() - PelmorCloseCount();
    auto failure = state.pendingFailures.find(record.call);
    if (failure == state.pendingFailures.end()) return false;
    if (error != nullptr) *error = failure->second;
    // Removed once used, so one injected failure ends one call and the next call of that operation
    // runs normally.
    state.pendingFailures.erase(failure);
    return true;
}

}  // namespace

uint8_t DBIsPMServerUsedInPolicy(const char* serverGuid, uint8_t* inUse, uint32_t* error) {
    try {
        PolicyState& state = State();
        std::lock_guard<std::mutex> hold(state.mutex);
        PelmorPolicyCallRecord record{PelmorPolicyCall::IsPMServerUsedInPolicy, {}, 0, 0, 0,
                                      nullptr};
        // A std::string must not be built from a null pointer, so a null guid is recorded as an
        // empty one. The null argument is refused only further down, after the call has been
        // recorded and an injected failure has had its turn.
        if (serverGuid != nullptr) record.serverGuid = serverGuid;
        if (RecordAndCheckFailure(state, record, error)) return 0;
        // The error word stays unwritten here; in this operation only an injected failure writes
        // it.
        if (serverGuid == nullptr || inUse == nullptr) return 0;
        *inUse = 0;
        for (const auto& policy : state.policies) {
            // The whole text is compared, case included. Without a match *inUse keeps the 0
            // written above, and the call still succeeds.
            if (policy.serverGuid == record.serverGuid) *inUse = 1;
        }
        return 1;
    } catch (...) {
        return 0;
    }
}

uint8_t DBUpdatePMSSettingsInPolicies(const char* serverGuid, uint32_t port, uint32_t sslEnable,
                                      uintptr_t policyArgument, uint32_t* error) {
    try {
        PolicyState& state = State();
        std::lock_guard<std::mutex> hold(state.mutex);
        PelmorPolicyCallRecord record{PelmorPolicyCall::UpdatePMSSettingsInPolicies, {}, port,
                                      sslEnable, policyArgument, nullptr};
        if (serverGuid != nullptr) record.serverGuid = serverGuid;
        if (RecordAndCheckFailure(state, record, error)) return 0;
        if (serverGuid == nullptr) return 0;
        // Each policy with this guid is changed, not just the first, and finding none still counts
        // as success. The port and sslEnable values are stored unchecked, and policyArgument is
        // only recorded.
        for (auto& policy : state.policies) {
            if (policy.serverGuid != record.serverGuid) continue;
            policy.port = port;
            policy.sslEnable = sslEnable;
        }
        return 1;
    } catch (...) {
        return 0;
    }
}

uint8_t DBGetAdmnPatchMgmtServers(void* serverList, uint32_t* error) {
    try {
        PolicyState& state = State();
        std::lock_guard<std::mutex> hold(state.mutex);
        PelmorPolicyCallRecord record{PelmorPolicyCall::GetAdmnPatchMgmtServers, {}, 0, 0, 0,
                                      serverList};
        if (RecordAndCheckFailure(state, record, error)) return 0;
        if (serverList == nullptr) return 0;
        // The assignment works on an existing object, so serverList must point to a constructed
        // PelmorPMServerList. Whatever the list held before is replaced, not extended.
        static_cast<PelmorPMServerList*>(serverList)->servers = state.servers;
        return 1;
    } catch (...) {
        return 0;
    }
}

void PelmorResetPolicies() {
    PolicyState& state = State();
    std::lock_guard<std::mutex> hold(state.mutex);
    state.policies.clear();
    state.servers.clear();
    state.pendingFailures.clear();
    state.calls.clear();
}

void PelmorAddPolicy(const PelmorPolicy& policy) {
    PolicyState& state = State();
    std::lock_guard<std::mutex> hold(state.mutex);
    state.policies.push_back(policy);
}

std::vector<PelmorPolicy> PelmorCurrentPolicies() {
    PolicyState& state = State();
    std::lock_guard<std::mutex> hold(state.mutex);
    // The copy is made under the lock, so later updates do not show in it.
    return state.policies;
}

void PelmorAddListedServer(const PelmorPMServerEntry& server) {
    PolicyState& state = State();
    std::lock_guard<std::mutex> hold(state.mutex);
    state.servers.push_back(server);
}

void PelmorFailNextPolicyCall(PelmorPolicyCall call, uint32_t error) {
    PolicyState& state = State();
    std::lock_guard<std::mutex> hold(state.mutex);
    // Planning a second failure for the same operation before it is called replaces the first
    // error word; failures do not queue up.
    state.pendingFailures[call] = error;
}

std::vector<PelmorPolicyCallRecord> PelmorPolicyCalls() {
    PolicyState& state = State();
    std::lock_guard<std::mutex> hold(state.mutex);
    return state.calls;
}
