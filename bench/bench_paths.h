// Where the benchmarks' local settings file lives (set up by bench_main).
#pragma once

#include <cstdlib>
#include <string>

inline std::string BenchDatabasePath() {
    return std::string(std::getenv("DORNHELM_CONFIG_DIR")) + "/morvelan.db";
}
