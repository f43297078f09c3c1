// Server transactions held by the caller: a connection of its own with an
// open transaction, ended (and closed) by the commit or the rollback.
#pragma once

#include <cstdint>

#include "exports/morvelan_api.h"

namespace mysqlpp {
class Connection;
}

// Opaque to callers; inside the library, the connection of the transaction.
typedef void* TRANSACTION_HANDLE;

inline mysqlpp::Connection* TransactionConnection(TRANSACTION_HANDLE handle) {
    return static_cast<mysqlpp::Connection*>(handle);
}

// The record of a call on a handle whose transaction has ended.
inline constexpr char kTransactionEnded[] =
    "The transaction of the handle has ended, so returning.";

// True while the session of a caller's handle holds an open transaction, as
// the server status of its last reply says; false once the server has ended
// the transaction itself (a deadlock's victim, say) and the session is in
// autocommit.
bool TransactionStillOpen(mysqlpp::Connection& connection);
// Brings that status up to date after a failed statement on a handle, with
// a statement that changes nothing: the server's error reply carries none.
void RefreshTransactionStatus(mysqlpp::Connection& connection);
// True when a handle is given and its transaction has ended.
bool TransactionEnded(TRANSACTION_HANDLE handle);

MORVELAN_EXPORT uint8_t MORVELAN_STDCALL BeginTransaction(TRANSACTION_HANDLE* phTransaction);
// Both end the transaction and close its connection on every path on which
// the handle was not null; the caller's variable is null afterwards.
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL CommitTransaction(TRANSACTION_HANDLE* phTransaction);
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL RollbackTransaction(TRANSACTION_HANDLE* phTransaction);
