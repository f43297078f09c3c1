/*
 * Moves the connection settings between the store behind CurrentSettings and ReplaceSettings and
 * the packed record of the caller. Get and Set both take the family's lock, record the call and
 * let a planned fault end it before they look at the record. Each then converts into a local copy,
 * so the caller's record or the store changes only after the whole conversion has succeeded.
 * Exceptions stop at these two operations, which report them as PELMOR_NO_MEMORY.
 */
#include "mysql_settings.h"

#include <cstring>
#include <string>

#include "connection_settings.h"
#include "error_words.h"
#include "fault_plan.h"
#include "mysql_settings_control.h"
#include "pelmor.h"

namespace {

constexpr uint32_t kHighestPort = 65535;

struct MySqlSettingsFamily {
    pelmor::FamilyControl<PelmorMySqlSettingsCall> control;
    // Copied when Family() first runs, be it through an operation or a test control;
    // PelmorResetMySqlSettings puts this copy back.
    const pelmor::ConnectionSettings initial = pelmor::CurrentSettings();
};

MySqlSettingsFamily& Family() {
    static MySqlSettingsFamily family;
    return family;
}

// False when the text and its NUL do not fit.
template <size_t N>
bool CopyOut(const std::string& text, char (&field)[N]) {
    // The NUL needs a byte as well: a field of 256 takes at most 255 characters.
    if (text.size() >= N) return false;
    std::memcpy(field, text.c_str(), text.size() + 1);
    return true;
}

// False when the field holds no NUL.
template <size_t N>
bool ReadIn(const char (&field)[N], std::string& text) {
    // The search is bounded by N, so a field without a NUL is refused instead of being read past
    // its end.
    const void* end = std::memchr(field, '\0', N);
    if (end == nullptr) return false;
    text.assign(field, static_cast<const char*>(end));
    return true;
}

uint32_t FillRecord(const pelmor::ConnectionSettings& current, PELMOR_MYSQL_SETTINGS& record) {
    if (!CopyOut(current.host, record.host) || !CopyOut(current.socket, record.socket) ||
        !CopyOut(current.user, record.user) || !CopyOut(current.database, record.database)) {
        return PELMOR_BUFFER_TOO_SMALL;
    }
    record.port = current.port;
    record.keepPassword = current.password.empty() ? 0 : 1;
    return PELMOR_SUCCESS;
}

// On failure next may be partly filled; DBSetMySqlSettings then drops it.
uint32_t ReadRecord(const PELMOR_MYSQL_SETTINGS& record, pelmor::ConnectionSettings& next) {
    if (!ReadIn(record.host, next.host) || !ReadIn(record.socket, next.socket) ||
        !ReadIn(record.user, next.user) || !ReadIn(record.database, next.database) ||
        record.port > kHighestPort) {
        return PELMOR_INVALID_INPUT;
    }
    next.port = record.port;
    // With keepPassword set, the password field is not examined at all. A record from Get that is
    // handed back unchanged therefore keeps the held password, although Get never copies it out.
    if (record.keepPassword != 0) {
        next.password = pelmor::CurrentSettings().password;
    } else if (!ReadIn(record.password, next.password)) {
        return PELMOR_INVALID_INPUT;
    }
    return PELMOR_SUCCESS;
}

}  // namespace

uint8_t DBGetMySqlSettings(void* settings, uint32_t* error) {
    try {
        auto& control = Family().control;
        std::lock_guard<std::mutex> guard(control.lock);
        if (control.Begin({PelmorMySqlSettingsOperation::Get, settings, error}, error)) return 0;
        if (settings == nullptr) return pelmor::Report(error, PELMOR_INVALID_INPUT);
        PELMOR_MYSQL_SETTINGS record{};
        const uint32_t result = FillRecord(pelmor::CurrentSettings(), record);
        if (result == PELMOR_SUCCESS) std::memcpy(settings, &record, sizeof record);
        return pelmor::Report(error, result);
    } catch (...) {
        return pelmor::Report(error, PELMOR_NO_MEMORY);
    }
}

uint8_t DBSetMySqlSettings(void* settings, uint32_t* error) {
    try {
        auto& control = Family().control;
        std::lock_guard<std::mutex> guard(control.lock);
        if (control.Begin({PelmorMySqlSettingsOperation::Set, settings, error}, error)) return 0;
        if (settings == nullptr) return pelmor::Report(error, PELMOR_INVALID_INPUT);
        pelmor::ConnectionSettings next;
        const uint32_t result =
            ReadRecord(*static_cast<const PELMOR_MYSQL_SETTINGS*>(settings), next);
        if (result == PELMOR_SUCCESS) pelmor::ReplaceSettings(next);
        return pelmor::Report(error, result);
    } catch (...) {
        return pelmor::Report(error, PELMOR_NO_MEMORY);
    }
}

void PelmorFailNextMySqlSettings(uint32_t errorWord) { Family().control.FailWith(errorWord); }
void PelmorFailNextMySqlSettingsSilently() { Family().control.FailSilently(); }
PelmorMySqlSettingsCall PelmorLastMySqlSettingsCall() { return Family().control.LastCall(); }
uint64_t PelmorMySqlSettingsCallCount() { return Family().control.CallCount(); }

void PelmorResetMySqlSettings() {
    MySqlSettingsFamily& family = Family();
    // Reset takes the same non-recursive lock itself, so it has to finish before the guard below
    // is made.
    family.control.Reset();
    std::lock_guard<std::mutex> guard(family.control.lock);
    pelmor::ReplaceSettings(family.initial);
}
