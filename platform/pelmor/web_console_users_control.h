// Test control of the web-console user operations of the database-access
// stand-in. DBExportWebConUser replaces the users that the stand-in holds
// with a copy of the caller's array; DBImportWebConUser copies them out.
#pragma once

#include <cstdint>

#define PELMOR_CONTROL_API __attribute__((visibility("default")))

enum class PelmorWebConUserOperation { None, Export, Import };

// The arguments of one operation, as received.
struct PelmorWebConUserCall {
    PelmorWebConUserOperation operation;
    const void* data;
    uint32_t count;  // Export only
    const uint32_t* error;
};

// The next web-console user operation fails, writing errorWord.
PELMOR_CONTROL_API void PelmorFailNextWebConUser(uint32_t errorWord);
// The next web-console user operation fails without writing its error word.
PELMOR_CONTROL_API void PelmorFailNextWebConUserSilently();
PELMOR_CONTROL_API PelmorWebConUserCall PelmorLastWebConUserCall();
PELMOR_CONTROL_API uint64_t PelmorWebConUserCallCount();
// Forgets the users held, the planned fault and the calls.
PELMOR_CONTROL_API void PelmorResetWebConUsers();
