// The steps that the server calls share: the entry record and the status
// pre-set, the refusal of missing input, the opening of the connection, the
// failure of a statement and the success tail. Each step takes the call's
// own texts, levels and statuses and logs under the call's name, with the
// line of the code that called the step.
#pragma once

#include <cstdint>

#include "database/logging.h"
#include "exports/morvelan_api.h"
#include "platform/quilmora/quilmora.h"

namespace mysqlpp {
class Exception;
}

class ServerCall {
public:
    // Logs "Called..." at level info and pre-sets status 2.
    static ServerCall Enter(const char* function, uint32_t* pdwStatus,
                            uint32_t line = MV_CALLER_LINE);
    // For a call that logs its own entry and pre-sets no status.
    ServerCall(const char* function, uint32_t* pdwStatus)
        : function_(function), pdwStatus_(pdwStatus) {}

    // Logs text, sets status 3 and gives false.
    uint8_t Refuse(const char* text = "Invalid input to function.",
                   uint32_t line = MV_CALLER_LINE) const;

    // Opens the connection; when that fails, logs text and sets status 11.
    template <typename Connection>
    bool Open(Connection& connection, const char* text = "DBOpenMySQLDatabase failed.",
              uint32_t line = MV_CALLER_LINE) const {
        return connection.Open() || Fail(MV_STATUS_STORE_ERROR, text, line);
    }

    // Sets status and gives false; the first form logs text first.
    uint8_t Fail(uint32_t status, const char* text, uint32_t line = MV_CALLER_LINE) const;
    uint8_t Fail(uint32_t status) const;

    // Logs "MySQL Exception: %s" with the exception's text, sets status and
    // gives false. The second form logs the statement that was running
    // through queryFormat ("Query = %s", "Query: %s") before the status.
    uint8_t StatementFailed(const mysqlpp::Exception& error,
                            uint32_t status = MV_STATUS_SERVER_DB_ERROR,
                            uint32_t line = MV_CALLER_LINE) const;
    uint8_t StatementFailed(const mysqlpp::Exception& error, const char* queryFormat,
                            const char* query, uint32_t status = MV_STATUS_SERVER_DB_ERROR,
                            uint32_t line = MV_CALLER_LINE) const;

    // Closes the connection, sets status 0, logs text at level and gives
    // true.
    template <typename Connection>
    uint8_t Succeeded(Connection& connection, QuilmoraLevel level, const char* text,
                      uint32_t line = MV_CALLER_LINE) const {
        connection.Close();
        return Succeeded(level, text, line);
    }
    // The same for a call without a connection of its own.
    uint8_t Succeeded(QuilmoraLevel level, const char* text, uint32_t line = MV_CALLER_LINE) const;

private:
    const char* function_;
    uint32_t* pdwStatus_;
};
