#include "database/encoded_blob.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "database/cppsqlite3.h"

namespace {

const char kCannotAllocate[] = "Cannot allocate memory";
const char kCannotDecode[] = "Cannot decode binary";

constexpr unsigned char kEscape = 0x01;
constexpr unsigned char kApostrophe = 0x27;
constexpr unsigned char kEmptyForm = 'x';

// Sixteen bytes at a time: the loops below take a whole block up to its
// first byte that needs an escape, and that byte on its own.
typedef uint8_t Block __attribute__((vector_size(16)));
typedef int8_t BlockMask __attribute__((vector_size(16)));
constexpr int kBlockBytes = sizeof(Block);
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "FirstLane counts from the low end");

Block LoadBlock(const unsigned char* at) {
    Block block;
    std::memcpy(&block, at, sizeof block);
    return block;
}

void StoreBlock(unsigned char* at, Block block) { std::memcpy(at, &block, sizeof block); }

// Index of the first lane that is set, kBlockBytes when none is.
int FirstLane(BlockMask mask) {
    uint64_t halves[2];
    std::memcpy(halves, &mask, sizeof halves);
    if (halves[0] != 0) return __builtin_ctzll(halves[0]) / 8;
    if (halves[1] != 0) return 8 + __builtin_ctzll(halves[1]) / 8;
    return kBlockBytes;
}

uint64_t Load(const unsigned char* at) {
    uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// Eight bytes per load, one table per byte position, so that equal
// neighbouring bytes do not wait on one counter.
void CountBytes(const unsigned char* in, int n, int counts[256]) {
    uint32_t partial[8][256] = {};
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const uint64_t word = Load(in + i);
        ++partial[0][word & 0xFF];
        ++partial[1][(word >> 8) & 0xFF];
        ++partial[2][(word >> 16) & 0xFF];
        ++partial[3][(word >> 24) & 0xFF];
        ++partial[4][(word >> 32) & 0xFF];
        ++partial[5][(word >> 40) & 0xFF];
        ++partial[6][(word >> 48) & 0xFF];
        ++partial[7][word >> 56];
    }
    for (; i < n; ++i) ++partial[0][in[i]];
    for (int v = 0; v < 256; ++v) {
        uint32_t sum = 0;
        for (const auto& table : partial) sum += table[v];
        counts[v] = static_cast<int>(sum);
    }
}

// Lowest offset whose escape count is least, stopping at the first that needs none.
unsigned char ChooseOffset(const unsigned char* in, int n) {
    int counts[256] = {};
    CountBytes(in, n, counts);
    int bestCost = n;
    unsigned char best = 0x01;
    for (int e = 0x01; e <= 0xFF; ++e) {
        if (e == kApostrophe) continue;
        int cost = counts[e] + counts[(e + 1) & 0xFF] + counts[(e + kApostrophe) & 0xFF];
        if (cost < bestCost) {
            bestCost = cost;
            best = static_cast<unsigned char>(e);
            if (cost == 0) break;
        }
    }
    return best;
}

// Writes x at out, escaped where needed; returns the characters written.
// Always stores two bytes: the buffer keeps a spare byte past the terminator.
int PutShifted(unsigned char x, unsigned char* out) {
    const bool escape = x <= 0x01 || x == kApostrophe;
    out[0] = escape ? kEscape : x;
    out[1] = x == kApostrophe ? 0x03 : static_cast<unsigned char>(x + 1);
    return escape ? 2 : 1;
}

// Value that an escape's second character stands for; -1 when it is none.
int Unescape(unsigned char c) {
    switch (c) {
        case 0x01: return 0x00;
        case 0x02: return 0x01;
        case 0x03: return kApostrophe;
        default: return -1;
    }
}

[[noreturn]] void ThrowCannotAllocate() { throw CppSQLite3Exception(CPPSQLITE_ERROR, kCannotAllocate); }

unsigned char* AllocateOrThrow(int size) {
    auto* buffer = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(size)));
    if (buffer == nullptr) ThrowCannotAllocate();
    return buffer;
}

}  // namespace

