/*
 * Converts text between UTF-16 and UTF-8 strictly, joins and measures bounded UTF-16 strings, and
 * maps critical sections onto a recursive mutex. Both conversions share one path: check the
 * arguments, convert everything into a temporary string, then either report its size or copy it
 * out. Failures go through a per-thread error word, while the bounded string functions return
 * their result code directly and leave that word alone.
 */
#include "win32_shim.h"

#include <cstring>
#include <string>

namespace {

// A successful call does not reset this, so it is meaningful only right after a conversion
// returned 0.
thread_local DWORD lastError = 0;

// Returns 0, the failure result of both conversions, so that they can record the error and leave
// in one statement.
int Fail(DWORD error) {
    lastError = error;
    return 0;
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The lead byte carries the length and the top bits, each following byte six more bits. U+20AC
// takes the three-byte branch: 0xE0|2, 0x80|2, 0x80|0x2C, giving E2 82 AC.
void AppendUtf8(std::string& out, uint32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// Appends to out as it goes, so a false return can leave a partial result there; the caller must
// then discard it.
bool Utf16ToUtf8(const char16_t* source, size_t units, std::string& out) {
    for (size_t i = 0; i < units; ++i) {
        char16_t unit = source[i];
        if (IsHighSurrogate(unit)) {
            if (i + 1 >= units || !IsLowSurrogate(source[i + 1])) return false;
            uint32_t high = unit - 0xD800u;
            uint32_t low = source[++i] - 0xDC00u;
            // The pair D83D DE00 gives high 0x3D and low 0x200, so 0x10000 + 0xF400 + 0x200 =
            // U+1F600. The increment above has already consumed the low half.
            AppendUtf8(out, 0x10000u + (high << 10) + low);
        } else if (IsLowSurrogate(unit)) {
            return false;
        } else {
            AppendUtf8(out, unit);
        }
    }
    return true;
}

// Decodes one UTF-8 sequence at text[i]; refuses overlong forms,
// surrogates and values above U+10FFFF.
bool NextCodePoint(const unsigned char* text, size_t bytes, size_t& i, uint32_t& codePoint) {
    unsigned char lead = text[i];
    size_t extra;
    uint32_t minimum;
    if (lead < 0x80) {
        codePoint = lead;
        ++i;
        return true;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1, minimum = 0x80, codePoint = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, minimum = 0x800, codePoint = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, minimum = 0x10000, codePoint = lead & 0x07;
    } else {
        return false;
    }
    // i + extra is the index of the last byte of the sequence, so a sequence cut off by the end of
    // the input is refused before the loop reads past it.
    if (i + extra >= bytes) return false;
    for (size_t k = 1; k <= extra; ++k) {
        unsigned char next = text[i + k];
        if ((next & 0xC0) != 0x80) return false;
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    // The minimum catches overlong forms: C0 80 decodes to 0, which is below the 0x80 that a
    // two-byte form must reach.
    if (codePoint < minimum || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return false;
    }
    // The position moves only on success, past the lead byte and its continuation bytes.
    i += extra + 1;
    return true;
}

bool Utf8ToUtf16(const char* source, size_t bytes, std::u16string& out) {
    const auto* text = reinterpret_cast<const unsigned char*>(source);
    size_t i = 0;
    while (i < bytes) {
        uint32_t codePoint;
        if (!NextCodePoint(text, bytes, i, codePoint)) return false;
        if (codePoint >= 0x10000) {
            // Reverse of the pair arithmetic above: U+1F600 leaves 0xF600, whose upper ten bits
            // 0x3D give D83D and lower ten bits 0x200 give DE00.
            codePoint -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (codePoint >> 10));
            out += static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
        } else {
            out += static_cast<char16_t>(codePoint);
        }
    }
    return true;
}

size_t Utf16Length(const char16_t* text) {
    size_t length = 0;
    while (text[length] != 0) ++length;
    return length;
}

}  // namespace

// The mutex is constructed and destroyed with the structure itself, so initializing and deleting
// have nothing left to do.
void InitializeCriticalSection(CRITICAL_SECTION*) {}
void EnterCriticalSection(CRITICAL_SECTION* section) { section->mutex.lock(); }
void LeaveCriticalSection(CRITICAL_SECTION* section) { section->mutex.unlock(); }
void DeleteCriticalSection(CRITICAL_SECTION*) {}

DWORD GetLastError() { return lastError; }

int WideCharToMultiByte(UINT codePage, DWORD flags, const char16_t* source,
                        int sourceUnits, char* dest, int destSize, const char*,
                        BOOL* usedDefaultChar) {
    if (codePage != CP_UTF8 || flags != 0 || source == nullptr || sourceUnits == 0 ||
        sourceUnits < -1 || destSize < 0 || (destSize > 0 && dest == nullptr)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    // With -1 the terminator is converted and counted, so "ab" yields 3. With an explicit count
    // exactly that many units are converted and no terminator is added.
    size_t units = sourceUnits == -1 ? Utf16Length(source) + 1 : static_cast<size_t>(sourceUnits);
    std::string converted;
    if (!Utf16ToUtf8(source, units, converted)) return Fail(ERROR_NO_UNICODE_TRANSLATION);
    // Input that cannot be converted fails instead of being replaced, so no default character is
    // ever used.
    if (usedDefaultChar != nullptr) *usedDefaultChar = FALSE;
    if (converted.size() > static_cast<size_t>(INT32_MAX)) return Fail(ERROR_INVALID_PARAMETER);
    int size = static_cast<int>(converted.size());
    // The size query comes after the full conversion, so it reports invalid text just as a real
    // conversion does.
    if (destSize == 0) return size;
    // The result is still in the temporary string, so a destination that is too small is left
    // untouched.
    if (size > destSize) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(dest, converted.data(), converted.size());
    return size;
}

int MultiByteToWideChar(UINT codePage, DWORD flags, const char* source, int sourceBytes,
                        char16_t* dest, int destUnits) {
    if (codePage != CP_UTF8 || flags != 0 || source == nullptr || sourceBytes == 0 ||
        sourceBytes < -1 || destUnits < 0 || (destUnits > 0 && dest == nullptr)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    size_t bytes = sourceBytes == -1 ? std::strlen(source) + 1 : static_cast<size_t>(sourceBytes);
    std::u16string converted;
    if (!Utf8ToUtf16(source, bytes, converted)) return Fail(ERROR_NO_UNICODE_TRANSLATION);
    if (converted.size() > static_cast<size_t>(INT32_MAX)) return Fail(ERROR_INVALID_PARAMETER);
    int units = static_cast<int>(converted.size());
    if (destUnits == 0) return units;
    if (units > destUnits) return Fail(ERROR_INSUFFICIENT_BUFFER);
    // The size limits count UTF-16 units, but memcpy counts bytes.
    std::memcpy(dest, converted.data(), converted.size() * sizeof(char16_t));
    return units;
}

// maxUnits includes the terminator and the reported length does not: "abc" needs maxUnits of at
// least 4 and gives 3. Without a terminator in range the length is set to 0 and the call fails.
HRESULT StringCchLengthW(const char16_t* text, size_t maxUnits, size_t* length) {
    if (text == nullptr || maxUnits == 0 || maxUnits > STRSAFE_MAX_CCH) {
        if (length != nullptr) *length = 0;
        return STRSAFE_E_INVALID_PARAMETER;
    }
    size_t units = 0;
    while (units < maxUnits && text[units] != 0) ++units;
    if (units == maxUnits) {
        if (length != nullptr) *length = 0;
        return STRSAFE_E_INVALID_PARAMETER;
    }
    if (length != nullptr) *length = units;
    return S_OK;
}

HRESULT StringCchCatW(char16_t* dest, size_t destUnits, const char16_t* source) {
    size_t used = 0;
    // dest must already hold a terminated string within destUnits. Success therefore means used <
    // destUnits, and room below is at least 1.
    HRESULT measured = StringCchLengthW(dest, destUnits, &used);
    if (measured != S_OK) return measured;
    size_t room = destUnits - used;  // units left, terminator included
    size_t i = 0;
    for (; source[i] != 0; ++i) {
        // Keeps the last unit for the terminator. With destUnits 6 and "abc" in dest, room is 3:
        // "de" fits, while "def" is cut to give "abcde" and the error is returned.
        if (i + 1 >= room) {
            dest[destUnits - 1] = 0;
            return STRSAFE_E_INSUFFICIENT_BUFFER;
        }
        dest[used + i] = source[i];
    }
    dest[used + i] = 0;
    return S_OK;
}
