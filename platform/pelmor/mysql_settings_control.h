// Test control of the connection-settings operations of the
// database-access stand-in. DBSetMySqlSettings replaces the settings that
// later connections use; DBGetMySqlSettings fills the caller's record.
#pragma once

#include <cstdint>

#define PELMOR_CONTROL_API __attribute__((visibility("default")))

enum class PelmorMySqlSettingsOperation { None, Get, Set };

// The arguments of one operation, as received.
struct PelmorMySqlSettingsCall {
    PelmorMySqlSettingsOperation operation;
    const void* settings;
    const uint32_t* error;
};

// The next connection-settings operation fails, writing errorWord.
PELMOR_CONTROL_API void PelmorFailNextMySqlSettings(uint32_t errorWord);
// The next connection-settings operation fails without writing its error word.
PELMOR_CONTROL_API void PelmorFailNextMySqlSettingsSilently();
PELMOR_CONTROL_API PelmorMySqlSettingsCall PelmorLastMySqlSettingsCall();
PELMOR_CONTROL_API uint64_t PelmorMySqlSettingsCallCount();
// Forgets the planned fault and the calls and puts back the settings that
// were in force before the first connection-settings operation.
PELMOR_CONTROL_API void PelmorResetMySqlSettings();
