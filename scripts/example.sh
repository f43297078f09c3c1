#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the example caller.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/scripts/install_deps.sh"
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build/release" -j "$(nproc)"
QUILMORA_LOG_LEVELS=${QUILMORA_LOG_LEVELS:-0} "$root/build/release/example_caller"
