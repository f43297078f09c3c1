#include "dornhelm.h"
#include "dornhelm_control.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "../windows/win32_shim.h"

namespace {

struct DirectoryState {
    std::mutex mutex;
    bool overridden = false;
    std::u16string directory;
    bool fail = false;
};

DirectoryState& State() {
    static DirectoryState state;
    return state;
}

bool DirectoryFromEnvironment(std::u16string& directory) {
    const char* value = std::getenv("DORNHELM_CONFIG_DIR");
    if (value == nullptr || *value == 0) return false;
    int units = MultiByteToWideChar(CP_UTF8, 0, value, -1, nullptr, 0);
    if (units <= 1) return false;
    directory.resize(static_cast<size_t>(units));
    if (MultiByteToWideChar(CP_UTF8, 0, value, -1, &directory[0], units) != units) return false;
    directory.pop_back();  // the terminator
    if (directory.back() != u'/') directory += u'/';
    return true;
}

}  // namespace

uint8_t GetAdmnConConfigDir(char16_t* buffer, uint32_t bufferBytes) {
    try {
        DirectoryState& state = State();
        std::u16string directory;
        bool overridden;
        {
            std::lock_guard<std::mutex> hold(state.mutex);
            if (state.fail) return 0;
            overridden = state.overridden;
            directory = state.directory;
        }
        if (!overridden && !DirectoryFromEnvironment(directory)) return 0;
        size_t units = bufferBytes / sizeof(char16_t);
        if (buffer == nullptr || directory.size() + 1 > units) return 0;
        std::memcpy(buffer, directory.c_str(), (directory.size() + 1) * sizeof(char16_t));
        return 1;
    } catch (...) {
        return 0;
    }
}

void DornhelmSetConfigDir(const std::u16string& directory) {
    std::lock_guard<std::mutex> hold(State().mutex);
    State().overridden = true;
    State().directory = directory;
}

void DornhelmResetConfigDir() {
    std::lock_guard<std::mutex> hold(State().mutex);
    State().overridden = false;
    State().directory.clear();
}

void DornhelmSetFailure(bool fail) {
    std::lock_guard<std::mutex> hold(State().mutex);
    State().fail = fail;
}
