// The local file under faults: truncated, read-only, disk full. Each call
// fails with its status, and what was stored before stays readable.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>

#include "local/redirected_clients.h"
#include "local/vtrurls.h"
#include "tests/support/local_fixture.h"
#include "tests/support/processes.h"

namespace {

// Each test stores a baseline, causes one fault and, where the file survives it, checks that the
// baseline is still there.
class LocalFaultsTest : public LocalStoreTest {
protected:
    void StoreBaseline() {
        uint32_t add = 41;
        uint32_t status = 0;
        // An assertion in a helper returns from the helper alone, but still marks the test as
        // failed.
        ASSERT_TRUE(UpdateRedirectedClientsCount(&add, &status));
        ASSERT_TRUE(SetVTRUrl(7, "https://example.invalid/kept"));
    }
    void ExpectBaselineKept() {
        uint32_t count = 0;
        uint32_t status = 0;
        EXPECT_TRUE(GetRedirectedClientsCount(&count, &status));
        EXPECT_EQ(count, 41u);
        char url[64] = "";
        EXPECT_TRUE(GetVTRUrl(7, url, sizeof url));
        EXPECT_STREQ(url, "https://example.invalid/kept");
    }
};

// Runs body in a child process that cannot write the configuration
// directory: as root the child becomes an unprivileged user, which the
// permission bits then stop.
bool RunWithoutWriteAccess(const std::string& directory, const std::function<bool()>& body) {
    // Other users may still enter the directory and read the file, but cannot create the journal
    // that SQLite needs beside it for a write.
    std::filesystem::permissions(directory, std::filesystem::perms::owner_all |
                                                std::filesystem::perms::group_read |
                                                std::filesystem::perms::group_exec |
                                                std::filesystem::perms::others_read |
                                                std::filesystem::perms::others_exec);
    std::filesystem::permissions(directory + "/morvelan.db",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                     std::filesystem::perms::others_read);
    // A child process is used because giving up root cannot be undone, and the parent still has to
    // restore the permissions.
    int failures = RunInProcesses(1, [&](int) {
        // The group goes first: after setuid the process no longer has the right to change it.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return false;
        return body();
    });
    // Makes the file writable again for its owner, whether or not the body succeeded.
    std::filesystem::permissions(directory + "/morvelan.db", std::filesystem::perms::owner_read |
                                                                 std::filesystem::perms::owner_write);
    return failures == 0;
}

TEST_F(LocalFaultsTest, ReadOnlyFileRefusesWritesAndStillReads) {
    StoreBaseline();
    EXPECT_TRUE(RunWithoutWriteAccess(ConfigDir(), [] {
        uint32_t add = 1;
        uint32_t status = 0;
        // The counter call reports status 11 for the refused write.
        bool refused = !UpdateRedirectedClientsCount(&add, &status) && status == 11;
        refused = refused && !SetVTRUrl(7, "lost");
        uint32_t count = 0;
        bool read = GetRedirectedClientsCount(&count, &status) && status == 0 && count == 41;
        return refused && read;
    }));
    ExpectBaselineKept();
}

TEST_F(LocalFaultsTest, FullDiskFailsTheWriteAndKeepsTheOldData) {
    StoreBaseline();
    // The baseline is already on disk, so this size leaves no room for growth.
    const auto size = std::filesystem::file_size(DatabasePath());
    std::string big(64 * 1024, 'b');
    // The hard limit is lowered too, and an unprivileged process cannot raise it again, so this
    // stays in a child.
    int failures = RunInProcesses(1, [&](int) {
        // By default this signal ends the process when a write passes the limit. Ignored, it lets
        // the write fail with an error that SQLite can report.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{static_cast<rlim_t>(size), static_cast<rlim_t>(size)};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
        // A new page is needed for this row, and the file may not grow.
        return !SetVTRUrl(8, big.c_str()) &&
               (logs.AnyTextContains("SQLITE_FULL[13]") || logs.AnyTextContains("SQLITE_IOERR[10]"));
    });
    EXPECT_EQ(failures, 0);
    ExpectBaselineKept();
    char url[16];
    // The failed write left no row behind.
    EXPECT_FALSE(GetVTRUrl(8, url, sizeof url));
}

TEST_F(LocalFaultsTest, TruncatedFileGivesFailuresNotCrashes) {
    StoreBaseline();
    // Fifty texts of 2000 characters make about 100,000 bytes, so they spread over many pages and
    // cutting the file to a third loses some of them.
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(SetVTRUrl(100 + i, std::string(2000, static_cast<char>('a' + i % 26)).c_str()));
    }
    std::filesystem::resize_file(DatabasePath(), std::filesystem::file_size(DatabasePath()) / 3);
    char url[4096];
    int failures = 0;
    // Rows on surviving pages may still be readable, so the test asks for at least one failure,
    // not fifty.
    for (int i = 0; i < 50; ++i) failures += GetVTRUrl(100 + i, url, sizeof url) ? 0 : 1;
    EXPECT_GT(failures, 0);
    EXPECT_TRUE(logs.AnyTextContains("SQLITE_CORRUPT[11]"));
}

}  // namespace
