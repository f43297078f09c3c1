// Test control of the admin-setting operations of the database-access
// stand-in. The stand-in keeps each setting as a NUL-terminated text under
// its setting type and second argument: DBSetTQAdminSetting stores a copy of
// the text (null data removes the setting), DBGetTQAdminSetting hands out a
// new copy as a char*, which only DBFreeTQAdminSetting releases.
#pragma once

#include <cstdint>

#define PELMOR_CONTROL_API __attribute__((visibility("default")))

// Error words that the stand-in writes.
enum PelmorAdminSettingError : uint32_t {
    PELMOR_ADMIN_SUCCESS = 0,
    PELMOR_ADMIN_NOT_FOUND = 1,      // no setting of that type and second argument
    PELMOR_ADMIN_INVALID_INPUT = 3,  // a null out pointer, or a setting it did not hand out
    PELMOR_ADMIN_NO_MEMORY = 5,
};

enum class PelmorAdminOperation { None, Get, Set, Free };

// The arguments of one operation, as received.
struct PelmorAdminSettingCall {
    PelmorAdminOperation operation;
    int32_t settingType;
    uintptr_t second;
    uintptr_t third;  // Get only
    const void* data; // Set: the data; Free: the setting; Get: the out pointer's address
    int32_t fourth;   // Set only
    const uint32_t* error;
};

// The next admin-setting operation fails, writing errorWord.
PELMOR_CONTROL_API void PelmorFailNextAdminSetting(uint32_t errorWord);
// The next admin-setting operation fails without writing its error word.
PELMOR_CONTROL_API void PelmorFailNextAdminSettingSilently();
PELMOR_CONTROL_API PelmorAdminSettingCall PelmorLastAdminSettingCall();
PELMOR_CONTROL_API uint64_t PelmorAdminSettingCallCount();
// Settings handed out by DBGetTQAdminSetting and not yet freed.
PELMOR_CONTROL_API uint64_t PelmorOutstandingAdminSettings();
// Forgets every stored setting, fault and call; outstanding copies stay valid.
PELMOR_CONTROL_API void PelmorResetAdminSettings();
