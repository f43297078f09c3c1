// A second server session that holds locks while a test calls the
// library: it runs its statements at once and keeps its transaction and
// table locks until Release, which ends the session.
#pragma once

#include <string>
#include <vector>

#include <mysql++/mysql++.h>

#include "platform/pelmor/pelmor.h"

class OtherSession {
public:
    explicit OtherSession(const std::vector<std::string>& statements) {
        if (!DBOpenMySQLDatabase(&connection_)) return;
        for (const std::string& statement : statements) Run(statement);
    }
    OtherSession(const OtherSession&) = delete;
    OtherSession& operator=(const OtherSession&) = delete;
    ~OtherSession() { Release(); }

    bool Holding() const { return connection_ != nullptr; }
    void Run(const std::string& statement) {
        mysqlpp::Query query = connection_->query(statement);
        query.store();
        while (query.more_results()) query.store_next();
    }
    // Commits what the session wrote and ends it, which releases its locks.
    void Release() {
        if (connection_ == nullptr) return;
        try {
            Run("commit;");
        } catch (const mysqlpp::Exception&) {
            // Closing the session ends the transaction as well.
        }
        DBCloseMySQLDatabase(&connection_);
    }

private:
    mysqlpp::Connection* connection_ = nullptr;
};
