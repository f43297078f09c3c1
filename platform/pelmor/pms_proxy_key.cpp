// The proxy-password key of patch-management servers, kept beside the
// connection settings. It is never logged or shown.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "pelmor.h"
#include "pms_proxy_key_control.h"

namespace {

constexpr uint32_t kErrorInsufficientBuffer = 122;
constexpr uint32_t kErrorNotFound = 1168;

std::string KeyFromEnvironment() {
    const char* value = std::getenv("PELMOR_PMS_PROXY_KEY");
    // An unset variable becomes an empty text, which DBGetPMSProxyPasswordKey reports as not
    // found.
    return value != nullptr ? value : "";
}

struct KeyState {
    std::mutex mutex;
    // Read once, when State() first runs. Later changes of the environment show only after
    // PelmorResetProxyPasswordKey.
    std::string key = KeyFromEnvironment();
};

KeyState& State() {
    static KeyState state;
    return state;
}

}  // namespace

uint8_t DBGetPMSProxyPasswordKey(char* key, uint32_t keySize, uint32_t* error) {
    try {
        if (key == nullptr || keySize == 0) return 0;
        // Emptied before the checks below, so a failure leaves no old text in the caller's buffer.
        key[0] = '\0';
        KeyState& state = State();
        std::lock_guard<std::mutex> hold(state.mutex);
        uint32_t code = 0;
        if (state.key.empty()) {
            code = kErrorNotFound;
        } else if (state.key.size() >= keySize) {
            code = kErrorInsufficientBuffer;
        }
        if (code != 0) {
            if (error != nullptr) *error = code;
            return 0;
        }
        std::memcpy(key, state.key.c_str(), state.key.size() + 1);
        return 1;
    } catch (...) {
        return 0;
    }
}

void PelmorSetProxyPasswordKey(const char* key) {
    KeyState& state = State();
    std::lock_guard<std::mutex> hold(state.mutex);
    state.key = key != nullptr ? key : "";
}

void PelmorResetProxyPasswordKey() {
    KeyState& state = State();
    std::lock_guard<std::mutex> hold(state.mutex);
    state.key = KeyFromEnvironment();
}
