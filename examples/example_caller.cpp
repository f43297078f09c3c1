// A small caller of the library: stores records in a fresh configuration
// directory and prints what it reads back. Server families run when the
// database-access stand-in is configured (PELMOR_DB_NAME).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "local/redirected_clients.h"

namespace {

void ShowRedirectedClients() {
    uint32_t status = 0;
    uint32_t add = 5;
    UpdateRedirectedClientsCount(&add, &status);
    add = 7;
    UpdateRedirectedClientsCount(&add, &status);
    uint32_t count = 0;
    bool ok = GetRedirectedClientsCount(&count, &status);
    std::printf("redirected clients: added 5 and 7, read %u (ok=%d status=%u)\n", count, ok, status);
}

}  // namespace

int main() {
    std::string directory = (std::filesystem::temp_directory_path() / "morvelan-example-XXXXXX").string();
    if (mkdtemp(&directory[0]) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    setenv("DORNHELM_CONFIG_DIR", directory.c_str(), 1);
    std::printf("configuration directory: %s\n", directory.c_str());

    ShowRedirectedClients();

    std::filesystem::remove_all(directory);
    return 0;
}
