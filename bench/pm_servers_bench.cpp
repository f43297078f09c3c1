// Patch-management servers read back through the library against the same
// select sent through the bare MariaDB client, with a connection opened and
// closed per call as the library does: one server by GUID, and every server
// of a table of 1 or 100. Needs the test server's PELMOR_DB_* settings.
#include <cstring>
#include <string>

#include "bench/bare_mysql.h"
#include "bench/ratio_reporter.h"
#include "platform/pelmor/pms_proxy_key_control.h"
#include "server/pm_server_lookup.h"

namespace {

constexpr char kKey[] = "bench-proxy-key";
constexpr char kSelectOne[] =
    "select *, if(length(proxy_password) = 0, '', AES_DECRYPT(proxy_password, 'bench-proxy-key')) "
    "as proxy_password_decrpyted from pm_server_info where pm_server_guid = 'bench-0'";
constexpr char kSelectAll[] =
    "select *, if(length(proxy_password) = 0, '', AES_DECRYPT(proxy_password, 'bench-proxy-key')) "
    "as proxy_password_decrpyted from pm_server_info where pm_server_guid != 'default'";

// Fills pm_server_info with servers bench-0 .. bench-(count - 1).
bool PrepareServers(benchmark::State& state, int count) {
    MYSQL* mysql = ConnectWithSchema(state);
    if (mysql == nullptr) return false;
    RunBare(mysql, "TRUNCATE TABLE pm_server_info;");
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        RunBare(mysql, ("insert into pm_server_info values ('bench-" + n + "', 'host-" + n +
                        ".example.test', 'Server " + n + "', 8443, 1, 2, 'parent', 1, 7, "
                        "'anchor', 3, 1700000000, 1, 'proxy.example.test', 3128, 1, 'user', "
                        "AES_ENCRYPT('password', '" + kKey + "'), '10.0.0.1', 0);")
                           .c_str());
    }
    mysql_close(mysql);
    PelmorSetProxyPasswordKey(kKey);
    return true;
}

const char* Field(MYSQL_ROW row, unsigned index) { return row[index] != nullptr ? row[index] : ""; }

// The copy that the library makes of one row, in column order.
void CopyBare(MYSQL_ROW row, ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS& s) {
    s.identity.pm_server_guid = Field(row, 0);
    s.identity.pm_server = Field(row, 1);
    s.identity.pm_server_name = Field(row, 2);
    s.port = static_cast<uint16_t>(std::atoi(Field(row, 3)));
    s.ssl_enable = static_cast<uint8_t>(std::atoi(Field(row, 4)));
    s.parent_server_type = static_cast<uint8_t>(std::atoi(Field(row, 5)));
    s.parent_server = Field(row, 6);
    s.download_patch = static_cast<uint8_t>(std::atoi(Field(row, 7)));
    s.patch_severity = std::atoi(Field(row, 8));
    s.filter_anchor = Field(row, 9);
    s.identity.status = static_cast<uint8_t>(std::atoi(Field(row, 10)));
    s.identity.status_update_time = std::strtoll(Field(row, 11), nullptr, 10);
    s.proxy.proxy_status = static_cast<uint8_t>(std::atoi(Field(row, 12)));
    s.proxy.proxy_server = Field(row, 13);
    s.proxy.proxy_port = static_cast<uint32_t>(std::strtoll(Field(row, 14), nullptr, 10));
    s.proxy.proxy_authentication = static_cast<uint8_t>(std::atoi(Field(row, 15)));
    s.proxy.proxy_username = Field(row, 16);
    s.proxy.proxy_password = Field(row, 20);
    s.last_sync_status = std::atoi(Field(row, 19));
    s.identity.pm_server_local_ip = Field(row, 18);
}

// Connects, selects and copies every row, closes: the bare form of a lookup.
size_t SelectBare(const char* sql, ADMN_PMS_SETTINGS_LIST& list) {
    MYSQL* mysql = ConnectBare();
    mysql_query(mysql, sql);
    MYSQL_RES* result = mysql_store_result(mysql);
    ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS working;
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        CopyBare(row, working);
        list.items.push_back(working);
    }
    mysql_free_result(result);
    mysql_close(mysql);
    return list.items.size();
}

void BM_GetPMServerInfo(benchmark::State& state) {
    if (!PrepareServers(state, 1)) return;
    ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS settings;
    uint32_t status = 0;
    for (auto _ : state) GetPMServerInfo("bench-0", &settings, &status, nullptr);
    if (status != 0) state.SkipWithError("GetPMServerInfo failed");
}

void BM_GetPMServerInfo_BareOpenPerCall(benchmark::State& state) {
    if (!PrepareServers(state, 1)) return;
    for (auto _ : state) {
        ADMN_PMS_SETTINGS_LIST list;
        benchmark::DoNotOptimize(SelectBare(kSelectOne, list));
    }
}

void BM_GetAllPMServerSettings(benchmark::State& state) {
    if (!PrepareServers(state, static_cast<int>(state.range(0)))) return;
    uint32_t status = 0;
    for (auto _ : state) {
        P_ADMN_PMS_SETTINGS_LIST list = nullptr;
        GetAllPMServerSettings(&list, &status);
        FreeAllPMServerSettings(list);
    }
    if (status != 0) state.SkipWithError("GetAllPMServerSettings failed");
}

void BM_GetAllPMServerSettings_BareOpenPerCall(benchmark::State& state) {
    if (!PrepareServers(state, static_cast<int>(state.range(0)))) return;
    for (auto _ : state) {
        ADMN_PMS_SETTINGS_LIST list;
        benchmark::DoNotOptimize(SelectBare(kSelectAll, list));
    }
}

BENCHMARK(BM_GetPMServerInfo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetPMServerInfo_BareOpenPerCall)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetAllPMServerSettings)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetAllPMServerSettings_BareOpenPerCall)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond);

// With many rows the library's share grows: MySQL++ makes an object of every
// field of the stored result, where the bare client reads its rows in place.
int RegisterPairs() {
    RegisterBenchmarkPair({"BM_GetPMServerInfo", "BM_GetPMServerInfo_BareOpenPerCall", 1.10, false});
    RegisterBenchmarkPair({"BM_GetAllPMServerSettings/1",
                           "BM_GetAllPMServerSettings_BareOpenPerCall/1", 1.10, false});
    RegisterBenchmarkPair({"BM_GetAllPMServerSettings/100",
                           "BM_GetAllPMServerSettings_BareOpenPerCall/100", 1.50, false});
    return 0;
}

[[maybe_unused]] const int registered = RegisterPairs();

}  // namespace
