// Bounded reads and copies of the fixed-size text members of records.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

// The text of a member, read no further than its size even without a NUL.
template <size_t N>
std::string TextOf(const char (&member)[N]) {
    return std::string(member, strnlen(member, N));
}

// Copies at most N - 1 characters of source and a NUL into member.
template <size_t N>
void CopyBounded(char (&member)[N], const char* source) {
    const size_t length = strnlen(source, N - 1);
    std::memcpy(member, source, length);
    member[length] = '\0';
}
