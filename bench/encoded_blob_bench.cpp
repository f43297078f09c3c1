// Encoding and decoding 64 KiB of random bytes against memcpy of the same
// bytes. The goal is 1 GB/s each; the ratio to memcpy is printed beside it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "bench/ratio_reporter.h"
#include "database/encoded_blob.h"

namespace {

constexpr int kBytes = 64 * 1024;

std::vector<unsigned char> RandomInput() {
    std::mt19937 generator(42);
    std::vector<unsigned char> bytes(kBytes);
    for (auto& byte : bytes) byte = static_cast<unsigned char>(generator());
    return bytes;
}

void BM_EncodeBinary(benchmark::State& state) {
    std::vector<unsigned char> input = RandomInput();
    std::vector<unsigned char> text(EncodedBufferSize(kBytes));
    for (auto _ : state) {
        benchmark::DoNotOptimize(EncodeBinary(input.data(), kBytes, text.data()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}

void BM_DecodeBinary(benchmark::State& state) {
    std::vector<unsigned char> input = RandomInput();
    std::vector<unsigned char> text(EncodedBufferSize(kBytes));
    EncodeBinary(input.data(), kBytes, text.data());
    std::vector<unsigned char> output(kBytes);
    for (auto _ : state) {
        benchmark::DoNotOptimize(DecodeBinary(text.data(), output.data()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}

void BM_Memcpy_Baseline(benchmark::State& state) {
    std::vector<unsigned char> input = RandomInput();
    std::vector<unsigned char> output(kBytes);
    for (auto _ : state) {
        std::memcpy(output.data(), input.data(), kBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}

BENCHMARK(BM_EncodeBinary);
BENCHMARK(BM_DecodeBinary);
BENCHMARK(BM_Memcpy_Baseline);

// 1 GB/s is about 0.02 of memcpy's rate for 64 KiB held in cache on this machine.
[[maybe_unused]] const int registered =
    RegisterBenchmarkPair({"BM_EncodeBinary", "BM_Memcpy_Baseline", 0.02, true}) +
    RegisterBenchmarkPair({"BM_DecodeBinary", "BM_Memcpy_Baseline", 0.02, true});

}  // namespace
