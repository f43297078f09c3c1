// A planned failure of the next operation of one family of the stand-in,
// the family's call record, and the writing of its error words.
#pragma once

#include <cstdint>
#include <mutex>
#include <utility>

namespace pelmor {

class FaultPlan {
public:
    void FailWith(uint32_t errorWord) {
        kind_ = Kind::WriteError;
        errorWord_ = errorWord;
    }
    void FailSilently() { kind_ = Kind::Silent; }
    void Clear() { kind_ = Kind::None; }

    // True when the operation now starting is planned to fail; the planned
    // error word is written where one was chosen and an address is given.
    bool Trip(uint32_t* error) {
        const Kind kind = std::exchange(kind_, Kind::None);
        if (kind == Kind::WriteError && error != nullptr) *error = errorWord_;
        return kind != Kind::None;
    }

private:
    enum class Kind { None, WriteError, Silent };
    Kind kind_ = Kind::None;
    uint32_t errorWord_ = 0;
};

// The lock, planned fault and call record of one family. Operations hold
// lock and call Begin; the test controls take the lock themselves.
template <typename Call>
class FamilyControl {
public:
    std::mutex lock;

    // Records the call; true when a planned fault ends it.
    bool Begin(const Call& call, uint32_t* error) {
        RecordOnly(call);
        return fault_.Trip(error);
    }
    // Records a call of an operation that cannot fail.
    void RecordOnly(const Call& call) {
        lastCall_ = call;
        ++callCount_;
    }

    void FailWith(uint32_t errorWord) {
        std::lock_guard<std::mutex> guard(lock);
        fault_.FailWith(errorWord);
    }
    void FailSilently() {
        std::lock_guard<std::mutex> guard(lock);
        fault_.FailSilently();
    }
    Call LastCall() {
        std::lock_guard<std::mutex> guard(lock);
        return lastCall_;
    }
    uint64_t CallCount() {
        std::lock_guard<std::mutex> guard(lock);
        return callCount_;
    }
    void Reset() {
        std::lock_guard<std::mutex> guard(lock);
        fault_.Clear();
        lastCall_ = Call{};
        callCount_ = 0;
    }

private:
    FaultPlan fault_;
    Call lastCall_{};
    uint64_t callCount_ = 0;
};

// Writes errorWord where an address is given; nonzero when it is 0 (success).
inline uint8_t Report(uint32_t* error, uint32_t errorWord) {
    if (error != nullptr) *error = errorWord;
    return errorWord == 0;
}

}  // namespace pelmor
