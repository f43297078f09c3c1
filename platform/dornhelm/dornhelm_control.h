// Test control of the miscellaneous-services stand-in.
#pragma once

#include <string>

#define DORNHELM_CONTROL_API __attribute__((visibility("default")))

// Overrides the directory with this exact text (no separator added).
DORNHELM_CONTROL_API void DornhelmSetConfigDir(const std::u16string& directory);
// Goes back to the directory named by DORNHELM_CONFIG_DIR.
DORNHELM_CONTROL_API void DornhelmResetConfigDir();
DORNHELM_CONTROL_API void DornhelmSetFailure(bool fail);
