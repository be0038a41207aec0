#!/usr/bin/env bash
# The program's speed at a club's ten years of data: builds a Release tree, generates tables
# through the program's own data module, runs every figure several times and prints one table
# with min / median / max and the ratio to its goal (README, "Benchmark").
#
#   scripts/bench.sh [--quick] [--attempts N] [--load-attempts N] [--runs N] [--only PARTS]
#                    [--no-build]
#
#   --quick       a smoke run of a few minutes: 10 k rows instead of 100 k and 1 M,
#                 5 attempts, 3 attempts per run of the part load, 2 runs; its figures say little
#   --attempts N  ZF attempts per load (default 100; each takes 3 s with its pause)
#   --load-attempts N  ZF attempts offered per run of the part load (default 20; it has 11 runs)
#   --runs N      runs of every other figure (default 5)
#   --only PARTS  run only these parts (comma-separated: startup, data, pg, stream, attempts,
#                 load); the table keeps the other parts' figures from the last run
#   --no-build    use the binaries in the bench tree as they are
#
# The bench tree is build-bench (VELM_BENCH_BUILD overrides it); the generated tables are
# kept in its folder bench-work and used again by the next run. The table is also written to
# build-bench/bench-last.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${VELM_BENCH_BUILD:-$root/build-bench}

quick=0
attempts=100
runs=5
do_build=1
load_attempts=20
only=startup,data,pg,stream,attempts,load
while [ $# -gt 0 ]; do
  case $1 in
    --quick) quick=1; attempts=5; load_attempts=3; runs=2 ;;
    --attempts) attempts=$2; shift ;;
    --load-attempts) load_attempts=$2; shift ;;
    --runs) runs=$2; shift ;;
    --only) only=$2; shift ;;
    --no-build) do_build=0 ;;
    -h|--help) sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
  shift
done
if [ $quick -eq 1 ]; then
  sizes=(0 10000); data_rows=10000; stream_seconds=2; idle_seconds=1
else
  sizes=(0 100000 1000000); data_rows=1000000; stream_seconds=5; idle_seconds=3
fi

if [ $do_build -eq 1 ]; then
  echo "building the Release tree in $build ..." >&2
  export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=true
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target velm velm-sim velm-cli velm-bench-attempts velm-bench-data velm-bench-station >/dev/null
fi
bin=$build/bench
work=$build/bench-work
mkdir -p "$work"

# Everything started here ends with the script, also on Ctrl+C.
children=()
pg_dir=
cleanup() {
  # A subshell of the script (the part load's staller, a sleep of it) may run this trap when
  # it ends; the children are the script's to end.
  [ "$BASHPID" = "$$" ] || return 0
  # A program stopped by the part load would keep its SIGTERM pending.
  for pid in "${children[@]}"; do kill -CONT "$pid" 2>/dev/null || true; done
  for pid in "${children[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${children[@]}"; do wait "$pid" 2>/dev/null || true; done
  [ -z "$pg_dir" ] || bash "$root/scripts/pg-cluster.sh" stop "$pg_dir" || true
}
trap cleanup EXIT
# A child that has ended and been waited for leaves the list: its id may belong to another
# process by the time the script ends.
unlist() {
  local keep=() pid
  for pid in "${children[@]}"; do [ "$pid" = "$1" ] || keep+=("$pid"); done
  children=("${keep[@]}")
}
export QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES='qt.multimedia*=false'

now_ms() { local t=$EPOCHREALTIME; echo "${t/[.,]/}" | awk '{ printf "%.3f", $1 / 1000 }'; }

# ---- Figures: each collects its values in $work/values/<key> -------------------------------
values=$work/values
mkdir -p "$values"
part() { [[ ",$only," == *",$1,"* ]]; }
# A part that runs replaces its figures of the last run.
forget() { for key in "$@"; do rm -f "$values"/$key; done; }
add() {
  [ -n "$2" ] || { echo "no value for $1" >&2; exit 1; }
  echo "$2" >>"$values/$1"
}

