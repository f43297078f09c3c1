#include <atomic>
#include <memory>

#include <mysql++/connection.h>
#include <mysql++/options.h>

#include "connection_settings.h"
#include "pelmor.h"
#include "pelmor_control.h"

namespace {

std::atomic<int> nextOpenFault{static_cast<int>(PelmorOpenFault::None)};
std::atomic<uint64_t> openCount{0};
std::atomic<uint64_t> closeCount{0};

// MySQL++ 3.2 owns the options it is given but loses them when the connect
// fails; the server tests' leak list names this function for that reason.
template <typename Option, typename Value>
mysqlpp::Option* NewConnectOption(Value value) {
    return new Option(value);
}

std::unique_ptr<mysqlpp::Connection> Connect(const pelmor::ConnectionSettings& settings) {
    auto connection = std::make_unique<mysqlpp::Connection>(true);  // exceptions on
    connection->set_option(NewConnectOption<mysqlpp::MultiStatementsOption>(true));
    connection->set_option(NewConnectOption<mysqlpp::MultiResultsOption>(true));
    connection->set_option(NewConnectOption<mysqlpp::SetCharsetNameOption>("utf8mb4"));
    connection->set_option(NewConnectOption<mysqlpp::ReconnectOption>(false));
    const std::string server = settings.socket.empty() ? settings.host : settings.socket;
    connection->connect(settings.database.c_str(), server.c_str(), settings.user.c_str(),
                        settings.password.c_str(), settings.port);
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
    try {
        *connection = Connect(pelmor::CurrentSettings()).release();
        ++openCount;
        return 1;
    } catch (...) {
        return 0;
    }
}

void DBCloseMySQLDatabase(mysqlpp::Connection** connection) {
    if (connection == nullptr || *connection == nullptr) return;
    try {
        (*connection)->disconnect();
    } catch (...) {
    }
    delete *connection;
    *connection = nullptr;
    ++closeCount;
}

void PelmorFailNextOpen(PelmorOpenFault fault) { nextOpenFault = static_cast<int>(fault); }
uint64_t PelmorOpenCount() { return openCount; }
uint64_t PelmorCloseCount() { return closeCount; }
void PelmorResetCounters() {
    openCount = 0;
    closeCount = 0;
}
