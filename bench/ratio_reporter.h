// Pairs each benchmark with its baseline and prints the ratio of their
// times after the run: "<name>: <ratio> x baseline (goal ...)".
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
