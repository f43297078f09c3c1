// The built library exports exactly the names of exports/morvelan.def
// (and the loader's entry point), with their C names.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <string>

namespace {

std::set<std::string> NamesInDefinitionFile() {
    std::set<std::string> names{"DllMain"};
    std::ifstream def(MORVELAN_DEF_PATH);
    std::regex exportLine(R"(^\s*([A-Za-z_]\w*)\s+@(\d+)\s*$)");
    std::string line;
    std::smatch match;
    while (std::getline(def, line)) {
        if (std::regex_match(line, match, exportLine)) names.insert(match[1]);
    }
    return names;
}

std::set<std::string> DefinedDynamicSymbols() {
    std::set<std::string> names;
    std::string command = std::string("nm -D --defined-only --format=posix ") + MORVELAN_LIBRARY_PATH;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return names;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        std::string line(buffer);
        std::string name = line.substr(0, line.find(' '));
        char type = line.size() > name.size() + 1 ? line[name.size() + 1] : '?';
        if (type == 'T' || type == 'W' || type == 'D' || type == 'B' || type == 'V' || type == 'i') {
            names.insert(name);
        }
    }
    pclose(pipe);
    return names;
}

}  // namespace

TEST(ExportedSymbols, MatchTheDefinitionFileExactly) {
    std::set<std::string> expected = NamesInDefinitionFile();
    ASSERT_GT(expected.size(), 1u);
    EXPECT_EQ(DefinedDynamicSymbols(), expected);
}

TEST(ExportedSymbols, OrdinalsAreUnique) {
    std::ifstream def(MORVELAN_DEF_PATH);
    std::regex exportLine(R"(^\s*([A-Za-z_]\w*)\s+@(\d+)\s*$)");
    std::set<int> ordinals;
    std::string line;
    std::smatch match;
    int exports = 0;
    while (std::getline(def, line)) {
        if (!std::regex_match(line, match, exportLine)) continue;
        ++exports;
        EXPECT_TRUE(ordinals.insert(std::stoi(match[2])).second) << "ordinal reused: " << line;
    }
    EXPECT_GT(exports, 0);
}
