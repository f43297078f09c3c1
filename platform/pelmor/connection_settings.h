// Where the stand-in finds the server: PELMOR_DB_HOST, PELMOR_DB_PORT,
// PELMOR_DB_SOCKET, PELMOR_DB_USER, PELMOR_DB_PASSWORD, PELMOR_DB_NAME; how
// long it waits for it: PELMOR_DB_CONNECT_TIMEOUT, PELMOR_DB_READ_TIMEOUT,
// PELMOR_DB_WRITE_TIMEOUT.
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

// Seconds that a connection waits for the server to accept it (the
// handshake included), to send a reply and to take what is sent.
struct ConnectionTimeouts {
    unsigned connect;
    unsigned read;
    unsigned write;
};

// The timeouts from the environment as it is now: each a whole number of
// seconds from 1 to 3600, its default otherwise (10 s to connect; 30 s to
// read or write, above the longest wait that a statement asks of the server).
ConnectionTimeouts CurrentTimeouts();

}  // namespace pelmor
