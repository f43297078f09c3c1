// Test control of the security-key operations of the database-access
// stand-in, which keeps one key per key number in memory and wipes every
// copy that it drops or frees.
#pragma once

#include <cstdint>

#define PELMOR_CONTROL_API __attribute__((visibility("default")))

enum class PelmorSecurityKeyOperation { None, Set, Get, Free };

// The arguments of one operation, as received (Free: first is the record).
struct PelmorSecurityKeyCall {
    PelmorSecurityKeyOperation operation;
    uintptr_t first;
    uintptr_t second;
    const uint32_t* error;
};

// The next Set or Get fails, writing errorWord.
PELMOR_CONTROL_API void PelmorFailNextSecurityKey(uint32_t errorWord);
// The next Set or Get fails without writing its error word.
PELMOR_CONTROL_API void PelmorFailNextSecurityKeySilently();
PELMOR_CONTROL_API PelmorSecurityKeyCall PelmorLastSecurityKeyCall();
// Calls of Set, Get and Free.
PELMOR_CONTROL_API uint64_t PelmorSecurityKeyCallCount();
// Records handed out by Get and not yet freed.
PELMOR_CONTROL_API uint64_t PelmorOutstandingSecurityKeys();
// Wipes and forgets every stored key, the planned fault and the calls;
// outstanding records stay valid.
PELMOR_CONTROL_API void PelmorResetSecurityKeys();
