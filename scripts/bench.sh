#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs them, nine repetitions
# each, with the repetitions of all benchmarks interleaved in random order
# so that both sides of a pair meet the same machine load; each ratio is
# taken from the medians of the two sides and printed with its spread.
# Server benchmarks run when PELMOR_DB_NAME names a server
# (scripts/test_server.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/scripts/install_deps.sh"
cmake -S "$root" -B "$root/build/bench" -DCMAKE_BUILD_TYPE=Release -DMORVELAN_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build/bench" -j "$(nproc)" --target morvelan_bench
"$root/build/bench/bench/morvelan_bench" --benchmark_repetitions=9 \
    --benchmark_enable_random_interleaving=true "$@"
