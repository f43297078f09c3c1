// Where the stand-in finds the server: PELMOR_DB_HOST, PELMOR_DB_PORT,
// PELMOR_DB_SOCKET, PELMOR_DB_USER, PELMOR_DB_PASSWORD, PELMOR_DB_NAME.
#pragma once

#include <string>

namespace pelmor {

struct ConnectionSettings {
    std::string host = "127.0.0.1";
    unsigned port = 3306;
    std::string socket;  // used instead of host and port when set
    std::string user;
    std::string password;
    std::string database;
};

// The settings in force for new connections (from the environment at first).
ConnectionSettings CurrentSettings();
void ReplaceSettings(const ConnectionSettings& settings);

}  // namespace pelmor
