// Text form of byte values kept in the `blob` columns of the local settings
// file: no NUL byte and no apostrophe, so that it passes through %Q and back
// through the get-table call as ordinary text. This is a stored format.
//
// Form of n >= 1 bytes: an offset byte e (0x01..0xFF, never 0x27), then each
// byte b as x = (b - e) mod 256, with x = 0x00, 0x01 and 0x27 written as
// 0x01 0x01, 0x01 0x02 and 0x01 0x03. No bytes are written as "x".
#pragma once

#include <cstdint>

// Largest raw byte count whose buffer size fits in signed 32 bits.
constexpr int kMaxEncodableBytes = 8355967;

// Bytes to allocate for the text form of n raw bytes and its terminator
// ((n * 257) / 254 + 3), for 0 <= n <= kMaxEncodableBytes.
constexpr int EncodedBufferSize(int n) { return (n * 257) / 254 + 3; }

// Writes the text form of the n bytes and its terminator into out, which
// holds at least EncodedBufferSize(n) bytes; returns the characters written
// before the terminator (1 for "x", for n <= 0).
int EncodeBinary(const unsigned char* in, int n, unsigned char* out);

// Writes the bytes of a text form into out, which may be in itself; returns
// their count, or -1 for a bad escape.
int DecodeBinary(const unsigned char* in, unsigned char* out);

// One byte value, held either raw or in its text form, converted in place.
// Allocation failure throws CppSQLite3Exception 1000 "Cannot allocate memory";
// a bad text form makes RawBytes throw 1000 "Cannot decode binary".
class EncodedBlob {
public:
    EncodedBlob() = default;
    EncodedBlob(const EncodedBlob&) = delete;
    EncodedBlob& operator=(const EncodedBlob&) = delete;
    ~EncodedBlob();

    // Holds a new raw buffer of n bytes for the caller to fill. A count
    // below 0 or above kMaxEncodableBytes is refused like a failed allocation.
    unsigned char* ReserveRaw(int n);
    void AssignRaw(const unsigned char* bytes, int n);
    // Keeps a copy of the text; null counts as the empty text.
    void AssignEncoded(const char* text);

    // The text form (encoding raw bytes first). Only on an object that holds a buffer.
    const char* EncodedText();
    // The raw bytes (decoding the text form first); RawLength() of them.
    const unsigned char* RawBytes();

    int RawLength() const { return rawLength_; }
    int EncodedLength() const { return encodedLength_; }

    void FreeBuffer();

private:
    // Releases the old buffer and allocates size bytes.
    unsigned char* Allocate(int size);

    unsigned char* buffer_ = nullptr;
    int32_t rawLength_ = 0;
    int32_t bufferSize_ = 0;
    int32_t encodedLength_ = 0;
    bool encoded_ = false;
};

// Decodes a stored cell (null counts as the empty text) and copies at most
// size of its bytes to out; returns the decoded count, which may be larger.
// Throws like EncodedBlob::RawBytes.
int CopyDecodedCell(const char* cell, unsigned char* out, int size);
