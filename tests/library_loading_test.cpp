// The shared library loads, answers its entry point and unloads cleanly,
// more than once in one process.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>

namespace {

using EntryPoint = int32_t (*)(void*, uint32_t, void*);
using CounterRead = uint8_t (*)(uint32_t*, uint32_t*);

TEST(LibraryLoadingTest, LoadsReportsSuccessForEveryReasonAndUnloads) {
    for (int round = 0; round < 2; ++round) {
        // RTLD_NOW resolves undefined functions at load, so a missing one fails here and not at a
        // later call.
        void* library = dlopen(MORVELAN_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        auto entry = reinterpret_cast<EntryPoint>(dlsym(library, "DllMain"));
        ASSERT_NE(entry, nullptr);
        // These are the four reasons a Windows loader passes to DllMain: process detach and
        // attach, thread attach and detach.
        for (uint32_t reason : {0u, 1u, 2u, 3u}) EXPECT_EQ(entry(nullptr, reason, nullptr), 1);
        auto read = reinterpret_cast<CounterRead>(dlsym(library, "GetRedirectedClientsCount"));
        ASSERT_NE(read, nullptr);
        uint32_t status = 0;
        // A null count pointer is refused with status 3, so the call needs no database.
        EXPECT_FALSE(read(nullptr, &status));
        EXPECT_EQ(status, 3u);
        EXPECT_EQ(dlsym(library, "OpenLocalDatabase"), nullptr) << "internals stay hidden";
        EXPECT_EQ(dlclose(library), 0);
    }
}

}  // namespace
