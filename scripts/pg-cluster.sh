#!/usr/bin/env bash
# A throwaway PostgreSQL server for the tests of the club database, all of it inside one folder.
#
#   scripts/pg-cluster.sh start DIR   creates and starts the server in DIR (a second start on
#                                     the same DIR finds it running and only prints again)
#   scripts/pg-cluster.sh stop DIR    stops it and removes DIR (nothing to do when DIR is gone)
#   scripts/pg-cluster.sh halt DIR    stops the server but keeps DIR, as a server going down would
#   scripts/pg-cluster.sh resume DIR  starts a halted server again, on the same port
#
# `start` prints shell export lines on stdout and writes the same to DIR/env:
#   VELM_TEST_PGHOST=127.0.0.1  VELM_TEST_PGPORT  VELM_TEST_PGUSER  PGPASSFILE  PGCONNECT_TIMEOUT
# The login role (velm_test, allowed to create databases, and roles for the tests of stations
# that may not own the club's tables) authenticates with a password that
# only DIR/pgpass knows (mode 0600), the same way the program leaves passwords to libpq.
#
# The server listens on a free port of 127.0.0.1 only, keeps its socket in DIR, runs with fsync
# off, and is never installed as a service. The Debian package's own cluster, running or not,
# is left alone. initdb refuses root: as root the server runs as the system user velmpg
# (created when missing; VELM_PG_OSUSER names another). VELM_PG_BINDIR names the folder of
# initdb and pg_ctl when /usr/lib/postgresql/*/bin is not it.
set -euo pipefail

role=velm_test
marker=.velm-pg-cluster
start_timeout=60
# Seconds a login may take. This server answers every login, however late a loaded machine lets
# it: the tests' unreachable servers are closed ports, refused at once. So the deadline only ends
# a server that hangs, and the program's own few seconds for a person waiting (which it leaves to
# PGCONNECT_TIMEOUT) must not decide whether a test that expects a connection passes.
login_timeout=60

die() { echo "pg-cluster: $*" >&2; exit 1; }

usage() {
  sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

[ $# -eq 2 ] || usage
command=$1
dir=$2
case $command in start|stop|halt|resume) ;; *) usage ;; esac
[ -n "$dir" ] || usage
dir=$(realpath -m -- "$dir")

find_bindir() {
  if [ -n "${VELM_PG_BINDIR:-}" ]; then
    [ -x "$VELM_PG_BINDIR/initdb" ] || die "no initdb in VELM_PG_BINDIR=$VELM_PG_BINDIR"
    echo "$VELM_PG_BINDIR"
    return
  fi
  local candidate
  # The newest installed major version.
  for candidate in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -t/ -k5 -n -r); do
    [ -x "$candidate/initdb" ] && { echo "$candidate"; return; }
  done
  candidate=$(command -v initdb || true)
  [ -n "$candidate" ] && { dirname "$candidate"; return; }
  die "PostgreSQL server programs (initdb, pg_ctl) not found: install the package postgresql (scripts/install-deps.sh)"
}

# The server's user: ourselves, or velmpg when we are root.
osuser=
as_server() {
  if [ -n "$osuser" ]; then
    runuser -u "$osuser" -- "$@"
  else
    "$@"
  fi
}

ensure_osuser() {
  [ "$(id -u)" -eq 0 ] || return 0
  osuser=${VELM_PG_OSUSER:-velmpg}
  if ! getent passwd "$osuser" >/dev/null; then
    # Another run may be creating it at the same moment.
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$osuser" 2>/dev/null \
      || getent passwd "$osuser" >/dev/null \
      || die "could not create the system user $osuser for the test server"
  fi
}

