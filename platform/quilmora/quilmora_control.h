// Test control of the logging stand-in: capture records in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct QuilmoraRecord {
    uint32_t level;
    std::string module;
    std::string function;
    std::string sourceFile;
    uint32_t line;
    std::string text;
};

#define QUILMORA_CONTROL_API __attribute__((visibility("default")))

// Starts keeping every record (whatever the level mask) until stopped.
QUILMORA_CONTROL_API void QuilmoraStartCapture();
QUILMORA_CONTROL_API void QuilmoraStopCapture();
// Hands out the records kept so far and forgets them.
QUILMORA_CONTROL_API std::vector<QuilmoraRecord> QuilmoraTakeCaptured();
// True while this thread is inside LogMessage, for tests that fail chosen
// allocations of a call but none of the logging's own.
QUILMORA_CONTROL_API bool QuilmoraInsideLogMessage();
