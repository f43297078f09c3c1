/*
 * Turns each log call into a record and offers it to two independent destinations: an in-memory
 * list while capture is on, and a text sink when the level mask admits the level. One process-wide
 * state, guarded by its mutex, holds the sink, the mask and the list. A separate per-thread
 * counter tells whether the thread is inside a logging call. The environment is read once, at the
 * first message, so later changes to the variables have no effect.
 */
#include "quilmora.h"
#include "quilmora_control.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace {

constexpr size_t kMaxText = 8192;

struct LogState {
    std::mutex mutex;
    FILE* file = nullptr;
    bool opened = false;
    uint32_t levelMask = 0xFFFFFFFFu;
    bool capturing = false;
    std::vector<QuilmoraRecord> captured;
};

thread_local int logMessageDepth = 0;

// Marks the calling thread as inside LogMessage while it lives.
class InsideLogMessage {
public:
    InsideLogMessage() { ++logMessageDepth; }
    ~InsideLogMessage() { --logMessageDepth; }
};

LogState& State() {
    static LogState* state = new LogState;  // never destroyed: logging may run at exit
    return *state;
}

// Caller holds the mutex.
void OpenSinkOnce(LogState& state) {
    if (state.opened) return;
    state.opened = true;
    if (const char* mask = std::getenv("QUILMORA_LOG_LEVELS")) {
        // Base 0 accepts decimal, octal and hexadecimal: "0x5" lets through errors (1) and
        // warnings (4). Text without a number gives 0, which silences the sink but not a capture.
        state.levelMask = static_cast<uint32_t>(std::strtoul(mask, nullptr, 0));
    }
    if (const char* path = std::getenv("QUILMORA_LOG_FILE")) {
        // If the open fails, file stays null and lines go to standard error; opened is already
        // set, so it is not tried again.
        state.file = std::fopen(path, "a");
    }
}

std::string Safe(const char* text) { return text != nullptr ? text : ""; }

void WriteLine(FILE* sink, const QuilmoraRecord& record) {
    char stamp[32] = "";
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    if (localtime_r(&now, &parts) != nullptr) {
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &parts);
    }
    std::fprintf(sink, "%s %u %s %s %s:%u %s\n", stamp, record.level, record.module.c_str(),
                 record.function.c_str(), record.sourceFile.c_str(), record.line,
                 record.text.c_str());
    std::fflush(sink);
}

// True when a record of this level is kept or written.
bool Wanted(LogState& state, uint32_t level) {
    // The lock ends with this function, because LogMessage takes the same non-recursive mutex
    // again after formatting.
    std::lock_guard<std::mutex> hold(state.mutex);
    OpenSinkOnce(state);
    return state.capturing || (state.levelMask & level) != 0;
}

}  // namespace

void LogMessage(uint32_t level, const char* module, const char* function, const char* sourceFile,
                uint32_t line, const char* format, ...) {
    const InsideLogMessage inside;
    try {
        LogState& state = State();
        if (!Wanted(state, level)) return;
        char text[kMaxText];
        text[0] = 0;
        if (format != nullptr) {
            va_list args;
            va_start(args, format);
            // Longer text is cut to 8191 characters plus the terminator.
            std::vsnprintf(text, sizeof text, format, args);
            va_end(args);
        }
        QuilmoraRecord record{level, Safe(module), Safe(function), Safe(sourceFile), line, text};
        std::lock_guard<std::mutex> hold(state.mutex);
        // Both conditions are tested again, since another thread may have switched capture after
        // Wanted released the mutex.
        if (state.capturing) state.captured.push_back(record);
        if ((state.levelMask & level) != 0) WriteLine(state.file ? state.file : stderr, record);
    } catch (...) {
        // Logging never fails its caller.
    }
}

bool QuilmoraInsideLogMessage() { return logMessageDepth > 0; }

void QuilmoraStartCapture() {
    LogState& state = State();
    std::lock_guard<std::mutex> hold(state.mutex);
    state.captured.clear();
    state.capturing = true;
}

void QuilmoraStopCapture() {
    LogState& state = State();
    std::lock_guard<std::mutex> hold(state.mutex);
    state.capturing = false;
    // Records not yet taken are lost here, so take them before stopping.
    state.captured.clear();
}

std::vector<QuilmoraRecord> QuilmoraTakeCaptured() {
    LogState& state = State();
    std::lock_guard<std::mutex> hold(state.mutex);
    std::vector<QuilmoraRecord> taken;
    // The swap empties the list but leaves capture running.
    taken.swap(state.captured);
    return taken;
}
