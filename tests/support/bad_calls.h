// A table of export calls that must be refused: each returns false and,
// where it has a status word, writes the expected value.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

constexpr uint32_t kNoStatus = 0xFFFFFFFFu;   // the call has no status word
constexpr uint32_t kAnyStatus = 0xFFFFFFFEu;  // only the false result is checked

struct BadCall {
    const char* name;
    std::function<bool(uint32_t* status)> call;
    uint32_t expectedStatus;
};

inline void ExpectRefused(const std::vector<BadCall>& calls) {
    for (const BadCall& bad : calls) {
        uint32_t status = 0xABCDEF;
        EXPECT_FALSE(bad.call(&status)) << bad.name;
        if (bad.expectedStatus != kNoStatus && bad.expectedStatus != kAnyStatus) {
            EXPECT_EQ(status, bad.expectedStatus) << bad.name;
        }
    }
}
