#include "connection_settings.h"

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

}  // namespace pelmor
