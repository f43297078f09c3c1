// Arbitrary bytes: the text form fits the buffer-size rule exactly, holds no
// NUL and no apostrophe, and decodes back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "database/encoded_blob.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > static_cast<size_t>(kMaxEncodableBytes)) return 0;
    const int n = static_cast<int>(size);
    auto* text = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(EncodedBufferSize(n))));
    int length = EncodeBinary(data, n, text);
    if (length + 1 > EncodedBufferSize(n)) std::abort();
    if (std::strlen(reinterpret_cast<char*>(text)) != static_cast<size_t>(length)) std::abort();
    if (std::memchr(text, '\'', static_cast<size_t>(length)) != nullptr) std::abort();

    int decoded = DecodeBinary(text, text);
    if (decoded != n || (n > 0 && std::memcmp(text, data, size) != 0)) std::abort();
    std::free(text);
    return 0;
}
