// Makes one chosen allocation of the calling thread fail, for tests of
// what the library does when memory runs out. The binary that links it has
// the global operator new and delete (every form) replaced with ones that
// forward to malloc and free; nothing fails unless a test arms a failure.
#pragma once

#include <cstdint>

// While it lives, the nth allocation through operator new of this thread
// (counted from its construction, from 1) fails: the throwing forms throw
// std::bad_alloc, the nothrow forms give null. Later allocations succeed.
// Allocations inside the logging stand-in are not counted and never fail,
// so that a failing call's records are whole.
class AllocationFailure {
public:
    explicit AllocationFailure(uint64_t nth);
    ~AllocationFailure();
    AllocationFailure(const AllocationFailure&) = delete;
    AllocationFailure& operator=(const AllocationFailure&) = delete;

    // True once the chosen allocation has been made to fail.
    bool Happened() const;
    // Allocations of this thread since construction, the logging's aside.
    uint64_t Seen() const;
};