# A station per size: the program with its tables in "Daten" beside its folder, and settings
# of its own (calibrated, offline, backup and pack on as by default, no sound, no log).
station() {
  local rows=$1 dir=$work/station-$1
  mkdir -p "$dir/VELM" "$dir/home/Brelt"
  cp "$build/velm" "$bin/velm-bench-station" "$dir/VELM/"
  rm -rf "$dir/VELM/HtmlHelp" && cp -r "$build/HtmlHelp" "$dir/VELM/HtmlHelp"
  cat >"$dir/home/Brelt/VELM Basis.conf" <<'CONF'
[Config]
Logfile=0
Offline=1
KS_Zero=0
KS_KL=6
Backup=1
Reorg=1
Sound=0
CONF
  if [ ! -f "$dir/Daten/.generated" ]; then
    rm -rf "$dir/Daten"
    mkdir -p "$dir/Daten"
    if [ "$rows" -gt 0 ]; then
      echo "generating $rows rows ..." >&2
      XDG_CONFIG_HOME=$dir/home "$bin/velm-bench-data" generate "$dir/Daten" "$rows" >&2
    fi
    touch "$dir/Daten/.generated"
  fi
}

# The process's context switches, all threads: each is a wake-up.
wakeups() {
  cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^(non)?voluntary_ctxt_switches/ { n += $2 } END { print n + 0 }'
}

startup_value() { sed -n 's/^velm-startup-ms //p' "$1" | head -n1; }

# Start, wait for the first idle, SIGTERM, time until the process has ended.
run_unattended() {
  local rows=$1 measure_idle=$2 dir=$work/station-$1 err=$work/velm.err
  XDG_CONFIG_HOME=$dir/home VELM_STARTUP_TIME=1 "$dir/VELM/velm" 2>"$err" >/dev/null &
  local pid=$!
  children+=("$pid")
  for _ in $(seq 1 6000); do
    grep -q '^velm-startup-ms ' "$err" && break
    kill -0 "$pid" 2>/dev/null || { echo "velm ended during start-up:" >&2; cat "$err" >&2; exit 1; }
    sleep 0.01
  done
  local started
  started=$(startup_value "$err")
  [ -n "$started" ] || { echo "no start-up time from velm" >&2; exit 1; }
  if [ "$measure_idle" = 1 ]; then
    sleep 1
    local a b
    a=$(wakeups "$pid")
    sleep "$idle_seconds"
    b=$(wakeups "$pid")
    add "idle-$rows" "$(awk -v a="$a" -v b="$b" -v s="$idle_seconds" 'BEGIN { printf "%.1f", (b - a) / s }')"
  fi
  local t0 t1
  t0=$(now_ms)
  kill -TERM "$pid"
  wait "$pid" || true
  t1=$(now_ms)
  [ "${3:-}" = warm ] && return 0
  add "start-$rows" "$started"
  add "term-$rows" "$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", b - a }')"
}

run_interactive() {
  local rows=$1 dir=$work/station-$1 out=$work/station.out
  XDG_CONFIG_HOME=$dir/home VELM_STARTUP_TIME=1 "$dir/VELM/velm-bench-station" >"$out" 2>&1
  add "start-$rows" "$(startup_value "$out")"
  local close wait
  close=$(sed -n 's/^close-ms \([0-9.]*\) wait-ms .*/\1/p' "$out")
  wait=$(sed -n 's/^close-ms [0-9.]* wait-ms \([0-9.]*\)/\1/p' "$out")
  [ -n "$close" ] || { echo "no close time from velm-bench-station:" >&2; cat "$out" >&2; exit 1; }
  add "close-$rows" "$close"
  add "closework-$rows" "$(awk -v c="$close" -v w="$wait" 'BEGIN { printf "%.1f", c - w }')"
}

# velm-sim on a pseudo-terminal; sets sim_dev to its device path. It stands for a controller,
# which has a processor of its own: where allowed it runs before the program and the load.
sim_nice=()
nice -n -10 true 2>/dev/null && sim_nice=(nice -n -10)
sim_pid=
sim_dev=
start_sim() {
  local out=$work/sim.txt
  rm -f "$out"
  "${sim_nice[@]}" "$build/velm-sim" "$@" >"$out" 2>&1 &
  sim_pid=$!
  children+=("$sim_pid")
  for _ in $(seq 1 500); do
    [ -s "$out" ] && break
    sleep 0.01
  done
  sim_dev=$(head -n1 "$out")
  [ -e "$sim_dev" ] || { echo "velm-sim did not start: $(cat "$out")" >&2; exit 1; }
}
stop_sim() { kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; unlist "$sim_pid"; }

busy=()
make_load() {
  for _ in $(seq 1 "$1"); do
    bash -c 'while :; do :; done' &
    busy+=("$!")
    children+=("$!")
  done
}
end_load() {
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; unlist "$pid"; done
  busy=()
}

