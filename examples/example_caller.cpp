// A small caller of the library: stores records in a fresh configuration
// directory and prints what it reads back. Server families run when the
// database-access stand-in is configured (PELMOR_DB_NAME); they write, so
// they need a database of their own, such as scripts/example.sh starts.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "local/evntfacc.h"
#include "local/kxservdb.h"
#include "local/redirected_clients.h"
#include "local/vtr_info.h"
#include "local/vtrurls.h"
#include "platform/pelmor/mysql_settings.h"
#include "platform/pelmor/security_key.h"
#include "platform/pelmor/web_console_users.h"
#include "server/admin_settings.h"
#include "server/mysqlset.h"
#include "server/pass_through.h"
#include "server/pm_filters.h"
#include "server/pm_options.h"
#include "server/pm_server_lookup.h"
#include "server/pm_server_registration.h"
#include "server/report_queue.h"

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

void ShowTypedSettingsStore() {
    SETTINGS_DB_HANDLE store = nullptr;
    if (!OpenDatabase(&store)) {
        std::printf("typed settings store: open failed\n");
        return;
    }
    const int32_t number = 42;
    const char text[] = "console's name";
    const unsigned char bytes[] = {0x00, 0x01, 0x27, 0xFF};
    SetDataByType(store, 1, 1, 1, sizeof number, &number);
    SetDataByType(store, 2, 2, 2, sizeof text, text);
    KXSetDataByType(store, 3, 3, sizeof bytes, bytes);

    int32_t readNumber = 0;
    char readText[32] = {};
    unsigned char readBytes[4] = {};
    bool ok = GetDataByType(store, 1, 1, 1, sizeof readNumber, &readNumber) &&
              GetDataByType(store, 2, 2, 2, sizeof readText, readText) &&
              KXGetDataByType(store, 3, 3, sizeof readBytes, readBytes);
    std::printf("typed settings store: %d, \"%s\", %02x %02x %02x %02x (ok=%d)\n", readNumber,
                readText, readBytes[0], readBytes[1], readBytes[2], readBytes[3], ok);
    CloseDatabase(store);
}

// The key itself is never printed.
void ShowSecurityKey() {
    PELMOR_VTR_SECURITY_KEY key{};
    key.length = 16;
    for (uint32_t i = 0; i < key.length; ++i) key.key[i] = static_cast<uint8_t>(i * 37);
    uint32_t error = 0;
    bool stored = SetVTRSecurityKey(1, reinterpret_cast<uintptr_t>(&key), &error);
    PELMOR_VTR_SECURITY_KEY* read = nullptr;
    bool ok = GetVTRSecurityKey(1, reinterpret_cast<uintptr_t>(&read), &error);
    std::printf("security key 1: stored=%d, read back %u bytes (ok=%d error=%u)\n", stored,
                read != nullptr ? read->length : 0u, ok, error);
    FreeVtrSecurityKey(reinterpret_cast<uintptr_t>(read));
}

void ShowWebConsoleUsers() {
    PELMOR_WEBCON_USER user{};
    std::strcpy(user.userName, "operator");
    std::strcpy(user.fullName, "Console Operator");
    uint32_t error = 0;
    bool exported = ExportWebConUser(&user, 1, &error);
    PELMOR_WEBCON_USER received[4]{};
    PELMOR_WEBCON_IMPORT import{4, 0, received};
    bool imported = ImportWebConUser(&import, &error);
    std::printf("web-console users: exported=%d, imported %u, first \"%s\" (ok=%d error=%u)\n",
                exported, import.count, received[0].userName, imported, error);
}

// The stand-in never hands the password back, only whether one is held.
void ShowConnectionSettings() {
    PELMOR_MYSQL_SETTINGS settings{};
    uint32_t status = 0;
    bool ok = GetMySqlSettings(&settings, &status);
    std::printf("connection settings: database \"%s\", password held=%u (ok=%d status=%u)\n",
                settings.database, settings.keepPassword, ok, status);
}

void ShowVtrUrls() {
    bool stored = SetVTRUrl(3, "https://updates.example/it's");
    char url[260] = {};
    bool read = GetVTRUrl(3, url, sizeof url);
    std::printf("URL 3: stored=%d read=%d \"%s\"\n", stored, read, url);
}

