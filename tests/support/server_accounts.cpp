#include "tests/support/server_accounts.h"

#include <cstdlib>
#include <cstring>

#include <mysql++/mysql++.h>

#include "platform/pelmor/mysql_settings.h"
#include "platform/pelmor/mysql_settings_control.h"
#include "platform/pelmor/pelmor.h"

namespace {

constexpr char kUser[] = "mv_restricted";
constexpr char kPassword[] = "mv-restricted";

// A root connection on the test server's socket; false when there is none.
bool ConnectRoot(mysqlpp::Connection& root, std::string& error) {
    const char* socket = std::getenv("PELMOR_DB_SOCKET");
    if (socket != nullptr && root.connect(nullptr, socket, "root", "")) return true;
    error = "no root connection on the test server's socket";
    return false;
}

}  // namespace

RestrictedAccount::RestrictedAccount(const AccountRestriction& restriction) : root_(false) {
    const char* database = std::getenv("PELMOR_DB_NAME");
    if (database == nullptr || !ConnectRoot(root_, error_)) return;
    const std::string grants = std::string(" on `") + database + "`.* ";
    const std::string limit =
        " with max_queries_per_hour " + std::to_string(restriction.queriesPerHour);
    for (const char* host : {"localhost", "127.0.0.1"}) {
        const std::string account = std::string("'") + kUser + "'@'" + host + "'";
        if (!Run("create or replace user " + account + " identified by '" + kPassword + "';") ||
            !Run("grant all" + grants + "to " + account + limit + ";")) {
            return;
        }
        if (restriction.revokedPrivilege != nullptr &&
            !Run(std::string("revoke ") + restriction.revokedPrivilege + grants + "from " +
                 account + ";")) {
            return;
        }
    }
    if (Run("flush user_resources;")) UseAccount();
}

RestrictedAccount::~RestrictedAccount() {
    PelmorResetMySqlSettings();
    if (root_.connected()) {
        Run(std::string("drop user if exists '") + kUser + "'@'localhost', '" + kUser +
            "'@'127.0.0.1';");
    }
}

bool RestrictedAccount::Run(const std::string& sql) {
    if (root_.query(sql).exec()) return true;
    error_ = sql + ": " + root_.error();
    return false;
}

void RestrictedAccount::UseAccount() {
    PELMOR_MYSQL_SETTINGS settings{};
    uint32_t error = 0;
    if (!DBGetMySqlSettings(&settings, &error)) {
        error_ = "cannot read the connection settings";
        return;
    }
    std::strcpy(settings.user, kUser);
    std::strcpy(settings.password, kPassword);
    settings.keepPassword = 0;
    if (!DBSetMySqlSettings(&settings, &error)) error_ = "cannot store the connection settings";
}
