// Miscellaneous-services library interface: the console's configuration
// directory.
#pragma once

#include <cstdint>

#define DORNHELM_API extern "C" __attribute__((visibility("default")))

// Fills buffer (bufferBytes bytes) with the NUL-terminated configuration
// directory, ending in this platform's separator. Nonzero on success.
DORNHELM_API uint8_t GetAdmnConConfigDir(char16_t* buffer, uint32_t bufferBytes);
