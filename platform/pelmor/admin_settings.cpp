#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <utility>

#include "admin_settings_control.h"
#include "pelmor.h"

namespace {

enum class Fault { None, WriteError, Silent };

using SettingKey = std::pair<int32_t, uintptr_t>;

struct AdminSettingStore {
    std::mutex lock;
    std::map<SettingKey, std::string> settings;
    std::set<const char*> handedOut;
    Fault fault = Fault::None;
    uint32_t faultError = 0;
    PelmorAdminSettingCall lastCall{};
    uint64_t callCount = 0;
};

AdminSettingStore& Store() {
    static AdminSettingStore store;
    return store;
}

// Records the call; true when a planned fault ends it (error written as planned).
bool RecordCallAndFault(AdminSettingStore& store, const PelmorAdminSettingCall& call,
                        uint32_t* error) {
    store.lastCall = call;
    ++store.callCount;
    const Fault fault = std::exchange(store.fault, Fault::None);
    if (fault == Fault::WriteError && error != nullptr) *error = store.faultError;
    return fault != Fault::None;
}

uint8_t Finish(uint32_t* error, uint32_t value) {
    if (error != nullptr) *error = value;
    return value == PELMOR_ADMIN_SUCCESS;
}

std::unique_ptr<char[]> CopyOf(const std::string& text) {
    std::unique_ptr<char[]> copy(new (std::nothrow) char[text.size() + 1]);
    if (copy != nullptr) std::memcpy(copy.get(), text.c_str(), text.size() + 1);
    return copy;
}

}  // namespace

uint8_t DBGetTQAdminSetting(int32_t settingType, uintptr_t second, uintptr_t third,
                            void** setting, uint32_t* error) {
    try {
        AdminSettingStore& store = Store();
        std::lock_guard<std::mutex> guard(store.lock);
        const PelmorAdminSettingCall call{PelmorAdminOperation::Get, settingType, second, third,
                                          setting, 0, error};
        if (RecordCallAndFault(store, call, error)) return 0;
        if (setting == nullptr) return Finish(error, PELMOR_ADMIN_INVALID_INPUT);
        auto found = store.settings.find({settingType, second});
        if (found == store.settings.end()) return Finish(error, PELMOR_ADMIN_NOT_FOUND);
        // Owned here until it is recorded as handed out.
        std::unique_ptr<char[]> copy = CopyOf(found->second);
        if (copy == nullptr) return Finish(error, PELMOR_ADMIN_NO_MEMORY);
        store.handedOut.insert(copy.get());
        *setting = copy.release();
        return Finish(error, PELMOR_ADMIN_SUCCESS);
    } catch (...) {
        return Finish(error, PELMOR_ADMIN_NO_MEMORY);
    }
}

uint8_t DBSetTQAdminSetting(int32_t settingType, uintptr_t second, void* data, int32_t fourth,
                            uint32_t* error) {
    try {
        AdminSettingStore& store = Store();
        std::lock_guard<std::mutex> guard(store.lock);
        const PelmorAdminSettingCall call{PelmorAdminOperation::Set, settingType, second, 0, data,
                                          fourth, error};
        if (RecordCallAndFault(store, call, error)) return 0;
        if (data == nullptr) {
            store.settings.erase({settingType, second});
        } else {
            store.settings[{settingType, second}] = static_cast<const char*>(data);
        }
        return Finish(error, PELMOR_ADMIN_SUCCESS);
    } catch (...) {
        return Finish(error, PELMOR_ADMIN_NO_MEMORY);
    }
}

uint8_t DBFreeTQAdminSetting(int32_t settingType, uintptr_t second, void* data,
                             uint32_t* error) {
    try {
        AdminSettingStore& store = Store();
        std::lock_guard<std::mutex> guard(store.lock);
        const PelmorAdminSettingCall call{PelmorAdminOperation::Free, settingType, second, 0, data,
                                          0, error};
        if (RecordCallAndFault(store, call, error)) return 0;
        const char* copy = static_cast<const char*>(data);
        if (store.handedOut.erase(copy) == 0) return Finish(error, PELMOR_ADMIN_INVALID_INPUT);
        delete[] copy;
        return Finish(error, PELMOR_ADMIN_SUCCESS);
    } catch (...) {
        return Finish(error, PELMOR_ADMIN_NO_MEMORY);
    }
}

void PelmorFailNextAdminSetting(uint32_t errorWord) {
    AdminSettingStore& store = Store();
    std::lock_guard<std::mutex> guard(store.lock);
    store.fault = Fault::WriteError;
    store.faultError = errorWord;
}

void PelmorFailNextAdminSettingSilently() {
    AdminSettingStore& store = Store();
    std::lock_guard<std::mutex> guard(store.lock);
    store.fault = Fault::Silent;
}

PelmorAdminSettingCall PelmorLastAdminSettingCall() {
    AdminSettingStore& store = Store();
    std::lock_guard<std::mutex> guard(store.lock);
    return store.lastCall;
}

uint64_t PelmorAdminSettingCallCount() {
    AdminSettingStore& store = Store();
    std::lock_guard<std::mutex> guard(store.lock);
    return store.callCount;
}

uint64_t PelmorOutstandingAdminSettings() {
    AdminSettingStore& store = Store();
    std::lock_guard<std::mutex> guard(store.lock);
    return store.handedOut.size();
}

void PelmorResetAdminSettings() {
    AdminSettingStore& store = Store();
    std::lock_guard<std::mutex> guard(store.lock);
    store.settings.clear();
    store.fault = Fault::None;
    store.faultError = 0;
    store.lastCall = PelmorAdminSettingCall{};
    store.callCount = 0;
}