void ShowEvtNotifAccounting() {
    const char16_t machine[] = u"console-7";
    EVT_NOTIF_ACCOUNT_INFO record{};
    std::memcpy(record.MachineName, machine, sizeof machine);
    record.EventID = 5;
    std::strcpy(record.VirusName, "Sample.Virus");
    std::strcpy(record.Guid, "{5B0F}");
    record.LastEmailTime = 1767225600;
    record.LastSmsTime = 1767229200;
    uint32_t status = 0;
    bool stored = SetTQAdminSetting(kEvtNotifAccountSettingType, 0, &record, 0, &status);
    std::printf("accounting: stored event 5 for console-7 (ok=%d status=%u)\n", stored, status);

    EVT_NOTIF_ACCOUNT_FILTER filter{};
    std::memcpy(filter.wszMachineName, u"CONSOLE-7", sizeof machine);
    filter.wEventID = 5;
    std::strcpy(filter.szVirusName, "sample.virus");
    void* found = nullptr;
    bool read = GetTQAdminSetting(kEvtNotifAccountSettingType, reinterpret_cast<uintptr_t>(&filter),
                                  0, &found, &status);
    if (!read) {
        std::printf("accounting: read failed (status=%u)\n", status);
        return;
    }
    const auto* info = static_cast<const EVT_NOTIF_ACCOUNT_INFO*>(found);
    std::printf(
        "accounting: read by CONSOLE-7/sample.virus: guid %s, e-mail %lld, SMS %lld, "
        "virus %s (ok=%d status=%u)\n",
        info->Guid, static_cast<long long>(info->LastEmailTime),
        static_cast<long long>(info->LastSmsTime), info->VirusName, read, status);
    FreeTQAdminSetting(kEvtNotifAccountSettingType, 0, found, &status);
}

void ShowBuildInformation() {
    VTR_BUILD_INFO info;
    info.BuildNumber = "10.2.1";
    for (int i = 0; i < kProductGuidBytes; ++i) info.ProductGUID[i] = static_cast<uint8_t>(i);
    uint32_t status = 0;
    SetVtrBuildInfo(&info, &status);

    std::string number;
    bool ok = GetVTRBuildNumber(&number, &status);
    VTR_BUILD_INFO read;
    ok = GetVtrBuildInfo(&read, &status) && ok;
    bool same = std::memcmp(read.ProductGUID, info.ProductGUID, kProductGuidBytes) == 0;
    std::printf("build information: number \"%s\", product GUID %s (ok=%d status=%u)\n",
                number.c_str(), same ? "read back whole" : "differs", ok, status);
}

template <typename Item>
size_t SelectedCount(const std::vector<Item>& items) {
    size_t selected = 0;
    for (const Item& item : items) selected += item.EnableForSync;
    return selected;
}

void PrintFilters(const char* done, const PM_PRODUCT_FILTER_LIST& products,
                  const PM_CATEGORY_FILTER_LIST& categories,
                  const PM_LANGUAGE_FILTER_LIST& languages, bool ok, uint32_t status) {
    std::printf("patch filters: %s products %zu (%zu selected), categories %zu (%zu selected), "
                "languages %zu (%zu selected) (ok=%d status=%u)\n",
                done, products.items.size(), SelectedCount(products.items),
                categories.items.size(), SelectedCount(categories.items),
                languages.items.size(), SelectedCount(languages.items), ok, status);
}

// Mode "new" also enters the items into the master lists, so the read gives
// every stored item with its selection flag.
void ShowPatchFilters() {
    const std::string server = "example-server";
    const std::string mode = "new";
    PM_PRODUCT_FILTER_LIST products{};
    products.items = {{"{EXAMPLE-PRODUCT-1}", "Example product", "", "", 1},
                      {"{EXAMPLE-PRODUCT-2}", "Another product", "", "", 0}};
    PM_CATEGORY_FILTER_LIST categories{};
    categories.items = {{"{EXAMPLE-CATEGORY-1}", "Security updates", 1}};
    PM_LANGUAGE_FILTER_LIST languages{};
    languages.items = {{1033, "English", 1}};
    uint32_t status = 0;
    bool ok = UpdatePatchMgmtFilters(&server, &products, &categories, &languages, &mode, &status);
    PrintFilters("stored", products, categories, languages, ok, status);

    PM_PRODUCT_FILTER_LIST readProducts{};
    PM_CATEGORY_FILTER_LIST readCategories{};
    PM_LANGUAGE_FILTER_LIST readLanguages{};
    ok = GetPatchMgmtFilters(server, &readProducts, &readCategories, &readLanguages, &status);
    PrintFilters("read", readProducts, readCategories, readLanguages, ok, status);
}

