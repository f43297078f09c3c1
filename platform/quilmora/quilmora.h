// Logging library interface: one printf-style call per log record.
#pragma once

#include <cstdint>

#define QUILMORA_API extern "C" __attribute__((visibility("default")))

enum QuilmoraLevel : uint32_t {
    LOG_LEVEL_ERROR = 1,
    LOG_LEVEL_INFO = 2,
    LOG_LEVEL_WARNING = 4,
    LOG_LEVEL_DETAIL = 8,
};

// Never throws. Writes one line "time level module function source:line text"
// to the file named by QUILMORA_LOG_FILE, or to standard error, for the
// levels in the mask QUILMORA_LOG_LEVELS (default: all).
QUILMORA_API void LogMessage(uint32_t level, const char* module, const char* function,
                             const char* sourceFile, uint32_t line, const char* format, ...)
    __attribute__((format(printf, 6, 7)));
