// The bounded string functions and critical sections of the Windows stand-in.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/windows/win32_shim.h"

namespace {

TEST(StringCchTest, LengthWithinAndWithoutTerminator) {
    size_t length = 99;
    EXPECT_EQ(StringCchLengthW(u"abc", 4, &length), S_OK);
    EXPECT_EQ(length, 3u);
    // The limit counts the terminator: "abc" needs four units, so with 3 no null is found in range
    // and the call fails.
    EXPECT_EQ(StringCchLengthW(u"abc", 3, &length), STRSAFE_E_INVALID_PARAMETER);
    EXPECT_EQ(StringCchLengthW(nullptr, 3, &length), STRSAFE_E_INVALID_PARAMETER);
}

TEST(StringCchTest, CatFitsExactlyOrTruncatesAndTerminates) {
    char16_t buffer[6] = u"ab";
    EXPECT_EQ(StringCchCatW(buffer, 6, u"cde"), S_OK);
    EXPECT_EQ(std::u16string(buffer), u"abcde");

    // Six units hold "ab", three more characters and the null, so "f" is dropped; the error still
    // leaves a terminated prefix.
    char16_t small[6] = u"ab";
    EXPECT_EQ(StringCchCatW(small, 6, u"cdef"), STRSAFE_E_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::u16string(small), u"abcde");

    // With no null among the three units there is no place to append, which is reported
    // differently from truncation.
    char16_t unterminated[3] = {u'a', u'b', u'c'};
    EXPECT_EQ(StringCchCatW(unterminated, 3, u"d"), STRSAFE_E_INVALID_PARAMETER);
}

TEST(CodePageConversionTest, SizeQueryAndTooSmallBuffer) {
    // A length of -1 includes the terminator: two UTF-8 bytes for U+00E9 plus the null give 3.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u00e9", -1, nullptr, 0, nullptr, nullptr), 3);
    char out[2];
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u00e9", -1, out, 2, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab", -1, nullptr, 0), 3);
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "ab", -1, nullptr, 0), 0);
}

TEST(CriticalSectionTest, IsRecursiveAndExcludesOtherThreads) {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    EnterCriticalSection(&section);
    std::atomic<bool> entered{false};
    std::thread other([&] {
        EnterCriticalSection(&section);
        entered = true;
        LeaveCriticalSection(&section);
    });
    // Ownership was taken twice, so this leave still keeps the other thread out.
    LeaveCriticalSection(&section);
    EXPECT_FALSE(entered);
    LeaveCriticalSection(&section);
    // Joining before the final leave would deadlock; deleting the section must wait until the
    // thread has finished with it.
    other.join();
    EXPECT_TRUE(entered);
    DeleteCriticalSection(&section);
}

}  // namespace
