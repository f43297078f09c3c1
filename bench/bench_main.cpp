#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"

namespace {

std::vector<BenchmarkPair>& Pairs() {
    static std::vector<BenchmarkPair> pairs;
    return pairs;
}

// The q-quantile of sorted values, interpolated between neighbours.
double Quantile(const std::vector<double>& sorted, double q) {
    const double position = q * static_cast<double>(sorted.size() - 1);
    const size_t below = static_cast<size_t>(position);
    const size_t above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (position - static_cast<double>(below)) * (sorted[above] - sorted[below]);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return Quantile(values, 0.5);
}

// Half the interquartile range of the ratios of every measured repetition
// to every baseline repetition.
double RatioSpread(const std::vector<double>& measured, const std::vector<double>& baseline) {
    std::vector<double> ratios;
    for (double m : measured) {
        for (double b : baseline) ratios.push_back(m / b);
    }
    std::sort(ratios.begin(), ratios.end());
    return (Quantile(ratios, 0.75) - Quantile(ratios, 0.25)) / 2;
}

// Keeps, besides the console output, the time per iteration (and rate) of
// every repetition of each benchmark. With the repetitions of all
// benchmarks interleaved, both sides of a pair are measured across the same
// stretch of machine load, and a ratio of their medians holds from run to
// run. Repeated benchmarks show only their aggregates (and one failure).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        std::vector<Run> shown;
        for (const Run& run : runs) {
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) Keep(name, run);
            const bool firstFailure = run.error_occurred && failed_.insert(name).second;
            if (run.run_type == Run::RT_Aggregate || firstFailure ||
                (run.repetitions <= 1 && !run.error_occurred)) {
                shown.push_back(run);
            }
        }
        if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
    }

    void PrintRatios() const {
        std::printf("\n%-84s %8s %7s %10s\n", "benchmark / baseline", "ratio", "spread", "goal");
        for (const BenchmarkPair& pair : Pairs()) PrintRatio(pair);
    }

private:
    void Keep(const std::string& name, const Run& run) {
        times_[name].push_back(run.real_accumulated_time / static_cast<double>(run.iterations));
        auto rate = run.counters.find("bytes_per_second");
        if (rate != run.counters.end()) rates_[name].push_back(rate->second);
    }

    void PrintRatio(const BenchmarkPair& pair) const {
        const auto& values = pair.higherIsBetter ? rates_ : times_;
        auto measured = values.find(pair.measured);
        auto baseline = values.find(pair.baseline);
        if (measured == values.end() || baseline == values.end()) return;
        const double ratio = Median(measured->second) / Median(baseline->second);
        const bool met = pair.higherIsBetter ? ratio >= pair.goal : ratio <= pair.goal;
        std::printf("%-84s %8.3f %7.3f %s%8.3f %s\n",
                    (pair.measured + " / " + pair.baseline).c_str(), ratio,
                    RatioSpread(measured->second, baseline->second),
                    pair.higherIsBetter ? ">=" : "<=", pair.goal, met ? "met" : "NOT MET");
    }

    std::map<std::string, std::vector<double>> times_;
    std::map<std::string, std::vector<double>> rates_;
    std::set<std::string> failed_;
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
