#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <mysql++/connection.h>
#include <mysql++/dbdriver.h>
#include <mysql++/options.h>

#include "connection_settings.h"
#include "pelmor.h"
#include "pelmor_control.h"
#include "platform/mysqlpp/native_connection.h"

namespace {

std::atomic<int> nextOpenFault{static_cast<int>(PelmorOpenFault::None)};
std::atomic<uint64_t> openCount{0};
std::atomic<uint64_t> closeCount{0};

struct ReusedConnections {
    std::mutex lock;
    bool on = false;
    std::vector<mysqlpp::Connection*> closed;
};

ReusedConnections& Reused() {
    static ReusedConnections reused;
    return reused;
}

// A connection closed while reuse is on, or null.
mysqlpp::Connection* TakeClosedConnection() {
    std::lock_guard<std::mutex> hold(Reused().lock);
    if (Reused().closed.empty()) return nullptr;
    mysqlpp::Connection* connection = Reused().closed.back();
    Reused().closed.pop_back();
    return connection;
}

// True when the connection is kept for reuse instead of being closed.
bool KeepForReuse(mysqlpp::Connection* connection) {
    std::lock_guard<std::mutex> hold(Reused().lock);
    if (!Reused().on) return false;
    Reused().closed.push_back(connection);
    return true;
}

void Disconnect(mysqlpp::Connection* connection) {
    try {
        connection->disconnect();
    } catch (...) {
    }
    delete connection;
}

// Every option is made before any is handed over: MySQL++ frees only the
// options that a connect applied, so none may be left pending when making
// a later one fails.
void SetOptions(mysqlpp::Connection& connection, const pelmor::ConnectionTimeouts& timeouts) {
    std::unique_ptr<mysqlpp::Option> options[] = {
        std::make_unique<mysqlpp::MultiStatementsOption>(true),
        std::make_unique<mysqlpp::MultiResultsOption>(true),
        std::make_unique<mysqlpp::SetCharsetNameOption>("utf8mb4"),
        std::make_unique<mysqlpp::ReconnectOption>(false),
        std::make_unique<mysqlpp::ConnectTimeoutOption>(timeouts.connect),
        std::make_unique<mysqlpp::ReadTimeoutOption>(timeouts.read),
        std::make_unique<mysqlpp::WriteTimeoutOption>(timeouts.write),
    };
    for (std::unique_ptr<mysqlpp::Option>& option : options) {
        connection.set_option(option.release());
    }
}

// Null when the server cannot be reached. The driver is asked directly:
// it applies the options before it connects, whereas Connection::connect
// can fail before that (a socket file that is missing) and then never frees
// them. MySQL++ closes the native connection only after a connect that
// succeeded, so a failed one is closed here.
std::unique_ptr<mysqlpp::Connection> Connect(const pelmor::ConnectionSettings& settings,
                                             const pelmor::ConnectionTimeouts& timeouts) {
    auto connection = std::make_unique<mysqlpp::Connection>(true);  // exceptions on
    SetOptions(*connection, timeouts);
    const bool bySocket = !settings.socket.empty();
    mysqlpp::DBDriver& driver = *connection->driver();
    if (!driver.connect(bySocket ? nullptr : settings.host.c_str(),
                        bySocket ? settings.socket.c_str() : nullptr, settings.port,
                        settings.database.c_str(), settings.user.c_str(),
                        settings.password.c_str())) {
        mysql_close(&NativeConnection(driver));
        return nullptr;
    }
    return connection;
}

}  // namespace

uint8_t DBOpenMySQLDatabase(mysqlpp::Connection** connection) {
    if (connection == nullptr) return 0;
    *connection = nullptr;
    auto fault = static_cast<PelmorOpenFault>(
        nextOpenFault.exchange(static_cast<int>(PelmorOpenFault::None)));
    if (fault == PelmorOpenFault::ReturnFalse) return 0;
    if (fault == PelmorOpenFault::ReturnNullTrue) return 1;
    if ((*connection = TakeClosedConnection()) != nullptr) {
        ++openCount;
        return 1;
    }
    try {
        *connection = Connect(pelmor::CurrentSettings(), pelmor::CurrentTimeouts()).release();
        if (*connection == nullptr) return 0;
        ++openCount;
        return 1;
    } catch (...) {
        return 0;
    }
}

void DBCloseMySQLDatabase(mysqlpp::Connection** connection) {
    if (connection == nullptr || *connection == nullptr) return;
    if (!KeepForReuse(*connection)) Disconnect(*connection);
    *connection = nullptr;
    ++closeCount;
}

void PelmorFailNextOpen(PelmorOpenFault fault) { nextOpenFault = static_cast<int>(fault); }
uint64_t PelmorOpenCount() { return openCount; }
uint64_t PelmorCloseCount() { return closeCount; }
void PelmorReuseClosedConnections(bool on) {
    std::vector<mysqlpp::Connection*> closed;
    {
        std::lock_guard<std::mutex> hold(Reused().lock);
        Reused().on = on;
        if (!on) closed.swap(Reused().closed);
    }
    for (mysqlpp::Connection* connection : closed) Disconnect(connection);
}

void PelmorResetCounters() {
    openCount = 0;
    closeCount = 0;
}
