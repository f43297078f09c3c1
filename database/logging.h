// Log records of the library. Each source file defines kSourceUnit, the
// name under which its records appear (for example ".\\comdbfun.cpp").
#pragma once

#include "platform/quilmora/quilmora.h"

constexpr char kModuleName[] = "morvelan.dll";

#define MV_LOG(level, function, ...) \
    LogMessage((level), kModuleName, (function), kSourceUnit, __LINE__, __VA_ARGS__)
