// Entry point called by the loader; the process-wide locks are made and
// removed by static initialisation and termination instead.
#include "exports/morvelan_api.h"
#include "platform/windows/win32_shim.h"

MORVELAN_EXPORT BOOL MORVELAN_STDCALL DllMain(void*, DWORD, void*) { return TRUE; }
