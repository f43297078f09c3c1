#include "database/server_statements.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <mysql++/connection.h>
#include <mysql++/dbdriver.h>
#include <mysql++/query.h>

#include "database/cppsqlite3.h"
#include "platform/mysqlpp/native_connection.h"

namespace {

constexpr char kDisconnected[] = "Database connection was disconnected.";
constexpr size_t kMaxParameters = 25000;
constexpr char kBoundedLockWaits[] =
    "SET STATEMENT innodb_lock_wait_timeout = LEAST(@@innodb_lock_wait_timeout, %u), "
    "lock_wait_timeout = LEAST(@@lock_wait_timeout, %u) FOR %s";

// The connection's read timeout in seconds; 0 when it has none.
unsigned ReadTimeoutSeconds(mysqlpp::Connection& connection) {
    mysqlpp::DBDriver* driver = connection.driver();
    unsigned seconds = 0;
    if (driver == nullptr ||
        mysql_get_optionv(&NativeConnection(*driver), MYSQL_OPT_READ_TIMEOUT, &seconds) != 0) {
        return 0;
    }
    return seconds;
}

// The native connection of connection, or null unless it is connected and
// the session id read through the handle is the one that MySQL++'s own code
// reads for the connection (a layout that differs from the header's shows).
MYSQL* CheckedNativeHandle(mysqlpp::Connection& connection) {
    mysqlpp::DBDriver* driver = connection.driver();
    if (driver == nullptr || !connection.connected()) return nullptr;
    MYSQL* native = &NativeConnection(*driver);
    const unsigned long session = connection.thread_id();
    return session != 0 && mysql_thread_id(native) == session ? native : nullptr;
}

void DrainResults(mysqlpp::Query& query) {
    while (query.more_results()) query.store_next();
}

// Discards the rows of a statement just executed (a procedure call's first
// result set), which would otherwise block every later statement.
void DiscardExecutedRows(mysqlpp::Connection& connection) {
    mysqlpp::DBDriver* driver = connection.driver();
    if (!driver->result_empty()) driver->free_result(driver->store_result());
}

// Fills one bind; false for a blob with a negative length.
bool Bind(const BIND_PARAM& param, MYSQL_BIND& bind, unsigned long& length) {
    bind.buffer_type = static_cast<enum_field_types>(param.fieldType);
    bind.buffer = const_cast<void*>(param.pValue);
    if (param.fieldType == MYSQL_TYPE_STRING) {
        length = std::strlen(static_cast<const char*>(param.pValue));
        bind.length = &length;
    } else if (param.fieldType == MYSQL_TYPE_BLOB) {
        if (param.valueLength < 0) return false;
        length = static_cast<unsigned long>(param.valueLength);
        bind.length = &length;
    }
    return true;
}

}  // namespace

std::string EscapeBackslashes(const char* text) {
    if (text == nullptr) throw SqlTextMissing();
    std::string escaped;
    escaped.reserve(std::strlen(text) + 16);
    for (; *text != '\0'; ++text) {
        if (*text == '\\') escaped += '\\';
        escaped += *text;
    }
    return escaped;
}

CppMySqlTable RunSelect(const char* sql, mysqlpp::Connection& connection) {
    if (!connection.connected()) throw RecordSetError(kDisconnected);
    mysqlpp::Query query = connection.query(EscapeBackslashes(sql));
    CppMySqlTable table;
    table.SetResult(query.store());
    DrainResults(query);
    return table;
}

unsigned LockWaitBound(mysqlpp::Connection& connection, unsigned longest) {
    const unsigned readTimeout = ReadTimeoutSeconds(connection);
    return readTimeout == 0 ? longest : std::min(longest, readTimeout - 1);
}

const char* WithBoundedLockWaits(SqlFormatBuffer& buffer, mysqlpp::Connection& connection,
                                 const char* sql, unsigned longest) {
    const unsigned bound = LockWaitBound(connection, longest);
    if (sql == nullptr || bound == kNoLockWaitBound) return sql;
    return buffer.Format(kBoundedLockWaits, bound, bound, sql);
}

int32_t RunWrite(mysqlpp::Connection& connection, const char* sql, unsigned longest) {
    SqlFormatBuffer bounded;
    return RunStatement(connection, WithBoundedLockWaits(bounded, connection, sql, longest));
}

CppMySqlTable RunBoundedSelect(const char* sql, mysqlpp::Connection& connection,
                               unsigned longest) {
    SqlFormatBuffer bounded;
    return RunSelect(WithBoundedLockWaits(bounded, connection, sql, longest), connection);
}

int32_t RunStatement(mysqlpp::Connection& connection, const char* sql) {
    mysqlpp::Query query = connection.query(EscapeBackslashes(sql));
    const auto affected = static_cast<int32_t>(query.execute().rows());
    DiscardExecutedRows(connection);
    DrainResults(query);
    return affected;
}

void RollbackQuietly(mysqlpp::Connection& connection, const char* statement) {
    try {
        RunStatement(connection, statement);
    } catch (const mysqlpp::Exception&) {
    }
}

MySqlStatement::MySqlStatement(mysqlpp::Connection& connection)
    : mysql(CheckedNativeHandle(connection)) {}

MySqlStatement::~MySqlStatement() { Close(); }

void MySqlStatement::Close() {
    if (prepared == 0) return;
    mysql_stmt_close(stmt);
    stmt = nullptr;
    prepared = 0;
}

uint8_t MySqlStatement::Prepare(const char* sql) {
    Close();
    if (mysql == nullptr) return false;
    MYSQL_STMT* made = mysql_stmt_init(mysql);
    if (made == nullptr) return false;
    if (mysql_stmt_prepare(made, sql, std::strlen(sql)) != 0) {
        mysql_stmt_close(made);
        return false;
    }
    stmt = made;
    prepared = 1;
    return true;
}

uint8_t BindAndExecute(MySqlStatement& statement, std::vector<BIND_PARAM> params) {
    if (statement.prepared == 0 || params.size() > kMaxParameters) return false;
    // The client reads one bind per placeholder.
    if (params.size() != mysql_stmt_param_count(statement.stmt)) return false;
    try {
        std::vector<unsigned long> lengths(params.size(), 0);
        std::vector<MYSQL_BIND> binds(params.size());
        for (size_t i = 0; i < params.size(); ++i) {
            if (!Bind(params[i], binds[i], lengths[i])) return false;
        }
        if (mysql_stmt_bind_param(statement.stmt, binds.data()) != 0) return false;
        return mysql_stmt_execute(statement.stmt) == 0;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
