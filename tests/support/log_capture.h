// Log records captured from the logging stand-in during one test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/quilmora/quilmora.h"
#include "platform/quilmora/quilmora_control.h"

class LogCapture {
public:
    void Start() {
        seen_.clear();
        QuilmoraStartCapture();
    }
    void Stop() { QuilmoraStopCapture(); }

    // Every record written since Start.
    const std::vector<QuilmoraRecord>& Records() {
        for (auto& record : QuilmoraTakeCaptured()) seen_.push_back(record);
        return seen_;
    }
    bool Contains(uint32_t level, const std::string& function, const std::string& text) {
        for (const auto& record : Records()) {
            if (record.level == level && record.function == function && record.text == text) {
                return true;
            }
        }
        return false;
    }
    // True when a record of function at level has a text that begins with
    // prefix.
    bool ContainsStart(uint32_t level, const std::string& function, const std::string& prefix) {
        for (const auto& record : Records()) {
            if (record.level == level && record.function == function &&
                record.text.rfind(prefix, 0) == 0) {
                return true;
            }
        }
        return false;
    }
    // True when any record's text contains the fragment.
    bool AnyTextContains(const std::string& fragment) {
        for (const auto& record : Records()) {
            if (record.text.find(fragment) != std::string::npos) return true;
        }
        return false;
    }
    // True when every record (if any) names sourceFile.
    bool AllFrom(const std::string& sourceFile) {
        for (const auto& record : Records()) {
            if (record.sourceFile != sourceFile) return false;
        }
        return true;
    }
    void Clear() {
        Records();
        seen_.clear();
    }

private:
    std::vector<QuilmoraRecord> seen_;
};
