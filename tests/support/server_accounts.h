// An account of the test server with a restriction, made with the server's
// root account (on its socket); it lasts while its object lives.
#pragma once

#include <mysql++/connection.h>

#include <string>

// What a test account lacks: a privilege on the test database, or any
// query beyond a number per hour (0: no limit).
struct AccountRestriction {
    const char* revokedPrivilege;
    int queriesPerHour;
};

// An account of the test database with a restriction; the database-access
// stand-in connects with it while the object lives.
class RestrictedAccount {
public:
    explicit RestrictedAccount(const AccountRestriction& restriction);
    RestrictedAccount(const RestrictedAccount&) = delete;
    RestrictedAccount& operator=(const RestrictedAccount&) = delete;
    ~RestrictedAccount();
    // Empty once the account is in use.
    const std::string& Error() const { return error_; }

private:
    bool Run(const std::string& sql);
    void UseAccount();

    mysqlpp::Connection root_;
    std::string error_;
};