machine="$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores, $(uname -sr)"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
began=$(date '+%Y-%m-%d %H:%M')

# ---- 1. Start-up and close ------------------------------------------------------------------
part startup && forget 'start-*' 'term-*' 'close-*' 'closework-*' 'idle-*'
part startup && for rows in "${sizes[@]}"; do
  station "$rows"
  echo "start-up and close at $rows rows ..." >&2
  run_unattended "$rows" 0 warm
  for r in $(seq 1 "$runs"); do
    run_unattended "$rows" $([ "$r" = 1 ] && echo 1 || echo 0)
    run_interactive "$rows"
  done
done

# ---- 2. Best list, evaluation, writes -------------------------------------------------------
data_dir=$work/station-$data_rows/Daten
part data && station "$data_rows" && forget 'bestlist-*' 'evaluation-*' 'progress-*' 'store-*' 'delete-*' 'rename-*'
part data && echo "result windows and writes at $data_rows rows ..." >&2
part data && for r in $(seq 1 "$runs"); do
  for what in bestlist evaluation; do
    line=$("$bin/velm-bench-data" "$what" "$data_dir") || exit 1
    add "$what-ms" "$(echo "$line" | awk '{ print $2 }')"
    add "$what-mb" "$(echo "$line" | awk '{ print $4 }')"
  done
  for what in progress store delete rename; do
    line=$("$bin/velm-bench-data" "$what" "$data_dir") || exit 1
    add "$what-ms" "$(echo "$line" | awk '{ print $2 }')"
  done
done

# ---- 2b. The same on a club database ---------------------------------------------------------
# A throwaway PostgreSQL server of the script's own, filled with the same rows (in bulk: that is
# setup, not a figure), and the same two windows on it. The server goes with the script.
part pg && forget 'pg-*'
if part pg; then
  pg_dir=$work/pg-cluster
  bash scripts/pg-cluster.sh stop "$pg_dir"
  if pg_env=$(bash scripts/pg-cluster.sh start "$pg_dir"); then
    eval "$pg_env"
    club_url="postgresql://$VELM_TEST_PGUSER@$VELM_TEST_PGHOST:$VELM_TEST_PGPORT/velm_bench"
    echo "generating $data_rows rows on PostgreSQL ..." >&2
    "$bin/velm-bench-data" generate "$club_url" "$data_rows" >&2
    echo "result windows at $data_rows rows on PostgreSQL ..." >&2
    for r in $(seq 1 "$runs"); do
      for what in bestlist evaluation; do
        line=$("$bin/velm-bench-data" "$what" "$club_url") || exit 1
        add "pg-$what-ms" "$(echo "$line" | awk '{ print $2 }')"
        add "pg-$what-mb" "$(echo "$line" | awk '{ print $4 }')"
      done
    done
    bash scripts/pg-cluster.sh stop "$pg_dir"
  else
    echo "no PostgreSQL server for the club figures (scripts/install-deps.sh installs one); skipped" >&2
  fi
  pg_dir=
fi

