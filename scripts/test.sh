#!/usr/bin/env bash
# Installs what is missing, builds, starts a private MariaDB server and runs
# every test: once in a plain build, once with the address and
# undefined-behaviour sanitizers, then each fuzz target for a bounded time.
# The tests of concurrent updates run once more on a second private server
# whose binary log is in STATEMENT format.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

bash "$root/scripts/install_deps.sh"

server_dir=$(mktemp -d /tmp/morvelan-mariadb-XXXXXX)
statement_server_dir=$(mktemp -d /tmp/morvelan-mariadb-statement-XXXXXX)
cleanup() {
    for dir in "$server_dir" "$statement_server_dir"; do
        bash "$root/scripts/test_server.sh" stop "$dir" || true
        rm -rf "$dir"
    done
}
trap cleanup EXIT INT TERM
bash "$root/scripts/test_server.sh" start "$server_dir"
bash "$root/scripts/test_server.sh" start "$statement_server_dir" \
    --log-bin=mariadb-bin --binlog-format=STATEMENT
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

# Such a server refuses InnoDB writes under READ COMMITTED.
run_on_statement_binlog_server() {
    (
        # shellcheck disable=SC1091
        source "$statement_server_dir/env"
        export MORVELAN_EXPECT_BINLOG_FORMAT=STATEMENT
        ctest --test-dir "$1" --output-on-failure --timeout 600 -R ConcurrentUpdates
    )
}

run_suite "$root/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_on_statement_binlog_server "$root/build/test"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    run_suite "$root/build/sanitize" -DCMAKE_BUILD_TYPE=Debug -DMORVELAN_SANITIZE=ON \
    -DMORVELAN_BUILD_BENCH=OFF
bash "$root/scripts/fuzz.sh"
