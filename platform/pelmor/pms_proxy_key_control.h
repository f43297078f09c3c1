// Test control of the proxy-password key that the stand-in hands out. The
// key is read from PELMOR_PMS_PROXY_KEY at first; an empty one is no key.
#pragma once

#define PELMOR_CONTROL_API __attribute__((visibility("default")))

// Replaces the key; null or empty: no key is set.
PELMOR_CONTROL_API void PelmorSetProxyPasswordKey(const char* key);
// Back to the key of the environment.
PELMOR_CONTROL_API void PelmorResetProxyPasswordKey();
