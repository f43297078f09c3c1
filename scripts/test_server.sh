#!/usr/bin/env bash
# Starts or stops a private MariaDB server for the tests.
#   test_server.sh start DIR [OPTION...]
#                              initialises DIR, starts the server on a unix
#                              socket and a loopback port, with any further
#                              server options (--binlog-format=STATEMENT, say),
#                              creates the test database and user, writes
#                              DIR/env (to source)
#   test_server.sh stop DIR    stops it
#   test_server.sh resume DIR  starts a stopped server again, same socket and port
#   test_server.sh freeze DIR  suspends the server's process (SIGSTOP): its
#                              sockets stay open and nothing answers
#   test_server.sh thaw DIR    lets a frozen server run on (SIGCONT)
set -euo pipefail

command=${1:?start or stop}
dir=${2:?data directory}
shift 2
database=morvelan_test
user=morvelan
password="mv-test-$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')"
proxy_key="mv-key-$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')"

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}

run_as=()
[[ $(id -u) -eq 0 ]] && run_as=(--user=root)

# Runs mariadbd on DIR's data, socket, saved port and saved options, and
# waits until it answers.
launch() {
    local port options=()
    port=$(cat "$dir/port")
    [[ -f "$dir/options" ]] && mapfile -t options <"$dir/options"
    mariadbd --no-defaults "${run_as[@]}" --datadir="$dir/data" --socket="$dir/mysqld.sock" \
        --port="$port" --bind-address=127.0.0.1 --pid-file="$dir/mysqld.pid" \
        --log-error="$dir/error.log" --character-set-server=utf8mb4 \
        --collation-server=utf8mb4_general_ci --default-storage-engine=InnoDB \
        --innodb-buffer-pool-size=64M --innodb-flush-log-at-trx-commit=2 \
        --max-connections=500 --skip-name-resolve "${options[@]}" </dev/null >/dev/null 2>&1 &
    for _ in $(seq 1 120); do
        if mariadb-admin --no-defaults --socket="$dir/mysqld.sock" -uroot ping >/dev/null 2>&1; then
            return 0
        fi
        sleep 0.5
    done
    echo "test server did not start; see $dir/error.log" >&2
    return 1
}

start() {
    mkdir -p "$dir"
    mariadb-install-db --no-defaults "${run_as[@]}" --datadir="$dir/data" \
        --auth-root-authentication-method=normal --skip-test-db >"$dir/install.log" 2>&1
    free_port >"$dir/port"
    : >"$dir/options"
    (($#)) && printf '%s\n' "$@" >"$dir/options"
    launch
    local port
    port=$(cat "$dir/port")
    mariadb --no-defaults --socket="$dir/mysqld.sock" -uroot <<SQL
CREATE DATABASE $database CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;
CREATE USER '$user'@'localhost' IDENTIFIED BY '$password';
CREATE USER '$user'@'127.0.0.1' IDENTIFIED BY '$password';
GRANT ALL ON $database.* TO '$user'@'localhost';
GRANT ALL ON $database.* TO '$user'@'127.0.0.1';
GRANT PROCESS, CONNECTION ADMIN ON *.* TO '$user'@'localhost';
GRANT PROCESS, CONNECTION ADMIN ON *.* TO '$user'@'127.0.0.1';
SQL
    cat >"$dir/env" <<ENV
export PELMOR_DB_SOCKET='$dir/mysqld.sock'
export PELMOR_DB_HOST='127.0.0.1'
export PELMOR_DB_PORT='$port'
export PELMOR_DB_USER='$user'
export PELMOR_DB_PASSWORD='$password'
export PELMOR_DB_NAME='$database'
export PELMOR_PMS_PROXY_KEY='$proxy_key'
export MORVELAN_TEST_SERVER_DIR='$dir'
ENV
    echo "test server running on $dir/mysqld.sock and 127.0.0.1:$port"
}

stop() {
    [[ -f "$dir/mysqld.pid" ]] || return 0
    local pid
    pid=$(cat "$dir/mysqld.pid")
    kill "$pid" 2>/dev/null || true
    kill -CONT "$pid" 2>/dev/null || true  # a frozen server acts on the TERM only once thawed
    for _ in $(seq 1 60); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.5
    done
    kill -9 "$pid" 2>/dev/null || true
}

case "$command" in
    start) start "$@" ;;
    stop) stop ;;
    resume) launch ;;
    freeze) kill -STOP "$(cat "$dir/mysqld.pid")" ;;
    thaw) kill -CONT "$(cat "$dir/mysqld.pid")" ;;
    *) echo "unknown command: $command" >&2; exit 2 ;;
esac
