// Records of patch-management servers: one pm_server_info row with its
// proxy part, one pm_schd_patch_sync_info row, and the list of all servers.
// They cross the exported interface packed, members named for their columns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#pragma pack(push, 1)

struct ADMN_PMS_IDENTITY {
    std::string pm_server;
    std::string pm_server_guid;
    std::string pm_server_name;
    uint8_t status = 0;  // 4: alert state
    int64_t status_update_time = 0;
    std::string pm_server_local_ip;
};

struct ADMN_PMS_PROXY_SETTINGS {
    uint8_t proxy_status = 0;
    std::string proxy_server;
    uint32_t proxy_port = 0;
    uint8_t proxy_authentication = 0;
    std::string proxy_username;
    std::string proxy_password;  // in clear; the server stores it encrypted
};

struct ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS {
    ADMN_PMS_IDENTITY identity;
    uint16_t port = 0;
    uint8_t ssl_enable = 0;
    uint8_t parent_server_type = 0;  // 0 and 1: no parent to follow
    std::string parent_server;
    uint8_t download_patch = 0;
    int32_t patch_severity = 0;
    std::string filter_anchor;
    ADMN_PMS_PROXY_SETTINGS proxy;
    int32_t last_sync_status = 0;  // read only
};

struct ADMN_PMS_SCHEDULE_SETTINGS {
    uint8_t enable_schedule = 0;  // 1: a schedule of the server's own
    std::string pm_server_guid;
    int32_t frequency = 0;
    uint8_t week_day = 0;
    uint8_t month_day = 0;
    uint16_t start_hr = 0;
    uint16_t start_min = 0;
};

struct ADMN_PMS_SETTINGS_WITH_SCHEDULE {
    ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS settings;
    ADMN_PMS_SCHEDULE_SETTINGS schedule;
};

struct ADMN_PMS_SETTINGS_LIST {
    std::vector<ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS> items;
};

#pragma pack(pop)

using P_ADMN_PMS_SETTINGS_LIST = ADMN_PMS_SETTINGS_LIST*;

namespace pm_record_size {
constexpr size_t kText = sizeof(std::string);
}  // namespace pm_record_size

static_assert(sizeof(ADMN_PMS_IDENTITY) == 4 * pm_record_size::kText + 1 + 8,
              "ADMN_PMS_IDENTITY is packed");
static_assert(sizeof(ADMN_PMS_PROXY_SETTINGS) == 3 * pm_record_size::kText + 1 + 4 + 1,
              "ADMN_PMS_PROXY_SETTINGS is packed");
static_assert(sizeof(ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS) ==
                  sizeof(ADMN_PMS_IDENTITY) + 2 + 1 + 1 + pm_record_size::kText + 1 + 4 +
                      pm_record_size::kText + sizeof(ADMN_PMS_PROXY_SETTINGS) + 4,
              "ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS is packed");
static_assert(sizeof(ADMN_PMS_SCHEDULE_SETTINGS) == pm_record_size::kText + 1 + 4 + 1 + 1 + 2 + 2,
              "ADMN_PMS_SCHEDULE_SETTINGS is packed");
static_assert(sizeof(ADMN_PMS_SETTINGS_WITH_SCHEDULE) ==
                  sizeof(ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS) + sizeof(ADMN_PMS_SCHEDULE_SETTINGS),
              "ADMN_PMS_SETTINGS_WITH_SCHEDULE is packed");
static_assert(sizeof(ADMN_PMS_SETTINGS_LIST) ==
                  sizeof(std::vector<ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS>),
              "ADMN_PMS_SETTINGS_LIST is packed");
