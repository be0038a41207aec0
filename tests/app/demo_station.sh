#!/usr/bin/env bash
# The demo station keeps to its own folders: a ZF single shot at the target in the demo is
# stored "gültig" in the demo's tables, while a real station's settings, tables, log and
# backups stay byte for byte as they were. "velm --demo" goes online on velm-sim, starts
# from its initial state each time, and keeps the last state with --keep-demo. Without a
# port given it starts velm-sim itself and ends it with itself; scripts/demo.sh ends with
# status 0 when the simulator's window was closed and the program then ends normally.
set -euo pipefail
driver=$1 velm=$2 sim=$3
demo_script=$(cd "$(dirname "$0")/../.." && pwd)/scripts/demo.sh
work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; cat "$work"/*.txt 2>/dev/null | tail -n 40; exit 1; }

# A real station: its program folder (log and backups beside the program), its tables in
# "Daten" beside that folder, its settings in the user's configuration.
P=$work/Station/VELM
mkdir -p "$P" "$work/Station/Daten"
cp "$driver" "$P/station"
cp "$velm" "$P/velm"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_CONFIG_HOME/Brelt"
printf '[Config]\nLogfile=1\nOffline=1\nKS_Zero=123\nKS_KL=2,500\nBenutzer=Verein\n' > "$XDG_CONFIG_HOME/Brelt/VELM Basis.conf"
printf '[Config]\nDBInstallDir=empty\n' > "$XDG_CONFIG_HOME/Brelt.conf"
sqlite3 "$work/Station/Daten/ZF.db" "create table ZF(Name text); insert into ZF values('Echt');"
echo "Protokoll der Station" > "$P/logfile.txt"
mkdir -p "$P/Backup" && echo "Sicherung" > "$P/Backup/ZF.db"
snapshot() { (cd "$work" && find Station home/.config -type f -print0 | sort -z | xargs -0 sha256sum); }
before=$(snapshot)

demo=$XDG_DATA_HOME/Brelt/Demo
demo_sql() { sqlite3 "$demo/Daten/$1" "$2"; }
# Waits until the program's process ends (at most 60 s on a busy machine) and expects exit status 0.
await_end() {
  local pid=$1 status=0
  for _ in $(seq 1 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "the program did not end"
  wait "$pid" || status=$?
  [ $status -eq 0 ] || fail "exit status $status"
}

# 1. The ZF single shot in the demo, through the setup dialog and the ZF window. The driver
# plays the controller in its own process: a port given keeps the demo from starting velm-sim.
VELM_COM1=im-prozess "$P/station" demo-zf > "$work/driver.txt" 2>&1 &
pids+=($!)
await_end $!
grep -q '^FERTIG$' "$work/driver.txt" || fail "the series did not finish"
[ "$(demo_sql PersData.DB 'select count(*) from PersData')" = 2 ] || fail "not two demo shooters"
for table in ZF.db:ZF PT.db:PT AZG.db:AZG; do
  n=$(demo_sql "${table%%:*}" "select count(*) from ${table##*:}")
  [ "$n" -gt 5 ] || fail "demo table ${table##*:} holds $n rows"
done
# Every seeded attempt (and the shot) shows its force course at once: 400 values, plateau 2000.
for table in ZF.db:ZF:800 PT.db:PT:4000 AZG.db:AZG:800; do
  t=${table#*:}; t=${t%%:*}
  rows=$(demo_sql "${table%%:*}" "select count(*) from $t")
  courses=$(demo_sql Verlauf.db "select count(*), min(length(Werte)), max(length(Werte)) from Verlauf where Tabelle = '$t'")
  [ "$courses" = "$rows|${table##*:}|${table##*:}" ] || fail "demo table $t: $rows rows, courses $courses"
done
today=$(date +%F)
stored=$(demo_sql ZF.db "select Ergebnis, ZF_AZG, Mittelwert from ZF where Datum = '$today'")
[ "$stored" = "1|100|100.0" ] || fail "the demo's ZF shot stored '$stored'"
[ "$(snapshot)" = "$before" ] || fail "the real station's files changed"

# 2. The program itself with --demo on velm-sim: online, and its log in the demo folder.
"$sim" --model Zoduda99 --force 1000 > "$work/sim.txt" 2>&1 &
pids+=($!)
for _ in $(seq 1 200); do [ -s "$work/sim.txt" ] && break; sleep 0.1; done
port=$(head -n1 "$work/sim.txt")
run_demo() {
  rm -f "$demo/Station/logfile.txt" # only this run's lines count
  VELM_COM1=$port "$P/velm" --demo "$@" > "$work/velm.txt" 2>&1 &
  local pid=$!
  pids+=($pid)
  for _ in $(seq 1 300); do
    grep -q 'Erfolg\] Verbindung aufbauen' "$demo/Station/logfile.txt" 2>/dev/null && break
    sleep 0.1
  done
  grep -q 'Erfolg\] Verbindung aufbauen' "$demo/Station/logfile.txt" || fail "the demo did not go online"
  kill -TERM $pid
  await_end $pid
}
demo_sql PersData.DB "insert into PersData(Name, Vorname) values('Gast', 'Eva')" 2>/dev/null \
  || fail "cannot add a marker shooter"
run_demo --keep-demo
[ "$(demo_sql PersData.DB "select count(*) from PersData where Name = 'Gast'")" = 1 ] \
  || fail "--keep-demo did not keep the last state"
run_demo
[ "$(demo_sql PersData.DB "select count(*) from PersData where Name = 'Gast'")" = 0 ] \
  || fail "a new demo did not start from its initial state"
[ "$(demo_sql ZF.db "select count(*) from ZF where Datum = '$today'")" = 0 ] || fail "the new demo kept the shot"
[ "$(snapshot)" = "$before" ] || fail "the real station's files changed"

# 3. Without a port given, the program starts the velm-sim beside it, goes online on it and
# ends it with itself.
cp "$sim" "$P/velm-sim"
await_online() {
  for _ in $(seq 1 300); do
    grep -q 'Erfolg\] Verbindung aufbauen' "$demo/Station/logfile.txt" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "the demo did not go online on its own simulator"
}
simulator_of() { pgrep -P "$1" -x velm-sim || true; }
rm -f "$demo/Station/logfile.txt"
env -u VELM_COM1 -u VELM_COM2 "$P/velm" --demo > "$work/velm-own.txt" 2>&1 &
pid=$!
pids+=($pid)
await_online
own=$(simulator_of $pid)
[ -n "$own" ] || fail "no velm-sim started by the program"
pids+=($own)
kill -TERM $pid
await_end $pid
for _ in $(seq 1 100); do kill -0 "$own" 2>/dev/null || break; sleep 0.1; done
kill -0 "$own" 2>/dev/null && fail "the simulator outlived the program"

# 4. scripts/demo.sh: the simulator's window is closed (velm-sim ends as on the window's close
# button, its pseudo-terminal gone), then the program is ended; the script's status is 0.
rm -f "$demo/Station/logfile.txt"
VELM_BUILD=$P QT_LOGGING_RULES=velm.device=true env -u VELM_COM1 -u VELM_COM2 bash "$demo_script" > "$work/demo-sh.txt" 2>&1 &
pid=$!
pids+=($pid)
await_online
own=$(simulator_of $pid)
[ -n "$own" ] || fail "demo.sh: no velm-sim started by the program"
pids+=($own)
kill -TERM "$own"
for _ in $(seq 1 100); do kill -0 "$own" 2>/dev/null || break; sleep 0.1; done
# The program sees its port gone (and asks whether to start the simulator again).
for _ in $(seq 1 100); do
  grep -q 'COM-Port ausgefallen' "$demo/Station/logfile.txt" 2>/dev/null && break
  sleep 0.1
done
grep -q 'COM-Port ausgefallen' "$demo/Station/logfile.txt" || fail "demo.sh: the loss of the simulator went unseen"
for _ in $(seq 1 50); do grep -q 'gone: a new one offered' "$work/demo-sh.txt" && break; sleep 0.1; done
grep -q 'gone: a new one offered' "$work/demo-sh.txt" || fail "demo.sh: no new simulator offered"
kill -TERM $pid
await_end $pid
echo "PASS"