// The option's one row is the set-up's, as the management server makes it.
void ShowPatchScanNowMode() {
    const PM_SCAN_NOW_SETTINGS stored{2};
    uint32_t status = 0;
    bool ok = SetPatchScanNowSettings(&stored, &status);
    std::printf("patch scan-now mode: set %u (ok=%d status=%u)\n", stored.scan_mode, ok, status);
    PM_SCAN_NOW_SETTINGS read{};
    ok = GetPatchScanNowSettings(&read, &status);
    std::printf("patch scan-now mode: read %u (ok=%d status=%u)\n", read.scan_mode, ok, status);
}

// Queues one task of an example client, takes it back and removes it.
void ShowReportQueue() {
    static constexpr char kClient[] = "{EXAMPLE-CALLER-0000-000000000001}";
    RPT_PROC_TASK task{};
    std::memcpy(task.client_guid, kClient, sizeof kClient);
    task.emergency_id = 7;
    for (uint32_t i = 0; i < kReportDataSize; ++i) task.rpt_data[i] = static_cast<uint8_t>(i);
    uint32_t status = 0;
    bool ok = AddTaskToReportQueue(&task, &status);
    std::printf("report queue: queued a task (ok=%d status=%u)\n", ok, status);
    RPT_PROC_TASK got{};
    ok = GetNextRptProcTaskForClient(kClient, &got, &status);
    const bool same = std::memcmp(got.rpt_data, task.rpt_data, kReportDataSize) == 0;
    std::printf("report queue: took back task %d, retry count %d, report data %s (ok=%d status=%u)\n",
                got.task_id, got.retry_count, same ? "whole" : "differs", ok, status);
    if (!ok) return;
    uint32_t id = static_cast<uint32_t>(got.task_id);
    ok = RemoveRptProcTask(&id, &status);
    std::printf("report queue: removed task %u (ok=%d status=%u)\n", id, ok, status);
}

// Registers a server, reads it back and removes it again. The proxy
// password is never printed.
void ShowPatchManagementServer() {
    const std::string guid = "example-" + std::to_string(std::time(nullptr));
    ADMN_PMS_SETTINGS_WITH_SCHEDULE server;
    server.settings.identity.pm_server_guid = guid;
    server.settings.identity.pm_server_name = "Example server " + guid;
    server.settings.identity.pm_server = "pms.example.test";
    server.settings.port = 8443;
    server.settings.proxy.proxy_username = "proxy-user";
    server.settings.proxy.proxy_password = "example proxy password";
    uint32_t status = 0;
    bool added = AddAdmnPMServer(&server, &status);
    std::printf("patch-management server %s: added=%d (status=%u)\n", guid.c_str(), added, status);
    ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS read;
    bool ok = GetPMServerInfo(guid, &read, &status, nullptr);
    std::printf("  read back name \"%s\" port %u, proxy password %s (ok=%d status=%u)\n",
                read.identity.pm_server_name.c_str(), static_cast<unsigned>(read.port),
                read.proxy.proxy_password == server.settings.proxy.proxy_password ? "matches"
                                                                                 : "differs",
                ok, status);
    uint8_t inUse = 0;
    bool removed = RemovePMServer(&guid, &inUse, &status);
    std::printf("  removed=%d (status=%u)\n", removed, status);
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
    ShowTypedSettingsStore();
    ShowSecurityKey();
    ShowWebConsoleUsers();
    ShowConnectionSettings();
    ShowVtrUrls();
    ShowEvtNotifAccounting();
    ShowBuildInformation();
    if (std::getenv("PELMOR_DB_NAME") != nullptr) {
        ShowPatchFilters();
        ShowPatchScanNowMode();
        ShowReportQueue();
        ShowPatchManagementServer();
    }

    std::filesystem::remove_all(directory);
    return 0;
}
