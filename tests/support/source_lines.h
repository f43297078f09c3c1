// The project's own sources as tests see them, for checks of the line that
// a log record names.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

// Line number line (counted from 1) of the project file relativePath, or
// "<no such line>".
inline std::string SourceLineText(const std::string& relativePath, uint32_t line) {
    std::ifstream file(std::string(MORVELAN_SOURCE_DIR) + "/" + relativePath);
    std::string text;
    for (uint32_t number = 1; std::getline(file, text); ++number) {
        if (number == line) return text;
    }
    return "<no such line>";
}
