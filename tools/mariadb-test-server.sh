#!/usr/bin/env bash
# A private MariaDB server on 127.0.0.1 for the tests, with a data folder of
# its own. Source this file, then call zorvant_mariadb_start and, at the end,
# zorvant_mariadb_stop. The start exports ZORVANT_TEST_MYSQL_HOST, _PORT,
# _USER and _PASSWORD for the tests (and _NODB_USER, a user that cannot see
# the database "shipslog", and _BLANK_USER, whose password is the test
# password followed by a blank, and _LIMITED_USER, who may read and create
# shipslog's tables logbook, notes and waypoint and only write and create
# track). The server's default sql_mode holds
# ANSI_QUOTES and NO_BACKSLASH_ESCAPES, which the program's sessions must undo;
# ZORVANT_MARIADB_SQL_MODE, when set, is the default sql_mode instead.

zorvant_mariadb_start() {
  local root
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  ZORVANT_MARIADB_BASE=${ZORVANT_MARIADB_BASE:-$root/build/mariadb-test}
  local base=$ZORVANT_MARIADB_BASE
  local port=${ZORVANT_MARIADB_PORT:-$((33060 + RANDOM % 2000))}
  local mysqld=/usr/sbin/mariadbd
  if [ ! -x "$mysqld" ] || ! command -v mariadb-install-db >/dev/null; then
    echo "mariadb-test-server: no MariaDB server installed (tools/setup.sh installs it); the MySQL tests cannot run" >&2
    return 0
  fi
  zorvant_mariadb_stop
  rm -rf "$base"
  mkdir -p "$base"
  local user_opt=()
  if [ "$(id -u)" -eq 0 ]; then user_opt=(--user=root); fi
  if ! mariadb-install-db --no-defaults "${user_opt[@]}" --datadir="$base/data" \
      --auth-root-authentication-method=socket --skip-test-db >"$base/install.log" 2>&1; then
    echo "mariadb-test-server: mariadb-install-db failed (see $base/install.log)" >&2
    return 1
  fi
  # A random port may be taken by another socket of the machine: a start
  # that fails to bind tries another one.
  local attempt started=""
  for attempt in 1 2 3 4 5; do
    : >"$base/error.log"
    "$mysqld" --no-defaults "${user_opt[@]}" --datadir="$base/data" --socket="$base/mysqld.sock" \
      --pid-file="$base/mysqld.pid" --bind-address=127.0.0.1 --port="$port" \
      --log-error="$base/error.log" --innodb-buffer-pool-size=64M --skip-name-resolve \
      --sql-mode="${ZORVANT_MARIADB_SQL_MODE:-ANSI_QUOTES,NO_BACKSLASH_ESCAPES,STRICT_TRANS_TABLES}" \
      >/dev/null 2>&1 &
    ZORVANT_MARIADB_PID=$!
    local i
    for i in $(seq 1 150); do
      if mariadb-admin --no-defaults --socket="$base/mysqld.sock" -uroot ping >/dev/null 2>&1; then started=1; break; fi
      if ! kill -0 "$ZORVANT_MARIADB_PID" 2>/dev/null; then break; fi
      sleep 0.1
    done
    # Still running but not answering yet: the next step tells.
    if [ -z "$started" ] && kill -0 "$ZORVANT_MARIADB_PID" 2>/dev/null; then started=1; fi
    [ -n "$started" ] && break
    wait "$ZORVANT_MARIADB_PID" 2>/dev/null || true
    ZORVANT_MARIADB_PID=""
    if [ -n "${ZORVANT_MARIADB_PORT:-}" ] || ! grep -q "Address already in use" "$base/error.log"; then break; fi
    port=$((33060 + RANDOM % 2000))
  done
  if [ -z "$started" ]; then
    echo "mariadb-test-server: server did not start (see $base/error.log)" >&2
    return 1
  fi
  # A fresh random password for each run; the file that holds it is owner-only.
  local password
  password="zt$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')"
  (umask 077; printf '%s\n' "$password" >"$base/test-user.pwd")
  if ! mariadb --no-defaults --socket="$base/mysqld.sock" -uroot <<SQL
CREATE DATABASE IF NOT EXISTS shipslog CHARACTER SET latin1;
CREATE DATABASE IF NOT EXISTS zorvant_other CHARACTER SET latin1;
CREATE USER 'zorvant_test'@'127.0.0.1' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON shipslog.* TO 'zorvant_test'@'127.0.0.1';
GRANT ALL PRIVILEGES ON zorvant_other.* TO 'zorvant_test'@'127.0.0.1';
CREATE USER 'zorvant_nodb'@'127.0.0.1' IDENTIFIED BY '$password';
CREATE USER 'zorvant_blank'@'127.0.0.1' IDENTIFIED BY '$password ';
GRANT ALL PRIVILEGES ON shipslog.* TO 'zorvant_blank'@'127.0.0.1';
GRANT ALL PRIVILEGES ON zorvant_other.* TO 'zorvant_nodb'@'127.0.0.1';
CREATE USER 'zorvant_limited'@'127.0.0.1' IDENTIFIED BY '$password';
GRANT SELECT, CREATE ON shipslog.logbook TO 'zorvant_limited'@'127.0.0.1';
GRANT SELECT, CREATE ON shipslog.notes TO 'zorvant_limited'@'127.0.0.1';
GRANT SELECT, CREATE ON shipslog.waypoint TO 'zorvant_limited'@'127.0.0.1';
GRANT INSERT, CREATE ON shipslog.track TO 'zorvant_limited'@'127.0.0.1';
FLUSH PRIVILEGES;
SQL
  then
    echo "mariadb-test-server: could not create the test database and user" >&2
    return 1
  fi
  export ZORVANT_TEST_MYSQL_HOST=127.0.0.1
  export ZORVANT_TEST_MYSQL_PORT=$port
  export ZORVANT_TEST_MYSQL_USER=zorvant_test
  export ZORVANT_TEST_MYSQL_PASSWORD=$password
  export ZORVANT_TEST_MYSQL_NODB_USER=zorvant_nodb
  # Its password is the test password followed by a blank.
  export ZORVANT_TEST_MYSQL_BLANK_USER=zorvant_blank
  # Same password as the test user.
  export ZORVANT_TEST_MYSQL_LIMITED_USER=zorvant_limited
  # The client library takes the port from here when none is given.
  export MYSQL_TCP_PORT=$port
  echo "mariadb-test-server: running on 127.0.0.1:$port (pid $ZORVANT_MARIADB_PID)"
}

zorvant_mariadb_stop() {
  local base=${ZORVANT_MARIADB_BASE:-}
  local pid=${ZORVANT_MARIADB_PID:-}
  if [ -z "$pid" ] && [ -n "$base" ] && [ -f "$base/mysqld.pid" ]; then pid=$(cat "$base/mysqld.pid" 2>/dev/null || true); fi
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    local i
    for i in $(seq 1 100); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
  fi
  ZORVANT_MARIADB_PID=""
  unset ZORVANT_TEST_MYSQL_HOST ZORVANT_TEST_MYSQL_PORT ZORVANT_TEST_MYSQL_USER ZORVANT_TEST_MYSQL_PASSWORD ZORVANT_TEST_MYSQL_NODB_USER ZORVANT_TEST_MYSQL_BLANK_USER ZORVANT_TEST_MYSQL_LIMITED_USER MYSQL_TCP_PORT
}