int EncodeBinary(const unsigned char* in, int n, unsigned char* out) {
    if (n <= 0) {
        out[0] = kEmptyForm;
        out[1] = '\0';
        return 1;
    }
    const unsigned char e = ChooseOffset(in, n);
    out[0] = e;
    int written = 1;
    int i = 0;
    // A whole block is stored, then the part after its first escape is
    // written again; the block never reaches past the text's end.
    while (n - i >= kBlockBytes) {
        const Block shifted = LoadBlock(in + i) - e;
        const int lane = FirstLane((shifted <= 0x01) | (shifted == kApostrophe));
        StoreBlock(out + written, shifted);
        written += lane;
        i += lane;
        if (lane < kBlockBytes) {
            written += PutShifted(static_cast<unsigned char>(in[i] - e), out + written);
            ++i;
        }
    }
    for (; i < n; ++i) {
        written += PutShifted(static_cast<unsigned char>(in[i] - e), out + written);
    }
    out[written] = '\0';
    return written;
}

int DecodeBinary(const unsigned char* in, unsigned char* out) {
    const size_t length = std::strlen(reinterpret_cast<const char*>(in));
    if (length == 0) return 0;
    const unsigned char e = in[0];
    size_t i = 1;
    size_t decoded = 0;
    while (i < length) {
        if (length - i >= kBlockBytes) {
            const Block block = LoadBlock(in + i);
            const int lane = FirstLane(block == kEscape);
            if (lane == kBlockBytes) {
                StoreBlock(out + decoded, block + e);
                decoded += kBlockBytes;
                i += kBlockBytes;
                continue;
            }
            // Byte by byte up to the escape: a block store would overwrite
            // the escape when decoding in place.
            for (int k = 0; k < lane; ++k) out[decoded++] = static_cast<unsigned char>(in[i++] + e);
        }
        int value = in[i];
        if (value == kEscape) {
            value = Unescape(in[i + 1]);  // in[length] is the terminator
            if (value < 0) return -1;
            ++i;
        }
        out[decoded++] = static_cast<unsigned char>(value + e);
        ++i;
    }
    return static_cast<int>(decoded);
}

// ---- EncodedBlob ----

EncodedBlob::~EncodedBlob() { FreeBuffer(); }

void EncodedBlob::FreeBuffer() {
    std::free(buffer_);
    buffer_ = nullptr;
    rawLength_ = 0;
    bufferSize_ = 0;
}

unsigned char* EncodedBlob::Allocate(int size) {
    FreeBuffer();
    buffer_ = AllocateOrThrow(size);
    bufferSize_ = size;
    return buffer_;
}

unsigned char* EncodedBlob::ReserveRaw(int n) {
    if (n < 0 || n > kMaxEncodableBytes) {
        FreeBuffer();
        ThrowCannotAllocate();
    }
    Allocate(EncodedBufferSize(n));
    rawLength_ = n;
    encodedLength_ = 0;
    encoded_ = false;
    return buffer_;
}

void EncodedBlob::AssignRaw(const unsigned char* bytes, int n) {
    unsigned char* raw = ReserveRaw(n);
    if (n > 0) std::memcpy(raw, bytes, static_cast<size_t>(n));
}

void EncodedBlob::AssignEncoded(const char* text) {
    if (text == nullptr) text = "";
    const size_t length = std::strlen(text);
    if (length >= static_cast<size_t>(INT_MAX)) {
        FreeBuffer();
        ThrowCannotAllocate();
    }
    Allocate(static_cast<int>(length) + 1);
    std::memcpy(buffer_, text, length + 1);
    encodedLength_ = static_cast<int>(length);
    encoded_ = true;
}

const char* EncodedBlob::EncodedText() {
    if (!encoded_) {
        // Encodes from the raw buffer into a new one of the full size, so a
        // buffer that was sized for a shorter text is never overrun.
        if (rawLength_ > kMaxEncodableBytes) ThrowCannotAllocate();
        const int size = EncodedBufferSize(rawLength_);
        unsigned char* text = AllocateOrThrow(size);
        encodedLength_ = EncodeBinary(buffer_, rawLength_, text);
        std::free(buffer_);
        buffer_ = text;
        bufferSize_ = size;
        encoded_ = true;
    }
    return reinterpret_cast<const char*>(buffer_);
}

const unsigned char* EncodedBlob::RawBytes() {
    if (encoded_) {
        rawLength_ = DecodeBinary(buffer_, buffer_);
        if (rawLength_ < 0) throw CppSQLite3Exception(CPPSQLITE_ERROR, kCannotDecode);
        encoded_ = false;
    }
    return buffer_;
}

int CopyDecodedCell(const char* cell, unsigned char* out, int size) {
    EncodedBlob blob;
    blob.AssignEncoded(cell);
    const unsigned char* bytes = blob.RawBytes();
    const int count = blob.RawLength();
    const int copied = count < size ? count : size;
    if (copied > 0) std::memcpy(out, bytes, static_cast<size_t>(copied));
    return count;
}
