// Helpers for the failure paths of the local-settings functions.
#pragma once

#include "database/cppsqlite3.h"


// Rolls back an open transaction; a failure is left to the close, which
// rolls back what is left.
inline void RollBackQuietly(CppSQLite3DB& db, const char* statement = "ROLLBACK;") {
    try {
        db.RunUpdate(statement);
    } catch (const CppSQLite3Exception&) {
    }
}
