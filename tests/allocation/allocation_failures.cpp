#include "tests/allocation/allocation_failures.h"

#include <cstdlib>
#include <new>

#include "platform/quilmora/quilmora_control.h"

namespace {

struct Countdown {
    bool armed = false;
    bool happened = false;
    uint64_t remaining = 0;
    uint64_t seen = 0;
};

thread_local Countdown countdown;

// True when this allocation is the one to fail. The logging stand-in's own
// allocations are neither failed nor counted.
bool FailThisOne() {
    Countdown& state = countdown;
    if (!state.armed || QuilmoraInsideLogMessage()) return false;
    ++state.seen;
    if (state.happened || --state.remaining != 0) return false;
    state.happened = true;
    return true;
}

void* Allocate(std::size_t size) noexcept {
    if (FailThisOne()) return nullptr;
    return std::malloc(size != 0 ? size : 1);
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) noexcept {
    if (FailThisOne()) return nullptr;
    const auto align = static_cast<std::size_t>(alignment);
    const std::size_t rounded = (size + align - 1) / align * align;
    return std::aligned_alloc(align, rounded != 0 ? rounded : align);
}

void* OrThrow(void* memory) {
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
}

}  // namespace

AllocationFailure::AllocationFailure(uint64_t nth) { countdown = {nth != 0, false, nth, 0}; }

AllocationFailure::~AllocationFailure() { countdown = {}; }

bool AllocationFailure::Happened() const { return countdown.happened; }

uint64_t AllocationFailure::Seen() const { return countdown.seen; }

void* operator new(std::size_t size) { return OrThrow(Allocate(size)); }
void* operator new[](std::size_t size) { return OrThrow(Allocate(size)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
    return OrThrow(AllocateAligned(size, alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return OrThrow(AllocateAligned(size, alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment,
                     const std::nothrow_t&) noexcept {
    return AllocateAligned(size, alignment);
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(memory);
}
