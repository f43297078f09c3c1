// Helpers for the failure paths of the local-settings functions.
#pragma once

#include "database/cppsqlite3.h"

// The exception's message, the empty text when it could not be allocated.
inline const char* MessageOf(const CppSQLite3Exception& error) {
    return error.Message() != nullptr ? error.Message() : "";
}

// Rolls back an open transaction; a failure is left to the close, which
// rolls back what is left.
inline void RollBackQuietly(CppSQLite3DB& db, const char* statement = "ROLLBACK;") {
    try {
        db.RunUpdate(statement);
    } catch (const CppSQLite3Exception&) {
    }
}
