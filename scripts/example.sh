#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the example caller.
# The server families run against a private MariaDB server started here,
# whose tables are made from tests/server/schema.sql as the management
# server's other components would make them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/scripts/install_deps.sh"
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build/release" -j "$(nproc)"

server_dir=$(mktemp -d /tmp/morvelan-example-db-XXXXXX)
cleanup() {
    bash "$root/scripts/test_server.sh" stop "$server_dir" || true
    rm -rf "$server_dir"
}
trap cleanup EXIT INT TERM
bash "$root/scripts/test_server.sh" start "$server_dir" >/dev/null
# shellcheck disable=SC1091
source "$server_dir/env"
run_sql() {
    mariadb --no-defaults --socket="$PELMOR_DB_SOCKET" -u"$PELMOR_DB_USER" \
        -p"$PELMOR_DB_PASSWORD" "$PELMOR_DB_NAME"
}
# The command-line client needs another delimiter around the procedure body.
sed -e 's|^CREATE OR REPLACE PROCEDURE|DELIMITER //\nCREATE OR REPLACE PROCEDURE|' \
    -e 's|^END;$|END //\nDELIMITER ;|' "$root/tests/server/schema.sql" | run_sql
# The one row of the scan-now option, which the management server's own
# components insert; the library only reads and updates it.
echo "INSERT INTO pm_patch_scan_settings (scan_mode) VALUES (0);" | run_sql

QUILMORA_LOG_LEVELS=${QUILMORA_LOG_LEVELS:-0} "$root/build/release/example_caller"
