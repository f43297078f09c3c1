#include "server/server_named_lock.h"

#include "database/cppsqlite3.h"
#include "database/record_set.h"
#include "database/server_statements.h"

namespace {

// The database's name is hashed so that the lock name stays within the
// server's 64 characters whatever the database is called.
constexpr char kTakeLock[] = "select GET_LOCK(concat(%Q, '@', md5(database())), %d);";
constexpr char kReleaseLock[] = "do RELEASE_LOCK(concat(%Q, '@', md5(database())));";
constexpr int32_t kNotTaken = 0;

}  // namespace

ServerNamedLock::ServerNamedLock(mysqlpp::Connection& connection, const char* name,
                                 int timeoutSeconds)
    : connection_(connection), name_(name) {
    SqlFormatBuffer sql;
    const auto wait = static_cast<int>(LockWaitBound(connection, timeoutSeconds));
    CppMySqlTable result = RunSelect(sql.Format(kTakeLock, name, wait), connection);
    held_ = result.RowIntValue(0, 0, kNotTaken) == 1;
}

ServerNamedLock::~ServerNamedLock() {
    if (!held_) return;
    try {
        SqlFormatBuffer sql;
        RunStatement(connection_, sql.Format(kReleaseLock, name_));
    } catch (...) {
        // the server releases it with the session; a destructor throws nothing
    }
}
