// Stand-ins for the few Windows functions the library calls: critical
// sections, UTF-16 <-> UTF-8 conversion (code page 65001) and the bounded
// string functions used to build file paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

using BOOL = int32_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using HRESULT = int32_t;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;
constexpr UINT CP_UTF8 = 65001;
constexpr size_t MAX_PATH = 260;
constexpr size_t STRSAFE_MAX_CCH = 2147483647;

constexpr HRESULT S_OK = 0;
constexpr HRESULT STRSAFE_E_INVALID_PARAMETER = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT STRSAFE_E_INSUFFICIENT_BUFFER = static_cast<HRESULT>(0x8007007Au);

constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;

// Recursive, as on Windows: the owning thread may enter again.
struct CRITICAL_SECTION {
    std::recursive_mutex mutex;
};

void InitializeCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);

// Last error of the calling thread, as set by the conversions below.
DWORD GetLastError();

// UTF-16 to UTF-8. sourceUnits -1 means "up to and including the NUL".
// A destSize of 0 asks for the size in bytes. Invalid UTF-16 (a lone
// surrogate) and a too small destination give 0.
int WideCharToMultiByte(UINT codePage, DWORD flags, const char16_t* source,
                        int sourceUnits, char* dest, int destSize,
                        const char* defaultChar, BOOL* usedDefaultChar);

// UTF-8 to UTF-16, the same rules in the other direction.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* source,
                        int sourceBytes, char16_t* dest, int destUnits);

HRESULT StringCchLengthW(const char16_t* text, size_t maxUnits, size_t* length);
HRESULT StringCchCatW(char16_t* dest, size_t destUnits, const char16_t* source);
