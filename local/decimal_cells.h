// Numbers read from the text of a loaded cell.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "database/cppsqlite3.h"

// The cell as a signed decimal: leading blanks and one sign allowed, reading
// stops at the first non-digit, no digits give 0; a NULL cell gives 0.
inline int64_t DecimalCell(const CppSQLite3Table& table, const char* column) {
    const char* text = table.Cell(column);
    return text != nullptr ? std::strtoll(text, nullptr, 10) : 0;
}
