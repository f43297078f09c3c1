// Test control of the database-access stand-in.
#pragma once

#include <cstdint>

#define PELMOR_CONTROL_API __attribute__((visibility("default")))

enum class PelmorOpenFault {
    None,
    ReturnFalse,       // the next open reports failure
    ReturnNullTrue,    // the next open reports success with a null connection
};

PELMOR_CONTROL_API void PelmorFailNextOpen(PelmorOpenFault fault);
PELMOR_CONTROL_API uint64_t PelmorOpenCount();   // successful opens
PELMOR_CONTROL_API uint64_t PelmorCloseCount();  // closes of a non-null connection
PELMOR_CONTROL_API void PelmorResetCounters();
// While on, a closed connection stays open and the next open hands it out
// again, as a database-access library with a pool of connections does.
// Turning it off closes the connections kept.
PELMOR_CONTROL_API void PelmorReuseClosedConnections(bool on);
