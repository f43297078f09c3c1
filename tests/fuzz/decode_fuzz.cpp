// Arbitrary stored texts: decoding never writes past the text's own length,
// in a separate buffer or in place, and a bad form is refused cleanly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "database/cppsqlite3.h"
#include "database/encoded_blob.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<unsigned char> text(data, data + size);
    text.push_back(0);
    const size_t length = std::strlen(reinterpret_cast<const char*>(text.data()));

    // Exactly as many bytes as the text holds, so an overrun is caught.
    auto* out = static_cast<unsigned char*>(std::malloc(length + 1));
    const int decoded = DecodeBinary(text.data(), out);
    if (decoded > static_cast<int>(length)) std::abort();

    EncodedBlob blob;  // a NULL cell when the text is empty
    blob.AssignEncoded(length == 0 ? nullptr : reinterpret_cast<const char*>(text.data()));
    try {
        const unsigned char* raw = blob.RawBytes();
        if (decoded < 0 || blob.RawLength() != decoded) std::abort();
        if (decoded > 0 && std::memcmp(raw, out, static_cast<size_t>(decoded)) != 0) std::abort();
    } catch (const CppSQLite3Exception&) {
        if (decoded != -1) std::abort();
    }

    if (DecodeBinary(text.data(), text.data()) != decoded) std::abort();
    if (decoded > 0 && std::memcmp(text.data(), out, static_cast<size_t>(decoded)) != 0) std::abort();
    std::free(out);
    return 0;
}
