// The readers of local records, each with the table its cell is stored in,
// for the tests and the fuzz target that feed them arbitrary stored cells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct StoredCellReader {
    const char* name;
    const char* createSql;
    const char* insertSql;  // its parameters all take the cell
    // Reads the record into a caller's buffer of exactly bufferSize bytes
    // where the call takes a size.
    std::function<void(int bufferSize)> read;
};

enum class CellForm { Text, Null, Blob };

const std::vector<StoredCellReader>& StoredCellReaders();

// Replaces every local record table's rows with one row of the reader's
// table holding the cell.
void StoreCell(const std::string& databasePath, const StoredCellReader& reader, CellForm form,
               const uint8_t* cell, size_t size);
