// Log records of the library. Each source file defines kSourceUnit, the
// name under which its records appear (for example ".\\comdbfun.cpp").
#pragma once

#include "platform/quilmora/quilmora.h"

constexpr char kModuleName[] = "morvelan.dll";

#define MV_LOG(level, function, ...) MV_LOG_AT(__LINE__, (level), (function), __VA_ARGS__)
// For a step shared by several families: the record names the line that
// called the step, given as line.
#define MV_LOG_AT(line, level, function, ...) \
    LogMessage((level), kModuleName, (function), kSourceUnit, (line), __VA_ARGS__)

// As a default argument, the line of the code that calls the function.
#define MV_CALLER_LINE __builtin_LINE()
