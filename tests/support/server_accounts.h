// Changes to the test server that need its root account (on its socket):
// an account with a restriction, and the language of the server's messages.
// Each lasts while its object lives.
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

// The server writes the messages of sessions opened meanwhile (among them
// the info line of an UPDATE) in the language named, such as "de_DE".
class ServerMessagesIn {
public:
    explicit ServerMessagesIn(const char* language);
    ServerMessagesIn(const ServerMessagesIn&) = delete;
    ServerMessagesIn& operator=(const ServerMessagesIn&) = delete;
    ~ServerMessagesIn();
    // Empty once the language is in use.
    const std::string& Error() const { return error_; }

private:
    mysqlpp::Connection root_;
    std::string previous_;
    std::string error_;
};
