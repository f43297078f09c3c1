#include "connection_settings.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace pelmor {
namespace {

std::string Environment(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : fallback;
}

ConnectionSettings FromEnvironment() {
    ConnectionSettings settings;
    settings.host = Environment("PELMOR_DB_HOST", settings.host);
    settings.port = static_cast<unsigned>(
        std::strtoul(Environment("PELMOR_DB_PORT", "3306").c_str(), nullptr, 10));
    settings.socket = Environment("PELMOR_DB_SOCKET", "");
    settings.user = Environment("PELMOR_DB_USER", "");
    settings.password = Environment("PELMOR_DB_PASSWORD", "");
    settings.database = Environment("PELMOR_DB_NAME", "");
    return settings;
}

constexpr unsigned kDefaultConnectTimeout = 10;
constexpr unsigned kDefaultReadWriteTimeout = 30;
constexpr unsigned long kLongestTimeout = 3600;

// The variable's whole number of seconds when it is one from 1 to
// kLongestTimeout, else fallback (0 would mean no bound at all).
unsigned TimeoutSeconds(const char* name, unsigned fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text < '0' || *text > '9') return fallback;
    char* end = nullptr;
    errno = 0;
    const unsigned long seconds = std::strtoul(text, &end, 10);
    if (errno != 0 || *end != '\0' || seconds == 0 || seconds > kLongestTimeout) return fallback;
    return static_cast<unsigned>(seconds);
}

struct SettingsState {
    std::mutex mutex;
    ConnectionSettings settings = FromEnvironment();
};

SettingsState& State() {
    static SettingsState state;
    return state;
}

}  // namespace

ConnectionSettings CurrentSettings() {
    std::lock_guard<std::mutex> hold(State().mutex);
    return State().settings;
}

void ReplaceSettings(const ConnectionSettings& settings) {
    std::lock_guard<std::mutex> hold(State().mutex);
    State().settings = settings;
}

ConnectionTimeouts CurrentTimeouts() {
    return {TimeoutSeconds("PELMOR_DB_CONNECT_TIMEOUT", kDefaultConnectTimeout),
            TimeoutSeconds("PELMOR_DB_READ_TIMEOUT", kDefaultReadWriteTimeout),
            TimeoutSeconds("PELMOR_DB_WRITE_TIMEOUT", kDefaultReadWriteTimeout)};
}

}  // namespace pelmor
