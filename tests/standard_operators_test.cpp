// This binary keeps the standard operator new and delete (only the
// allocation-failure binary replaces them), so the address sanitizer still
// pairs each allocation with its release.
#include <gtest/gtest.h>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

void ReleaseArrayWithScalarDelete() {
    int* volatile array = new int[4];  // volatile: the compiler does not see the pair
    delete array;
}

TEST(StandardOperatorsDeathTest, AnArrayReleasedWithScalarDeleteIsReported) {
    if (!kAddressSanitizer) GTEST_SKIP() << "built without the address sanitizer";
    EXPECT_DEATH(ReleaseArrayWithScalarDelete(),
                 "alloc-dealloc-mismatch \\(operator new \\[\\] vs operator delete\\)");
}

}  // namespace
