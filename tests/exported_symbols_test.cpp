// The built library exports exactly the names of exports/morvelan.def
// (and the loader's entry point), with their C names.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace {

// Name and ordinal of every export line.
std::map<std::string, int> ExportsInDefinitionFile() {
    std::map<std::string, int> exports;
    std::ifstream def(MORVELAN_DEF_PATH);
    std::regex exportLine(R"(^\s*([A-Za-z_]\w*)\s+@(\d+)\s*$)");
    std::string line;
    std::smatch match;
    while (std::getline(def, line)) {
        if (std::regex_match(line, match, exportLine)) exports[match[1]] = std::stoi(match[2]);
    }
    return exports;
}

std::set<std::string> NamesInDefinitionFile() {
    std::set<std::string> names{"DllMain"};
    for (const auto& entry : ExportsInDefinitionFile()) names.insert(entry.first);
    return names;
}

// The whole exported interface of the library.
const std::map<std::string, int> kInterface = {
    {"GetTQAdminSetting", 1},
    {"SetTQAdminSetting", 2},
    {"FreeTQAdminSetting", 3},
    {"ReadZDVTRFeatures", 4},
    {"WriteZDVTRFeatures", 5},
    {"ReadZDVTRFeatureByID", 6},
    {"WriteZDVTRFeatureByID", 7},
    {"DeleteOldEvtAccountRecord", 8},
    {"GetVTRUrl", 9},
    {"SetVTRUrl", 10},
    {"GetRedirectedClientsCount", 11},
    {"UpdateRedirectedClientsCount", 12},
    {"GetVTRBuildNumber", 13},
    {"GetMySqlSettings", 14},
    {"SetMySqlSettings", 15},
    {"GetVtrMiscInfo", 16},
    {"SetVtrMiscInfo", 17},
    {"GetGenericData", 18},
    {"SetGenericData", 19},
    {"KXGetDataByType", 20},
    {"KXSetDataByType", 21},
    {"KXOpenDatabase", 22},
    {"KXCloseDatabase", 23},
    {"GetVtrBuildInfo", 24},
    {"SetVtrBuildInfo", 25},
    {"GetDataByType", 26},
    {"SetDataByType", 27},
    {"OpenDatabase", 28},
    {"CloseDatabase", 29},
    {"ExportWebConUser", 30},
    {"ImportWebConUser", 31},
    {"GetUserListForPendingTask", 32},
    {"AddTaskToReportQueue", 33},
    {"GetAvailabeRptProcTask", 34},
    {"GetNextRptProcTaskForClient", 35},
    {"RemoveRptProcTask", 36},
    {"GetAdmnPatchMgmtServers", 37},
    {"AddAdmnPMServer", 38},
    {"GetAdmnPatchMgmtSettings", 39},
    {"UpdateAdmnPMSettings", 40},
    {"UpdatePatchMgmtFilters", 41},
    {"GetPatchMgmtFilters", 42},
    {"GetPMServerInfo", 43},
    {"UpdatePMServerAnchor", 44},
    {"GetMasterPMServer", 45},
    {"BeginTransaction", 46},
    {"CommitTransaction", 47},
    {"RollbackTransaction", 48},
    {"RemovePMServer", 49},
    {"GetPatchScanNowSettings", 50},
    {"SetPatchScanNowSettings", 51},
    {"GetPatchODInstallSettings", 52},
    {"GetPMSVersionList", 53},
    {"SetPMSVersionList", 54},
    {"FreePMSVersionList", 55},
    {"GetPMServerInfoEx", 56},
    {"FreePMServerInfoEx", 57},
    {"SetPMServerStatus", 58},
    {"GetPMServerAlert", 59},
    {"GetAllPMServerSettings", 60},
    {"FreeAllPMServerSettings", 61},
    {"AddPMSValidations", 62},
    {"ReAddTaskToReportQueue", 63},
    {"SetVTRSecurityKey", 66},
    {"GetVTRSecurityKey", 67},
    {"FreeVtrSecurityKey", 68},
};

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

TEST(ExportedSymbols, DefinitionFileListsTheWholeInterfaceWithItsOrdinals) {
    EXPECT_EQ(ExportsInDefinitionFile(), kInterface);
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
