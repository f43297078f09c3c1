// Error words that the stand-in's pass-through operations write.
#pragma once

#include <cstdint>

enum PelmorErrorWord : uint32_t {
    PELMOR_SUCCESS = 0,
    PELMOR_NOT_FOUND = 1,         // nothing stored under that key
    PELMOR_INVALID_INPUT = 3,     // a null pointer, an unterminated text, a value out of range
    PELMOR_NO_MEMORY = 5,
    PELMOR_BUFFER_TOO_SMALL = 6,  // the caller's record or buffer cannot hold the value
};
