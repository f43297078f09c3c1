// Arbitrary stored cells under the readers of local records: whatever a
// cell holds (any text, NULL, bytes), a reader fails or succeeds within the
// caller's buffer, which is allocated to its exact size.
//
// Input: byte 0 picks the reader, byte 1 the caller's buffer size, byte 2
// how the cell is stored; the rest is the cell.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/support/stored_cell_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > 4096) return 0;
    const auto& readers = StoredCellReaders();
    const StoredCellReader& reader = readers[data[0] % readers.size()];
    const int bufferSize = 1 + data[1] * 8;
    static const std::string path = std::string(std::getenv("DORNHELM_CONFIG_DIR")) + "/morvelan.db";
    StoreCell(path, reader, static_cast<CellForm>(data[2] % 3), data + 3, size - 3);
    reader.read(bufferSize);
    return 0;
}