# A port nobody listens on. /proc/net/tcp* list the listening sockets (state 0A) with the port
# in hex; a port taken between this look and the server's start is caught by the retry below.
listening_ports() {
  local hex
  for hex in $(cat /proc/net/tcp /proc/net/tcp6 2>/dev/null | awk 'NR > 1 && $4 == "0A" { n = split($2, a, ":"); print a[n] }'); do
    echo $((16#$hex))
  done
}
free_port() {
  local taken port
  taken=$(listening_ports)
  for _ in $(seq 1 200); do
    port=$((20000 + RANDOM % 30000))
    grep -qx "$port" <<<"$taken" || { echo "$port"; return; }
  done
  die "no free TCP port found on 127.0.0.1"
}

is_running() {
  [ -f "$dir/data/postmaster.pid" ] && as_server "$bindir/pg_ctl" status -D "$dir/data" >/dev/null 2>&1
}

env_lines() {
  local port
  port=$(sed -n 's/^port = \([0-9]*\).*/\1/p' "$dir/data/postgresql.conf" | tail -n1)
  cat <<EOF
export VELM_TEST_PGHOST=127.0.0.1
export VELM_TEST_PGPORT=$port
export VELM_TEST_PGUSER=$role
export PGPASSFILE=$dir/pgpass
export PGCONNECT_TIMEOUT=$login_timeout
EOF
}

show_log() {
  if [ -f "$dir/server.log" ]; then
    echo "--- last lines of $dir/server.log:" >&2
    tail -n 20 "$dir/server.log" >&2
  fi
}

start() {
  if [ -e "$dir" ] && [ ! -e "$dir/$marker" ] && [ -n "$(ls -A "$dir")" ]; then
    die "$dir is not empty and is no test server's folder: refusing to use it"
  fi
  mkdir -p "$dir"
  touch "$dir/$marker"

  if [ -f "$dir/data/PG_VERSION" ] && is_running; then
    env_lines | tee "$dir/env"
    return
  fi

  if [ ! -f "$dir/data/PG_VERSION" ]; then
    rm -rf "$dir/data" "$dir/socket"
    mkdir -p "$dir/data" "$dir/socket"
    : >"$dir/server.log"
    if [ -n "$osuser" ]; then
      # The server's user needs to pass through DIR into its own folders, nothing more.
      chmod 0711 "$dir"
      chown "$osuser:" "$dir/data" "$dir/socket" "$dir/server.log"
      as_server test -w "$dir/data" \
        || die "user $osuser cannot reach $dir (a parent folder closed to other users?): choose a folder under /tmp"
    fi
    chmod 0700 "$dir/data" "$dir/socket"
    # Messages in English whatever the machine's language, so that tests read the server's words.
    as_server "$bindir/initdb" -D "$dir/data" -U postgres -E UTF8 --locale=C \
      --auth-local=trust --auth-host=scram-sha-256 --no-sync >"$dir/initdb.log" 2>&1 \
      || { cat "$dir/initdb.log" >&2; die "initdb failed in $dir/data"; }
    # The socket is in a folder only the server's user can enter, so "trust" reaches no one else.
    as_server tee -a "$dir/data/postgresql.conf" >/dev/null <<EOF

# Throwaway test server (scripts/pg-cluster.sh)
listen_addresses = '127.0.0.1'
unix_socket_directories = '$dir/socket'
unix_socket_permissions = 0700
fsync = off
synchronous_commit = off
full_page_writes = off
shared_buffers = 16MB
max_connections = 100
log_min_messages = warning
EOF
  fi

  local port attempt
  for attempt in 1 2 3 4 5; do
    port=$(free_port)
    # The last port line wins; each attempt adds its own.
    echo "port = $port" | as_server tee -a "$dir/data/postgresql.conf" >/dev/null
    if as_server "$bindir/pg_ctl" start -D "$dir/data" -l "$dir/server.log" -w -t "$start_timeout" \
         >"$dir/pg_ctl.log" 2>&1; then
      break
    fi
    if grep -q "could not bind\|Address already in use" "$dir/server.log" 2>/dev/null && [ "$attempt" -lt 5 ]; then
      echo "pg-cluster: port $port was taken, trying another" >&2
      continue
    fi
    cat "$dir/pg_ctl.log" >&2
    show_log
    die "the PostgreSQL test server in $dir did not come up (pg_ctl start -w, time-out $start_timeout s)"
  done

  # The role's password exists only in the password file.
  local password
  password=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
  if ! as_server "$bindir/psql" -X -q -v ON_ERROR_STOP=1 -h "$dir/socket" -p "$port" -U postgres -d postgres \
       >/dev/null 2>"$dir/psql.log" <<EOF
DO \$\$ BEGIN
  IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '$role') THEN
    CREATE ROLE $role LOGIN CREATEDB CREATEROLE;
  END IF;
END \$\$;
ALTER ROLE $role CREATEROLE PASSWORD '$password';
EOF
  then
    cat "$dir/psql.log" >&2
    die "could not create the role $role on the test server in $dir"
  fi
  (
    umask 077
    printf '127.0.0.1:%s:*:%s:%s\nlocalhost:%s:*:%s:%s\n' "$port" "$role" "$password" "$port" "$role" "$password" \
      >"$dir/pgpass"
  )
  chmod 0600 "$dir/pgpass"

  # The way the tests come in: TCP, password from the file.
  if ! PGPASSFILE=$dir/pgpass PGCONNECT_TIMEOUT=$login_timeout "$bindir/psql" -X -q -w -h 127.0.0.1 -p "$port" -U "$role" -d postgres \
       -c 'SELECT 1' >/dev/null 2>"$dir/psql.log"; then
    cat "$dir/psql.log" >&2
    show_log
    die "the test server in $dir runs but does not let $role in over 127.0.0.1:$port"
  fi
  env_lines | tee "$dir/env"
}

stop() {
  [ -e "$dir" ] || return 0
  [ -e "$dir/$marker" ] || die "$dir is no test server's folder (no $marker): leaving it alone"
  if [ -f "$dir/data/postmaster.pid" ]; then
    if ! as_server "$bindir/pg_ctl" stop -D "$dir/data" -m fast -w -t 30 >/dev/null 2>&1; then
      if is_running; then
        echo "pg-cluster: the server in $dir did not stop in time; stopping it at once" >&2
        as_server "$bindir/pg_ctl" stop -D "$dir/data" -m immediate -w -t 30 >/dev/null 2>&1 \
          || die "could not stop the server in $dir"
      fi
    fi
  fi
  rm -rf -- "$dir"
}

halt() {
  [ -e "$dir/$marker" ] || die "$dir is no test server's folder (no $marker): leaving it alone"
  is_running || return 0
  as_server "$bindir/pg_ctl" stop -D "$dir/data" -m fast -w -t 30 >/dev/null 2>&1 \
    || as_server "$bindir/pg_ctl" stop -D "$dir/data" -m immediate -w -t 30 >/dev/null 2>&1 \
    || die "could not halt the server in $dir"
}

resume() {
  [ -e "$dir/$marker" ] || die "$dir is no test server's folder (no $marker): leaving it alone"
  is_running && return 0
  as_server "$bindir/pg_ctl" start -D "$dir/data" -l "$dir/server.log" -w -t "$start_timeout" >"$dir/pg_ctl.log" 2>&1 \
    || { cat "$dir/pg_ctl.log" >&2; show_log; die "the halted server in $dir did not come up again"; }
}

bindir=$(find_bindir)
ensure_osuser
"$command"
