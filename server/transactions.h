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

MORVELAN_EXPORT uint8_t MORVELAN_STDCALL BeginTransaction(TRANSACTION_HANDLE* phTransaction);
// Both end the transaction and close its connection on every path on which
// the handle was not null; the caller's variable is null afterwards.
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL CommitTransaction(TRANSACTION_HANDLE* phTransaction);
MORVELAN_EXPORT uint8_t MORVELAN_STDCALL RollbackTransaction(TRANSACTION_HANDLE* phTransaction);
