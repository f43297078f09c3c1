#include "server/transactions.h"

#include <mysql++/exceptions.h>

#include "database/logging.h"
#include "database/server_statements.h"
#include "platform/pelmor/pelmor.h"

namespace {

constexpr char kSourceUnit[] = ".\\morvelan.cpp";

// Runs the ending statement on the handle's connection and closes it.
uint8_t EndTransaction(const char* function, const char* statement,
                       TRANSACTION_HANDLE* phTransaction) {
    MV_LOG(LOG_LEVEL_INFO, function, "Enter.");
    if (phTransaction == nullptr || *phTransaction == nullptr) {
        MV_LOG(LOG_LEVEL_INFO, function, "phTranscation is invalid - NULL. Exit.");
        return false;
    }
    mysqlpp::Connection* connection = TransactionConnection(*phTransaction);
    bool ended = true;
    try {
        RunStatement(*connection, statement);
    } catch (const mysqlpp::Exception& error) {
        MV_LOG(LOG_LEVEL_ERROR, function, "MySQL Exception: %s", error.what());
        ended = false;
    }
    DBCloseMySQLDatabase(&connection);
    // The handle is spent: a second end finds it null.
    *phTransaction = nullptr;
    if (ended) MV_LOG(LOG_LEVEL_INFO, function, "Exit.");
    return ended;
}

}  // namespace

uint8_t MORVELAN_STDCALL BeginTransaction(TRANSACTION_HANDLE* phTransaction) {
    static constexpr char kFunction[] = "BeginTransaction";
    MV_LOG(LOG_LEVEL_INFO, kFunction, "Enter.");
    if (phTransaction == nullptr) {
        MV_LOG(LOG_LEVEL_INFO, kFunction, "hTranscation is NULL. Exit.");
        return false;
    }
    mysqlpp::Connection* connection = nullptr;
    if (!DBOpenMySQLDatabase(&connection) || connection == nullptr) {
        MV_LOG(LOG_LEVEL_ERROR, kFunction, "DBOpenMySQLDatabase failed.");
        return false;
    }
    try {
        RunStatement(*connection, "start transaction;");
    } catch (const mysqlpp::Exception& error) {
        MV_LOG(LOG_LEVEL_ERROR, kFunction, "MySQL Exception: %s", error.what());
        DBCloseMySQLDatabase(&connection);
        return false;
    }
    *phTransaction = connection;
    MV_LOG(LOG_LEVEL_INFO, kFunction, "Exit.");
    return true;
}

uint8_t MORVELAN_STDCALL CommitTransaction(TRANSACTION_HANDLE* phTransaction) {
    return EndTransaction("CommitTransaction", "commit;", phTransaction);
}

uint8_t MORVELAN_STDCALL RollbackTransaction(TRANSACTION_HANDLE* phTransaction) {
    return EndTransaction("RollbackTransaction", "rollback; ", phTransaction);
}
