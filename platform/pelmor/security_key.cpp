/*
 * Stores security keys by number and hands out heap copies of them. Set copies the caller's record
 * into the map, Get makes a new copy and notes its address, and Free deletes only an address noted
 * there. The lock inside the family's control guards the map and the noted addresses as well as
 * the call record. Set and Get can be ended by a planned fault before they touch a key; Free
 * cannot.
 */
#include "security_key.h"

#include <map>
#include <memory>
#include <new>
#include <set>

#include "error_words.h"
#include "fault_plan.h"
#include "pelmor.h"
#include "security_key_control.h"

namespace {

struct SecurityKeyFamily {
    pelmor::FamilyControl<PelmorSecurityKeyCall> control;
    std::map<uintptr_t, PELMOR_VTR_SECURITY_KEY> keys;
    // Addresses of the copies not yet freed. Free trusts a pointer only if it is in this set, so a
    // reset leaves the set alone and outstanding copies can still be released.
    std::set<const PELMOR_VTR_SECURITY_KEY*> handedOut;
};

SecurityKeyFamily& Family() {
    static SecurityKeyFamily family;
    return family;
}

// Overwrites a key record so that no copy of the key outlives it.
void Wipe(PELMOR_VTR_SECURITY_KEY& record) {
    // Writes through volatile have to be carried out; plain ones just before a delete could be
    // dropped as having no effect.
    volatile uint8_t* byte = reinterpret_cast<volatile uint8_t*>(&record);
    for (size_t i = 0; i < sizeof record; ++i) byte[i] = 0;
}

void WipeAll(std::map<uintptr_t, PELMOR_VTR_SECURITY_KEY>& keys) {
    // clear() alone would release the entries with the key bytes still in them.
    for (auto& entry : keys) Wipe(entry.second);
    keys.clear();
}

uint32_t Store(SecurityKeyFamily& family, uintptr_t number, const PELMOR_VTR_SECURITY_KEY* record) {
    // Checked before the map is touched, so a refused record leaves the key under that number as
    // it was. A length of 256 is accepted, 257 is refused, and 0 stores an empty key.
    if (record == nullptr || record->length > kPelmorSecurityKeyCapacity) {
        return PELMOR_INVALID_INPUT;
    }
    PELMOR_VTR_SECURITY_KEY& stored = family.keys[number];
    // The new key may be shorter than the old one: when 16 bytes replace 32, bytes 16 to 31 of the
    // old key would otherwise remain and be copied out by Get.
    Wipe(stored);
    stored.length = record->length;
    for (uint32_t i = 0; i < record->length; ++i) stored.key[i] = record->key[i];
    return PELMOR_SUCCESS;
}

uint32_t HandOut(SecurityKeyFamily& family, uintptr_t number, PELMOR_VTR_SECURITY_KEY** out) {
    if (out == nullptr) return PELMOR_INVALID_INPUT;
    *out = nullptr;
    auto found = family.keys.find(number);
    if (found == family.keys.end()) return PELMOR_NOT_FOUND;
    // Owned here until it is recorded as handed out, so that a failed record
    // loses nothing.
    std::unique_ptr<PELMOR_VTR_SECURITY_KEY> copy(new (std::nothrow)
                                                      PELMOR_VTR_SECURITY_KEY(found->second));
    if (copy == nullptr) return PELMOR_NO_MEMORY;
    family.handedOut.insert(copy.get());
    *out = copy.release();
    return PELMOR_SUCCESS;
}

}  // namespace

uint8_t DBSetVTRSecurityKey(uintptr_t first, uintptr_t second, uint32_t* error) {
    try {
        SecurityKeyFamily& family = Family();
        std::lock_guard<std::mutex> guard(family.control.lock);
        if (family.control.Begin({PelmorSecurityKeyOperation::Set, first, second, error}, error)) {
            return 0;
        }
        const auto* record = reinterpret_cast<const PELMOR_VTR_SECURITY_KEY*>(second);
        return pelmor::Report(error, Store(family, first, record));
    } catch (...) {
        return pelmor::Report(error, PELMOR_NO_MEMORY);
    }
}

uint8_t DBGetVtrSecurityKey(uintptr_t first, uintptr_t second, uint32_t* error) {
    try {
        SecurityKeyFamily& family = Family();
        std::lock_guard<std::mutex> guard(family.control.lock);
        if (family.control.Begin({PelmorSecurityKeyOperation::Get, first, second, error}, error)) {
            return 0;
        }
        auto** out = reinterpret_cast<PELMOR_VTR_SECURITY_KEY**>(second);
        return pelmor::Report(error, HandOut(family, first, out));
    } catch (...) {
        return pelmor::Report(error, PELMOR_NO_MEMORY);
    }
}

// A null record or one that Get did not hand out is left alone.
void DBFreeVtrSecurityKey(uintptr_t keyRecord) {
    try {
        SecurityKeyFamily& family = Family();
        std::lock_guard<std::mutex> guard(family.control.lock);
        // Free has no way to report failure, so a planned fault is not used up here and waits for
        // the next Set or Get.
        family.control.RecordOnly({PelmorSecurityKeyOperation::Free, keyRecord, 0, nullptr});
        auto* record = reinterpret_cast<PELMOR_VTR_SECURITY_KEY*>(keyRecord);
        // erase tests and forgets the address in one step, before the record is read. A second
        // Free of the same address ends here, unless Get has handed that address out again.
        if (family.handedOut.erase(record) == 0) return;
        Wipe(*record);
        delete record;
    } catch (...) {
    }
}

void PelmorFailNextSecurityKey(uint32_t errorWord) { Family().control.FailWith(errorWord); }
void PelmorFailNextSecurityKeySilently() { Family().control.FailSilently(); }
PelmorSecurityKeyCall PelmorLastSecurityKeyCall() { return Family().control.LastCall(); }
uint64_t PelmorSecurityKeyCallCount() { return Family().control.CallCount(); }

uint64_t PelmorOutstandingSecurityKeys() {
    SecurityKeyFamily& family = Family();
    std::lock_guard<std::mutex> guard(family.control.lock);
    return family.handedOut.size();
}

void PelmorResetSecurityKeys() {
    SecurityKeyFamily& family = Family();
    // Has to come before the guard, because Reset locks the same non-recursive mutex.
    family.control.Reset();
    std::lock_guard<std::mutex> guard(family.control.lock);
    WipeAll(family.keys);
}