# ---- 3. velm-cli stream ---------------------------------------------------------------------
# A ramp, so that a level printed twice is told from a new one.
part stream && forget 'stream-*' 'backlog-*'
part stream && for rate in 100 480; do
  echo "velm-cli stream at $rate samples/s ..." >&2
  start_sim --rate "$rate" --script "0:0,1000:4000" --repeat
  for r in $(seq 1 "$runs"); do
    count=$((rate * stream_seconds))
    "$build/velm-cli" --port "$sim_dev" stream "$count" | while IFS= read -r line; do echo "$EPOCHREALTIME $line"; done \
      >"$work/stream.txt"
    read -r got backlog < <(tr ',' '.' <"$work/stream.txt" | awk -v rate="$rate" '
      NR == 1 { first = $1 }
      { if (NR == 1 || $2 != last) fresh++; last = $2; end = $1 }
      END { d = end - first; got = d > 0 ? (fresh - 1) / d : 0; b = rate * d - (fresh - 1); if (b < 0) b = 0
            printf "%.1f %.0f\n", got, b }')
    add "stream-$rate" "$got"
    add "backlog-$rate" "$backlog"
  done
  stop_sim
done

# ---- 4. Attempt wall time -------------------------------------------------------------------
part attempts && forget 'attempt-*' 'fresh-*' 'gap-*'
part attempts && start_sim --rate 100 --force 1200
part attempts && for load in 0 1 2; do
  echo "$attempts ZF attempts, $load core(s) busy ..." >&2
  make_load "$load"
  "$bin/velm-bench-attempts" --port "$sim_dev" --attempts "$attempts" >"$work/attempts-$load.txt" \
    || echo "the attempts under load $load: the controller counted as lost (see $work/attempts-$load.txt)" >&2
  end_load
  # Judged attempts only: a dropped one has no wall time.
  awk '$1 == "attempt" { print $2 }' "$work/attempts-$load.txt" >"$values/attempt-$load"
  awk '$1 == "attempt" { print $3 }' "$work/attempts-$load.txt" >"$values/fresh-$load"
  awk '$1 == "attempt" { print $4 }' "$work/attempts-$load.txt" >"$values/gap-$load"
done
part attempts && stop_sim

# ---- 5. ZF attempts under load, with the program stopped now and then ----------------------
# Every core busy, and the bench process (never the simulator: a controller runs on) stopped
# with SIGSTOP for 50 to 1500 ms every 2 to 5 s. Each judged attempt is checked against what
# velm-sim sent at the times of its judged steps (velm-bench-attempts knows its script).
# Sensor zero 400 and factor 6: the ramp runs from 0 to 400 g in 4 s, 1 g per 10 ms, so a
# step that takes a sample from another time than its own shifts the mean. Level 1541 (0x605,
# 190 g) has two bytes that both pass for a high byte: a stray 0x05 or a lost byte in it can
# only be told by the line's quiet moments, the hardest case for the pairing.
stall_program() {
  local pid=$1 log=$2 nap= ms seconds
  RANDOM=$BASHPID
  # The sleeps run in the background, so that SIGTERM ends a stall at once.
  trap 'kill -CONT "$pid" 2>/dev/null; [ -z "$nap" ] || kill "$nap" 2>/dev/null; exit 0' TERM
  while kill -0 "$pid" 2>/dev/null; do
    ms=$((2000 + RANDOM % 3001))
    printf -v seconds '%d.%03d' $((ms / 1000)) $((ms % 1000))
    sleep "$seconds" & nap=$!
    wait "$nap"
    ms=$((50 + RANDOM % 1451))
    printf -v seconds '%d.%03d' $((ms / 1000)) $((ms % 1000))
    kill -STOP "$pid" 2>/dev/null || break
    sleep "$seconds" & nap=$!
    wait "$nap"
    kill -CONT "$pid" 2>/dev/null || true
    echo "$ms" >>"$log"
  done
}
# name group target "controller" "faults" "bench options": the controller options go to velm-sim
# and to the bench, the faults only to velm-sim. Every stream has its fault at the same sample,
# n * 1000 / rate ms after the start command less one period: --stray-every 201 and 961 put it at
# 2.00 s, just after the judged steps (1.945 to 1.995 s); --drop-every 196 and --stray-every 199
# at 1.95 and 1.98 s, among them, so those attempts must be dropped. The last run also holds the
# program for 150 ms at that moment, a stall that random stops hardly ever hit so exactly.
ramp="0:400,4000:2800"
load_runs=(
  "ramp100 clean 200|--rate 100 --script $ramp --repeat||"
  "ramp480 clean 210|--rate 480 --burst 8 --script $ramp --repeat||"
  "strayafter faults 190|--rate 100 --force 1541|--stray-byte 05 --stray-every 201|"
  "dropin faults 190|--rate 100 --force 1541|--drop-every 196|"
  "stray480 faults 210|--rate 480 --burst 8 --script $ramp --repeat|--stray-byte 05 --stray-every 961|"
  "aimed aimed 178|--rate 100 --force 1541|--stray-byte 05 --stray-every 199|--hold 397:150"
)
part load && forget 'load-*'
part load && rm -f "$work"/load-*.txt "$work"/load-*.err "$work"/load-*.stalls
if part load; then
  for repetition in 1 2; do
    for entry in "${load_runs[@]}"; do
      IFS='|' read -r head controller faults extra <<<"$entry"
      read -r name group target <<<"$head"
      # The stall at the window's end is the same every time: one run of it says it all.
      [ "$group" = aimed ] && [ "$repetition" = 2 ] && continue
      [ $quick -eq 1 ] && [ "$repetition" = 2 ] && continue
      n=$load_attempts
      [ "$group" = aimed ] && n=$(( (load_attempts + 1) / 2 ))
      run=$name-$repetition
      echo "$n ZF attempts under load ($run), $(nproc) core(s) busy, the program stopped now and then ..." >&2
      # shellcheck disable=SC2086
      start_sim $controller $faults
      make_load "$(nproc)"
      out=$work/load-$run.txt err=$work/load-$run.err
      : >"$out"
      # shellcheck disable=SC2086
      "$bin/velm-bench-attempts" --port "$sim_dev" --attempts "$n" --target "$target" --zero 400 --factor 6 \
        $controller $extra >"$out" 2>"$err" &
      bench_pid=$!
      children+=("$bench_pid")
      while kill -0 "$bench_pid" 2>/dev/null && ! grep -q '^ready$' "$out"; do sleep 0.05; done
      staller=
      if grep -q '^ready$' "$out"; then
        stall_program "$bench_pid" "$work/load-$run.stalls" &
        staller=$!
        children+=("$staller")
      fi
      status=0
      wait "$bench_pid" || status=$?
      unlist "$bench_pid"
      if [ -n "$staller" ]; then
        kill "$staller" 2>/dev/null || true
        wait "$staller" 2>/dev/null || true
        unlist "$staller"
      fi
      end_load
      stop_sim
      case $status in
        0|3) ;;
        *) echo "velm-bench-attempts ended with status $status: $(cat "$err")" >&2; exit 1 ;;
      esac
      read -r offered wrong lost dropped furthest lag unanswered < <(awk '
        $1 == "attempt" || $1 == "dropped" || $1 == "lost" { offered++ }
        $1 == "attempt" && $NF == "wrong" { wrong++ }
        $1 == "lost" { lost++ }
        $1 == "dropped" { dropped++ }
        $1 == "unanswered" { unanswered++ }
        $1 == "attempt" && NF >= 11 { d = $8 - $7; if ($7 - $9 > d) d = $7 - $9; if (d > far) far = d
                                      if ($10 > lag) lag = $10 }
        END { printf "%d %d %d %d %.1f %.1f %d\n", offered, wrong, lost, dropped, far, lag, unanswered }' "$out")
      [ "$offered" -gt 0 ] || { echo "no attempt in $out" >&2; exit 1; }
      per100() { awk -v a="$1" -v n="$offered" 'BEGIN { printf "%.1f", 100 * a / n }'; }
      add "load-$group-wrong" "$(per100 "$wrong")"
      add "load-$group-lost" "$(per100 "$lost")"
      add "load-$group-dropped" "$(per100 "$dropped")"
      add "load-$group-furthest" "$furthest"
      stalls=$(awk '{ n++; t += $1 } END { printf "%d stalls, %.0f ms on average", n, n ? t / n : 0 }' \
        "$work/load-$run.stalls" 2>/dev/null || echo "no stall")
      echo "  $offered offered: $wrong wrong verdict(s), $lost device loss(es), $dropped dropped; $stalls;" \
        "the port up to $lag ms behind the simulator; $unanswered connection(s) unanswered" >&2
      [ "$wrong" -eq 0 ] || echo "  the wrong verdicts in detail: $err" >&2
    done
  done
fi

# ---- The table ------------------------------------------------------------------------------
# stats KEY: n min median max
stats() {
  [ -s "$values/$1" ] || { echo "0 - - -"; return; }
  sort -g "$values/$1" | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print "0 - - -"; exit }
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%d %s %s %s\n", NR, v[1], m, v[NR] }'
}
label() { case $1 in 0) echo "empty" ;; 10000) echo "10 k" ;; 100000) echo "100 k" ;; 1000000) echo "1 M" ;; *) echo "$1" ;; esac; }
table=$work/table.txt
{
  echo "VELM benchmark, $began; $machine; load average before: $load_before"
  echo "Ratio: median / goal (attempts: worst deviation from 2000 ms / 4 ms; rates: goal / median); <= 1.00 meets the goal."
  echo "Load: one value per run of ZF attempts, [/100] per 100 offered; a goal of 0 is met when every run had none."
  printf '%-44s %4s %9s %9s %9s  %-12s %6s\n' "Figure" "n" "min" "median" "max" "goal" "ratio"
  # row LABEL KEY GOAL-TEXT RATIO-KIND GOAL-VALUE
  row() {
    read -r n lo med hi < <(stats "$2")
    local ratio
    ratio=$(awk -v kind="$4" -v g="$5" -v lo="$lo" -v med="$med" -v hi="$hi" 'BEGIN {
      if (med == "-" || kind == "none") { print "-"; exit }
      if (kind == "attempt") { d = hi - 2000; e = 2000 - lo; if (e > d) d = e; printf "%.2f", d / 4; exit }
      if (kind == "rate") { printf "%.2f", g / (med > 0 ? med : 1e-9); exit }
      if (kind == "zero") { printf "%s", med == 0 ? "0.00" : "miss"; exit }
      if (kind == "none-in-any") { printf "%s", hi == 0 ? "0.00" : "miss"; exit }
      printf "%.2f", med / g }')
    printf '%-44s %4s %9s %9s %9s  %-12s %6s\n' "$1" "$n" "$lo" "$med" "$hi" "$3" "$ratio"
  }
  for load in 0 1 2; do
    row "attempt wall time, $load core(s) busy [ms]" "attempt-$load" "2000 ± 4" attempt 4
  done
  for load in 0 1 2; do
    row "  fresh samples per attempt, $load busy" "fresh-$load" "200" none 0
  done
  for load in 0 1 2; do
    row "  longest gap between two steps, $load busy [ms]" "gap-$load" "" none 0
  done
  for group in clean faults aimed; do
    case $group in
      clean) what="clean line" ;;
      faults) what="framing faults" ;;
      aimed) what="aimed stall" ;;
    esac
    row "load, $what: wrong verdicts [/100]" "load-$group-wrong" "0" none-in-any 0
    row "  false device losses [/100]" "load-$group-lost" "0" none-in-any 0
    row "  dropped attempts [/100]" "load-$group-dropped" "" none 0
    row "  furthest mean from what was sent [g]" "load-$group-furthest" "" none 0
  done
  for rows in "${sizes[@]}"; do
    row "start-up, $(label "$rows") rows [ms]" "start-$rows" "<= 150" max 150
  done
  for rows in "${sizes[@]}"; do
    row "unattended close (SIGTERM), $(label "$rows") rows [ms]" "term-$rows" "<= 1000" max 1000
  done
  for rows in "${sizes[@]}"; do
    read -r _ _ work_med _ < <(stats "closework-$rows")
    goal=$(awk -v w="$work_med" 'BEGIN { printf "%.0f", w + 4 * 300 }')
    row "interactive close, $(label "$rows") rows [ms]" "close-$rows" "<= $goal" max "$goal"
    row "  of it the work, without waits [ms]" "closework-$rows" "" none 0
  done
  lbl=$(label "$data_rows")
  row "best list, first screen, $lbl rows [ms]" bestlist-ms "<= 20" max 20
  row "best list, added memory [MB]" bestlist-mb "<= 5" max 5
  row "evaluation of the busiest shooter, first screen [ms]" evaluation-ms "<= 20" max 20
  row "evaluation, added memory [MB]" evaluation-mb "<= 5" max 5
  row "evaluation, tab Verlauf, first drawing [ms]" progress-ms "<= 50" max 50
  row "best list, first screen, $lbl rows, PostgreSQL [ms]" pg-bestlist-ms "<= 20" max 20
  row "best list, added memory, PostgreSQL [MB]" pg-bestlist-mb "<= 5" max 5
  row "evaluation, first screen, $lbl rows, PostgreSQL [ms]" pg-evaluation-ms "<= 20" max 20
  row "evaluation, added memory, PostgreSQL [MB]" pg-evaluation-mb "<= 5" max 5
  row "store a series of 20 ZF rows with courses, $lbl rows [ms]" store-ms "none set" none 0
  row "delete one ZF row, $lbl rows [ms]" delete-ms "none set" none 0
  row "rename a shooter, $lbl rows [ms]" rename-ms "none set" none 0
  for rate in 100 480; do
    row "velm-cli stream at $rate/s: received [1/s]" "stream-$rate" ">= $rate" rate "$rate"
    row "velm-cli stream at $rate/s: backlog [samples]" "backlog-$rate" "<= 10" max 10
  done
  for rows in "${sizes[@]}"; do
    row "idle main window, $(label "$rows") rows [wake-ups/s]" "idle-$rows" "0" zero 0
  done
} >"$table"
cp "$table" "$build/bench-last.txt"
cat "$table"
