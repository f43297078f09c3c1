/*
 * Keeps one list of web-console users, which Export replaces as a whole and Import copies into the
 * caller's buffer. Both run under the family's lock and first record the call, where a planned
 * fault can end them. Exceptions are reported as PELMOR_NO_MEMORY and do not leave the two
 * operations.
 */
#include "web_console_users.h"

#include <cstring>
#include <vector>

#include "error_words.h"
#include "fault_plan.h"
#include "pelmor.h"
#include "web_console_users_control.h"

namespace {

struct WebConUserFamily {
    pelmor::FamilyControl<PelmorWebConUserCall> control;
    std::vector<PELMOR_WEBCON_USER> users;
};

WebConUserFamily& Family() {
    static WebConUserFamily family;
    return family;
}

template <size_t N>
bool Terminated(const char (&field)[N]) {
    return std::memchr(field, '\0', N) != nullptr;
}

bool Valid(const PELMOR_WEBCON_USER& user) {
    // An empty fullName is accepted, and role is not checked.
    return Terminated(user.userName) && user.userName[0] != '\0' && Terminated(user.fullName);
}

uint32_t CopyUsersOut(const std::vector<PELMOR_WEBCON_USER>& users, PELMOR_WEBCON_IMPORT& import) {
    const uint32_t held = static_cast<uint32_t>(users.size());
    // With no users held, a null buffer is fine, since nothing is copied. Otherwise it is refused
    // before count is written.
    if (held > 0 && import.users == nullptr) return PELMOR_INVALID_INPUT;
    import.count = held;
    // count is already set at this point, so the caller learns the capacity it needs: with 3 users
    // held and a capacity of 2, count is 3 and nothing is copied.
    if (held > import.capacity) return PELMOR_BUFFER_TOO_SMALL;
    if (held > 0) std::memcpy(import.users, users.data(), held * sizeof(PELMOR_WEBCON_USER));
    return PELMOR_SUCCESS;
}

}  // namespace

uint8_t DBExportWebConUser(void* data, uint32_t count, uint32_t* error) {
    try {
        WebConUserFamily& family = Family();
        std::lock_guard<std::mutex> guard(family.control.lock);
        if (family.control.Begin({PelmorWebConUserOperation::Export, data, count, error}, error)) {
            return 0;
        }
        // An empty export is refused, so only PelmorResetWebConUsers empties the list.
        if (data == nullptr || count == 0) return pelmor::Report(error, PELMOR_INVALID_INPUT);
        const auto* first = static_cast<const PELMOR_WEBCON_USER*>(data);
        // The checks run on this copy, so one bad user leaves the held list unchanged, and what
        // was checked is exactly what is kept.
        std::vector<PELMOR_WEBCON_USER> exported(first, first + count);
        for (const auto& user : exported) {
            if (!Valid(user)) return pelmor::Report(error, PELMOR_INVALID_INPUT);
        }
        // Swapping cannot fail halfway; the former list is released together with exported.
        family.users.swap(exported);
        return pelmor::Report(error, PELMOR_SUCCESS);
    } catch (...) {
        return pelmor::Report(error, PELMOR_NO_MEMORY);
    }
}

uint8_t DBImportWebConUser(void* data, uint32_t* error) {
    try {
        WebConUserFamily& family = Family();
        std::lock_guard<std::mutex> guard(family.control.lock);
        if (family.control.Begin({PelmorWebConUserOperation::Import, data, 0, error}, error)) {
            return 0;
        }
        if (data == nullptr) return pelmor::Report(error, PELMOR_INVALID_INPUT);
        auto* import = static_cast<PELMOR_WEBCON_IMPORT*>(data);
        return pelmor::Report(error, CopyUsersOut(family.users, *import));
    } catch (...) {
        return pelmor::Report(error, PELMOR_NO_MEMORY);
    }
}

void PelmorFailNextWebConUser(uint32_t errorWord) { Family().control.FailWith(errorWord); }
void PelmorFailNextWebConUserSilently() { Family().control.FailSilently(); }
PelmorWebConUserCall PelmorLastWebConUserCall() { return Family().control.LastCall(); }
uint64_t PelmorWebConUserCallCount() { return Family().control.CallCount(); }

void PelmorResetWebConUsers() {
    WebConUserFamily& family = Family();
    // Reset locks the same mutex, so calling it under the guard below would deadlock.
    family.control.Reset();
    std::lock_guard<std::mutex> guard(family.control.lock);
    family.users.clear();
}
