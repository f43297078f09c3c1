// Every reader of local records over stored cells that are not valid
// encodings, too long, too short, empty or NULL, with caller buffers from one
// byte up: each call fails or gives its defined result within the buffer
// (the sanitizer build catches any write or read outside it).
#include <string>
#include <vector>

#include "tests/support/local_fixture.h"
#include "tests/support/stored_cell_readers.h"

namespace {

struct HostileCell {
    const char* name;
    CellForm form;
    std::string bytes;
};

std::vector<HostileCell> HostileCells() {
    std::string allBytes;
    for (int value = 1; value < 256; ++value) allBytes += static_cast<char>(value);
    return {
        {"bad escape", CellForm::Text, std::string("\x05\x01\x04", 3)},
        {"escape lead at the end", CellForm::Text, std::string("\x05\x01", 2)},
        {"offset only", CellForm::Text, "\x07"},
        {"empty text", CellForm::Text, ""},
        {"NULL", CellForm::Null, ""},
        {"far too long", CellForm::Text, std::string(20000, 'L')},
        {"every byte value", CellForm::Text, allBytes},
        {"blob with a NUL inside", CellForm::Blob, std::string("\x01\x41\x00\x42", 4)},
        {"decimal number", CellForm::Text, "4294967296"},
        {"negative number", CellForm::Text, "-1"},
    };
}

using StoredCellsTest = LocalStoreTest;

TEST_F(StoredCellsTest, ReadersStayWithinTheirBuffersWhateverTheCellHolds) {
    for (const StoredCellReader& reader : StoredCellReaders()) {
        for (const HostileCell& cell : HostileCells()) {
            SCOPED_TRACE(std::string(reader.name) + " / " + cell.name);
            StoreCell(DatabasePath(), reader, cell.form,
                      reinterpret_cast<const uint8_t*>(cell.bytes.data()), cell.bytes.size());
            for (int bufferSize : {1, 4, 64, 4096}) reader.read(bufferSize);
        }
    }
    EXPECT_FALSE(logs.AnyTextContains("Cannot allocate memory")) << "no size was taken from a cell";
}

}  // namespace
