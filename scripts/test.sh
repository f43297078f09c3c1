#!/usr/bin/env bash
# Installs what is missing, builds, starts a private MariaDB server and runs
# every test: once in a plain build, once with the address and
# undefined-behaviour sanitizers, then each fuzz target for a bounded time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

bash "$root/scripts/install_deps.sh"

server_dir=$(mktemp -d /tmp/morvelan-mariadb-XXXXXX)
cleanup() {
    bash "$root/scripts/test_server.sh" stop "$server_dir" || true
    rm -rf "$server_dir"
}
trap cleanup EXIT INT TERM
bash "$root/scripts/test_server.sh" start "$server_dir"
# shellcheck disable=SC1091
source "$server_dir/env"
export MORVELAN_REQUIRE_SERVER=1

run_suite() {
    local build_dir=$1
    shift
    cmake -S "$root" -B "$build_dir" -DMORVELAN_WERROR=ON "$@" >/dev/null
    cmake --build "$build_dir" -j "$jobs"
    ctest --test-dir "$build_dir" -j "$jobs" --output-on-failure --timeout 600
}

run_suite "$root/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    run_suite "$root/build/sanitize" -DCMAKE_BUILD_TYPE=Debug -DMORVELAN_SANITIZE=ON \
    -DMORVELAN_BUILD_BENCH=OFF
bash "$root/scripts/fuzz.sh"
