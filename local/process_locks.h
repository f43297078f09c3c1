// The two process-wide locks, made while the library loads (DbCloseLock
// first) and removed in reverse order while it unloads.
#pragma once

#include "platform/windows/win32_shim.h"

// Serialises the close and delete of typed settings-store handles.
extern CRITICAL_SECTION DbCloseLock;
// Makes the first insert of the redirected-clients counter atomic in the process.
extern CRITICAL_SECTION RedirectCountLock;

// Holds a critical section for one scope.
class CriticalSectionGuard {
public:
    explicit CriticalSectionGuard(CRITICAL_SECTION& section) : section_(&section) {
        EnterCriticalSection(section_);
    }
    ~CriticalSectionGuard() { Release(); }
    CriticalSectionGuard(const CriticalSectionGuard&) = delete;
    CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

    // Leaves the section early; later calls and the destructor do nothing.
    void Release() {
        if (section_ == nullptr) return;
        LeaveCriticalSection(section_);
        section_ = nullptr;
    }

private:
    CRITICAL_SECTION* section_;
};
