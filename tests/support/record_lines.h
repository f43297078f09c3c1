// Checks of the source line that a log record names, against the
// project's own sources.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/quilmora/quilmora_control.h"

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

// One call and a record that it writes: the record's line in the family's
// file must hold lineHolds.
struct RecordLineCase {
    const char* name;
    std::function<void()> call;
    const char* function;
    const char* file;
    uint32_t level;
    std::string textStart;
    const char* lineHolds;
};

// Checks every record of records that matches the case (function, level and
// the start of the text); at least one must.
inline void ExpectRecordLines(const std::vector<QuilmoraRecord>& records,
                              const RecordLineCase& c) {
    bool found = false;
    for (const auto& record : records) {
        if (record.function != c.function || record.level != c.level ||
            record.text.rfind(c.textStart, 0) != 0) {
            continue;
        }
        found = true;
        const std::string line = SourceLineText(c.file, record.line);
        EXPECT_NE(line.find(c.lineHolds), std::string::npos)
            << c.file << ":" << record.line << " is \"" << line << "\"";
    }
    EXPECT_TRUE(found) << "no record \"" << c.textStart << "\"";
}
