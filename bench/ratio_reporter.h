// Pairs each benchmark with its baseline and prints, after the run, the
// ratio of their median times (or rates) over the repetitions, its spread
// and whether it meets its goal.
#pragma once

#include <string>

struct BenchmarkPair {
    std::string measured;
    std::string baseline;
    double goal;         // the ratio to stay within
    bool higherIsBetter; // true for throughput (bytes per second)
};

// Registers a pair at static initialisation; returns a dummy for that.
int RegisterBenchmarkPair(const BenchmarkPair& pair);
