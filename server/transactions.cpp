#include "server/transactions.h"

#include <mysql++/connection.h>
#include <mysql++/exceptions.h>

#include "database/export_boundary.h"
#include "database/logging.h"
#include "database/server_statements.h"
#include "platform/mysqlpp/native_connection.h"
#include "server/server_connection.h"

namespace {

constexpr char kSourceUnit[] = ".\\morvelan.cpp";
constexpr char kStatusProbe[] = "do 0;";

// Runs the ending statement on the handle's connection and closes it. A
// commit of a transaction that the server has ended fails.
uint8_t EndTransaction(const char* function, const char* statement,
                       TRANSACTION_HANDLE* phTransaction, bool commits) {
    MV_LOG(LOG_LEVEL_INFO, function, "Enter.");
    if (phTransaction == nullptr || *phTransaction == nullptr) {
        MV_LOG(LOG_LEVEL_INFO, function, "phTranscation is invalid - NULL. Exit.");
        return false;
    }
    // The handle is spent, whatever happens: a second end finds it null.
    PelmorConnection connection(TransactionConnection(*phTransaction));
    *phTransaction = nullptr;
    if (commits && !TransactionStillOpen(*connection)) {
        MV_LOG(LOG_LEVEL_ERROR, function, "%s", kTransactionEnded);
        return false;
    }
    try {
        RunStatement(*connection, statement);
    } catch (const mysqlpp::Exception& error) {
        MV_LOG(LOG_LEVEL_ERROR, function, "MySQL Exception: %s", error.what());
        return false;
    }
    connection.Close();
    MV_LOG(LOG_LEVEL_INFO, function, "Exit.");
    return true;
}

}  // namespace

bool TransactionStillOpen(mysqlpp::Connection& connection) {
    return (NativeConnection(*connection.driver()).server_status & SERVER_STATUS_IN_TRANS) != 0;
}

bool TransactionEnded(TRANSACTION_HANDLE handle) {
    return handle != nullptr && !TransactionStillOpen(*TransactionConnection(handle));
}

void RefreshTransactionStatus(mysqlpp::Connection& connection) {
    try {
        RunStatement(connection, kStatusProbe);
    } catch (const mysqlpp::Exception&) {
        // A session that cannot answer fails the next call on the handle too.
    }
}

uint8_t MORVELAN_STDCALL BeginTransaction(TRANSACTION_HANDLE* phTransaction) try {
    static constexpr char kFunction[] = "BeginTransaction";
    MV_LOG(LOG_LEVEL_INFO, kFunction, "Enter.");
    if (phTransaction == nullptr) {
        MV_LOG(LOG_LEVEL_INFO, kFunction, "hTranscation is NULL. Exit.");
        return false;
    }
    PelmorConnection connection;
    if (!connection.Open()) {
        MV_LOG(LOG_LEVEL_ERROR, kFunction, "DBOpenMySQLDatabase failed.");
        return false;
    }
    try {
        RunStatement(*connection, "start transaction;");
    } catch (const mysqlpp::Exception& error) {
        MV_LOG(LOG_LEVEL_ERROR, kFunction, "MySQL Exception: %s", error.what());
        return false;
    }
    *phTransaction = connection.Release();
    MV_LOG(LOG_LEVEL_INFO, kFunction, "Exit.");
    return true;
} catch (...) {
    return ExportFailed(__func__, kSourceUnit);
}

uint8_t MORVELAN_STDCALL CommitTransaction(TRANSACTION_HANDLE* phTransaction) try {
    return EndTransaction("CommitTransaction", "commit;", phTransaction, true);
} catch (...) {
    return ExportFailed(__func__, kSourceUnit);
}

uint8_t MORVELAN_STDCALL RollbackTransaction(TRANSACTION_HANDLE* phTransaction) try {
    return EndTransaction("RollbackTransaction", "rollback; ", phTransaction, false);
} catch (...) {
    return ExportFailed(__func__, kSourceUnit);
}
