#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs them, nine repetitions
# each; the ratios to the baselines are taken from the best repetition of
# each side. Server
# benchmarks run when PELMOR_DB_NAME names a server (scripts/test_server.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/scripts/install_deps.sh"
cmake -S "$root" -B "$root/build/bench" -DCMAKE_BUILD_TYPE=Release -DMORVELAN_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build/bench" -j "$(nproc)" --target morvelan_bench
"$root/build/bench/bench/morvelan_bench" --benchmark_repetitions=9 "$@"
