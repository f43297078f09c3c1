#include "local/process_locks.h"

#include <cstdlib>

CRITICAL_SECTION DbCloseLock;
CRITICAL_SECTION RedirectCountLock;

namespace {

void DestroyDbCloseLock() { DeleteCriticalSection(&DbCloseLock); }
void DestroyRedirectCountLock() { DeleteCriticalSection(&RedirectCountLock); }

// Exit handlers run in reverse order of registration: RedirectCountLock is
// deleted before DbCloseLock.
int InitDbCloseLock() {
    InitializeCriticalSection(&DbCloseLock);
    return std::atexit(DestroyDbCloseLock);
}

int InitRedirectCountLock() {
    InitializeCriticalSection(&RedirectCountLock);
    return std::atexit(DestroyRedirectCountLock);
}

// One translation unit, so the order of the two is the order written here.
[[maybe_unused]] const int dbCloseLockMade = InitDbCloseLock();
[[maybe_unused]] const int redirectCountLockMade = InitRedirectCountLock();

}  // namespace
