// Fixture of the patch-management server tests: empty server tables with a
// known "default" schedule, a distinctive proxy-password key, and the
// database-access stand-in's policies and server list emptied.
#pragma once

#include <string>

#include <mysql++/connection.h>

#include "platform/pelmor/pelmor_control.h"
#include "platform/pelmor/pm_policies_control.h"
#include "platform/pelmor/pms_proxy_key_control.h"
#include "server/pm_server_records.h"
#include "tests/support/server_fixture.h"

class PmServerTest : public ServerTest {
protected:
    static constexpr const char* kKey = "k3y-Qv7#Zr";
    static constexpr const char* kPassword = "pw-Xj4!Wm9";

    void SetUp() override {
        ServerTest::SetUp();
        if (IsSkipped() || HasFailure()) return;
        Truncate({"pm_server_info", "pm_schd_patch_sync_info", "pm_sync_products",
                  "pm_sync_categories", "pm_sync_languages", "pm_removed_server_log"});
        Exec("insert into pm_schd_patch_sync_info values ('default', 0, 1, 3, 15, 2, 30, "
             "1700000000);");
        PelmorResetPolicies();
        PelmorSetProxyPasswordKey(kKey);
    }
    void TearDown() override {
        RestoreTable();
        PelmorResetProxyPasswordKey();
        PelmorResetPolicies();
        ServerTest::TearDown();
    }

    // A server whose every member holds a value of its own.
    static ADMN_PMS_SETTINGS_WITH_SCHEDULE Server(const std::string& guid,
                                                  const std::string& name) {
        ADMN_PMS_SETTINGS_WITH_SCHEDULE server;
        ADMN_PATCH_MANAGEMENT_SERVER_SETTINGS& s = server.settings;
        s.identity.pm_server = name + ".example.test";
        s.identity.pm_server_guid = guid;
        s.identity.pm_server_name = name;
        s.identity.status = 3;
        s.identity.status_update_time = 5000000000LL;
        s.identity.pm_server_local_ip = "10.1.2.3";
        s.port = 8443;
        s.ssl_enable = 1;
        s.parent_server_type = 1;
        s.parent_server = "parent-of-" + guid;
        s.download_patch = 1;
        s.patch_severity = 7;
        s.filter_anchor = "anchor-" + guid;
        s.proxy.proxy_status = 1;
        s.proxy.proxy_server = "proxy.example.test";
        s.proxy.proxy_port = 3128;
        s.proxy.proxy_authentication = 1;
        s.proxy.proxy_username = "proxy-user";
        s.proxy.proxy_password = kPassword;
        server.schedule.enable_schedule = 1;
        server.schedule.pm_server_guid = "ignored-" + guid;
        server.schedule.frequency = 1;
        server.schedule.week_day = 5;
        server.schedule.month_day = 28;
        server.schedule.start_hr = 23;
        server.schedule.start_min = 45;
        return server;
    }

    // A pm_server_info row with a parent, written directly.
    void InsertHierarchyRow(const std::string& guid, const std::string& parentType,
                            const std::string& parent) {
        Exec("insert into pm_server_info (pm_server_guid, parent_server_type, parent_server) "
             "values ('" + guid + "', " + parentType + ", '" + parent + "');");
    }

    std::string Cell(const std::string& sql) {
        auto rows = Rows(sql);
        return rows.empty() || rows[0].empty() ? "<no row>" : rows[0][0];
    }
    // The rows of guid in table.
    std::string Count(const std::string& table, const std::string& guid) {
        return Cell("select count(*) from " + table + " where pm_server_guid = '" + guid + "';");
    }

    // Renames a table away until RestoreTable (or the end of the test), so
    // that statements on it fail on the server.
    void HideTable(const std::string& table) {
        Exec("rename table " + table + " to mv_hidden_table;");
        hidden_ = table;
    }
    void RestoreTable() {
        if (hidden_.empty()) return;
        Exec("rename table mv_hidden_table to " + hidden_ + ";");
        hidden_.clear();
    }

    // True when no log record holds the key or the clear password, or even
    // the start of either.
    bool NoSecretLogged() {
        const std::string fragments[] = {std::string(kKey).substr(0, 5),
                                         std::string(kPassword).substr(0, 5)};
        for (const auto& record : logs.Records()) {
            for (const auto& fragment : fragments) {
                if (record.text.find(fragment) != std::string::npos) return false;
            }
        }
        return true;
    }

private:
    std::string hidden_;
};
