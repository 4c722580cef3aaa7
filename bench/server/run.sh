#!/usr/bin/env bash
# Load benchmark of vellamire-server on loopback with wrk: rank look-ups, score submissions and a mix,
# 10 s each, on SQLite and on PostgreSQL, with 100,000 players in the database.
#   bench/server/run.sh [BUILD_DIR]    (default: build)
# Environment: DURATION (10s), CONNECTIONS (64), THREADS (2), PLAYERS (100000), BACKENDS ("sqlite postgresql"),
# LOADS ("rank submit mix"), VERBOSE (set: print wrk's own output), SERVER_CPUS and WRK_CPUS (taskset CPU
# lists, e.g. 0,1 and 2,3: the server on two cores of its own, wrk beside it).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build}"
server="$build/server/vellamire-server"
[ -x "$server" ] || { echo "no $server: build the default preset first" >&2; exit 1; }
command -v wrk >/dev/null || { echo "wrk is missing (scripts/setup installs it)" >&2; exit 1; }

DURATION="${DURATION:-10s}" CONNECTIONS="${CONNECTIONS:-64}" THREADS="${THREADS:-2}"
export VELLAMIRE_BENCH_PLAYERS="${PLAYERS:-100000}"
export VELLAMIRE_BENCH_KEY="benchbenchbenchbenchbenchbench00"
digest="$(printf %s "$VELLAMIRE_BENCH_KEY" | sha256sum | cut -d' ' -f1)"
work="$(mktemp -d /tmp/vellamire-bench.XXXXXX)"
pgbin=/usr/lib/postgresql/15/bin
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  if [ -f "$work/pg/postmaster.pid" ]; then as_pg "$pgbin/pg_ctl" -D "$work/pg" -m fast -w stop >/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
as_pg() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# The players: ids bench-1.., bound to the bench key, coins spread over 0..10,000,000.
seed_sql() {
  local series="$1"
  cat <<SQL
INSERT INTO players(app, id, key_digest, username, avatar, coins, user_data, created_at, scored_at)
SELECT 'vellamire', 'bench-' || i, '$digest', 'Player' || i, '1', (i * 7919) % 10000001,
       '{"score":' || ((i * 7919) % 10000001) || '}', 1800000000, 1800000000 FROM $series;
SQL
}

start_server() {
  local db="$1" port
  port="$(free_port)"
  ${SERVER_CPUS:+taskset -c "$SERVER_CPUS"} "$server" --listen "127.0.0.1:$port" --db "$db" --no-rate-limits 2>"$work/server.log" &
  pid=$!
  for _ in $(seq 100); do grep -q "listening on" "$work/server.log" 2>/dev/null && break; sleep 0.1; done
  grep -q "listening on" "$work/server.log" || { cat "$work/server.log" >&2; exit 1; }
  base="http://127.0.0.1:$port"
}
stop_server() { kill "$pid"; wait "$pid" 2>/dev/null || true; pid=""; }

results=()
measure() {
  local backend="$1" name="$2" script="$3" out
  out="$(${WRK_CPUS:+taskset -c "$WRK_CPUS"} wrk -t"$THREADS" -c"$CONNECTIONS" -d"$DURATION" --latency -s "$here/$script" "$base" 2>&1)"
  echo "$out" > "$work/$backend-$name.txt"
  [ -n "${VERBOSE:-}" ] && echo "== $backend $name" && echo "$out"
  local rps p99 errors
  rps="$(awk '/Requests\/sec/ {print $2}' <<<"$out")"
  p99="$(awk '$1 == "99%" {print $2}' <<<"$out")"
  errors="$(awk '/Non-2xx/ {n += $NF} /Socket errors/ {gsub(",", ""); n += $4 + $6 + $8 + $10} END {print n + 0}' <<<"$out")"
  results+=("$(printf '%-10s %-7s %12s %10s %8s' "$backend" "$name" "$rps" "$p99" "$errors")")
}

run_all() {
  local backend="$1" load
  for load in ${LOADS:-rank submit mix}; do measure "$backend" "$load" "$load.lua"; done
}

for backend in ${BACKENDS:-sqlite postgresql}; do
  case "$backend" in
  sqlite)
    db="$work/bench.db"
    start_server "sqlite:$db"; stop_server # the schema
    python3 - "$db" <<PY
import sqlite3, sys
c = sqlite3.connect(sys.argv[1])
c.executescript("""$(seed_sql "(WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < $VELLAMIRE_BENCH_PLAYERS) SELECT i FROM s)")""")
c.commit()
PY
    start_server "sqlite:$db"
    run_all sqlite
    stop_server
    ;;
  postgresql)
    [ -x "$pgbin/initdb" ] || { echo "no PostgreSQL 15: skipping it" >&2; continue; }
    mkdir -p "$work/pg"; [ "$(id -u)" -eq 0 ] && chown postgres "$work" "$work/pg"
    as_pg "$pgbin/initdb" -D "$work/pg" -A trust -U postgres -E UTF8 --no-instructions >/dev/null
    pgport="$(free_port)"
    as_pg "$pgbin/pg_ctl" -D "$work/pg" -l "$work/pg.log" -o "-p $pgport -k $work -c listen_addresses=127.0.0.1 -c max_connections=200" -w start >/dev/null
    url="postgresql://postgres@127.0.0.1:$pgport/postgres"
    start_server "$url"; stop_server
    seed_sql "generate_series(1, $VELLAMIRE_BENCH_PLAYERS) AS i" | psql -q "$url" >/dev/null
    psql -q "$url" -c "ANALYZE players" >/dev/null
    start_server "$url"
    run_all postgresql
    stop_server
    ;;
  esac
done

echo "players: $VELLAMIRE_BENCH_PLAYERS, $THREADS wrk threads, $CONNECTIONS connections, $DURATION per run," \
  "server on CPUs ${SERVER_CPUS:-any of $(nproc)}, wrk on ${WRK_CPUS:-any}"
printf '%-10s %-7s %12s %10s %8s\n' database load "requests/s" "p99" errors
printf '%s\n' "${results[@]}"
