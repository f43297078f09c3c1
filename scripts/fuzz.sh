#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and the sanitizers and runs each
# for FUZZ_SECONDS (default 60) from the corpus in tests/fuzz/corpus. A crash
# fails the script; new inputs go to a scratch copy, not into the repository.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-60}
build="$root/build/fuzz"

bash "$root/scripts/install_deps.sh"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug \
    -DMORVELAN_SANITIZE=ON -DMORVELAN_FUZZ=ON -DMORVELAN_BUILD_TESTS=OFF \
    -DMORVELAN_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target fuzz_targets

scratch=$(mktemp -d /tmp/morvelan-fuzz-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
config_dir="$scratch/config"
mkdir -p "$config_dir"
for target in "$build"/tests/fuzz/*_fuzz; do
    name=$(basename "$target" _fuzz)
    mkdir -p "$scratch/$name"
    [[ -d "$root/tests/fuzz/corpus/$name" ]] && cp -r "$root/tests/fuzz/corpus/$name/." "$scratch/$name/"
    echo "fuzzing $name for ${seconds}s"
    log="$scratch/$name.log"
    if ! (cd "$scratch" && DORNHELM_CONFIG_DIR="$config_dir" QUILMORA_LOG_LEVELS=0 \
        "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
        -print_final_stats=1 "$scratch/$name" >"$log" 2>&1); then
        tail -n 60 "$log"
        echo "fuzz target $name failed" >&2
        exit 1
    fi
    tail -n 4 "$log"
done
