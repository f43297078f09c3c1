#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <vector>

#include "bench/ratio_reporter.h"

namespace {

std::vector<BenchmarkPair>& Pairs() {
    static std::vector<BenchmarkPair> pairs;
    return pairs;
}

// Keeps, besides the console output, the best per-iteration time (and
// rate) of each benchmark over its repetitions: the least disturbed run on
// a shared machine.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        std::vector<Run> aggregates;
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate) {
                aggregates.push_back(run);
            } else if (!run.error_occurred) {
                Keep(run.run_name.str(), run);
            }
        }
        // Repeated benchmarks show only their aggregates.
        ConsoleReporter::ReportRuns(aggregates.empty() ? runs : aggregates);
    }

    void PrintRatios() const {
        std::printf("\n%-84s %8s %10s\n", "benchmark / baseline", "ratio", "goal");
        for (const BenchmarkPair& pair : Pairs()) PrintRatio(pair);
    }

private:
    void Keep(const std::string& name, const Run& run) {
        const double time = run.GetAdjustedRealTime();
        auto kept = times_.find(name);
        if (kept == times_.end() || time < kept->second) times_[name] = time;
        auto rate = run.counters.find("bytes_per_second");
        if (rate != run.counters.end() && rate->second > rates_[name]) rates_[name] = rate->second;
    }

    void PrintRatio(const BenchmarkPair& pair) const {
        const auto& values = pair.higherIsBetter ? rates_ : times_;
        auto measured = values.find(pair.measured);
        auto baseline = values.find(pair.baseline);
        if (measured == values.end() || baseline == values.end() || baseline->second == 0) return;
        double ratio = measured->second / baseline->second;
        bool met = pair.higherIsBetter ? ratio >= pair.goal : ratio <= pair.goal;
        std::printf("%-84s %8.3f %s%8.3f %s\n", (pair.measured + " / " + pair.baseline).c_str(),
                    ratio, pair.higherIsBetter ? ">=" : "<=", pair.goal, met ? "met" : "NOT MET");
    }

    std::map<std::string, double> times_;
    std::map<std::string, double> rates_;
};

}  // namespace

int RegisterBenchmarkPair(const BenchmarkPair& pair) {
    Pairs().push_back(pair);
    return 0;
}

int main(int argc, char** argv) {
    std::string directory =
        (std::filesystem::temp_directory_path() / "morvelan-bench-XXXXXX").string();
    if (mkdtemp(&directory[0]) == nullptr) return 1;
    setenv("DORNHELM_CONFIG_DIR", directory.c_str(), 1);
    setenv("QUILMORA_LOG_LEVELS", "0", 0);

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    std::filesystem::remove_all(directory);
    return 0;
}
