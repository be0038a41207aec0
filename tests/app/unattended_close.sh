#!/usr/bin/env bash
# SIGTERM (a logout, a shutdown) while a finished ZF series waits for "&Fertig": the program
# ends within 5 s, asks nothing, and the rows are in "ZF.db"; when they cannot be stored they
# are in a rescue file in the data folder and the log says so. A signal during start-up ends
# the program cleanly too.
set -euo pipefail
driver=$1
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill -KILL $pid 2>/dev/null; rm -rf "$work"' EXIT
P=$work/Station/VELM
D=$work/Station/Daten
mkdir -p "$P"
cp "$driver" "$P/station"
export XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_CONFIG_HOME/Brelt"
cat > "$XDG_CONFIG_HOME/Brelt/VELM Basis.conf" <<'CONF'
[Config]
Logfile=1
Offline=1
KS_Zero=0
KS_KL=6
Backup=0
Sound=0
CONF

fail() { echo "FAIL: $*"; cat "$work/out.txt" 2>/dev/null; [ -f "$P/logfile.txt" ] && tail -n 30 "$P/logfile.txt"; exit 1; }
log() { sed 's/^.* --- //' "$P/logfile.txt" | tr -d '\r'; }

# Runs the station in the given mode; for zf-fertig waits until the series is finished.
start() {
  # Emptied before the station starts: its own redirection runs only once the child is
  # scheduled, and the previous run's FERTIG would send the signal before the handler is set.
  : >"$work/out.txt"
  "$P/station" "$1" >"$work/out.txt" 2>&1 &
  pid=$!
}
wait_for_fertig() {
  for _ in $(seq 1 300); do
    grep -q '^FERTIG$' "$work/out.txt" && return 0
    kill -0 $pid 2>/dev/null || fail "station ended before the series was finished"
    sleep 0.1
  done
  fail "the series did not finish"
}
# SIGTERM (or the signal named), then the program must be gone within 5 s with exit status 0.
terminate() {
  kill -"${1:-TERM}" $pid
  for _ in $(seq 1 50); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  kill -0 $pid 2>/dev/null && { kill -KILL $pid; fail "still running 5 s after SIGTERM"; }
  local status=0
  wait $pid || status=$?
  pid=
  [ $status -eq 0 ] || fail "exit status $status"
  [ "$(stat -c %s "$P/logfile.txt")" -lt 1000000 ] || fail "log grew to $(stat -c %s "$P/logfile.txt") bytes"
}

# 1. Finished series, storing works: the rows are in ZF.db under the shooter. A closed terminal
# (SIGHUP) and SIGQUIT are a logout too.
for signal in TERM HUP QUIT; do
  rm -f "$D/ZF.db" "$P/logfile.txt"
  start zf-fertig
  wait_for_fertig
  terminate $signal
  rows=$(sqlite3 "$D/ZF.db" "select Name, Vorname, Ergebnis, Mittelwert, ZF_AZG from ZF")
  [ "$rows" = "Meier|Anna|1|100.0|100" ] || fail "SIG$signal: ZF.db holds: '$rows'"
  log | grep -qx "Ausführen : \[Start\] Datensatz speichern (ZF_Table)" || fail "SIG$signal: no storing in the log"
  log | tail -n 2 | grep -qx "Ausführen : Programm beenden" || fail "SIG$signal: log does not end with the end line"
  grep -q "Erneut versuchen" "$work/out.txt" && fail "SIG$signal: the unattended close asked to try again"
done

# 2. Finished series, storing fails: no second try, the rows in a rescue file, said in the log.
rm -f "$P/logfile.txt"
start zf-fertig
wait_for_fertig
sqlite3 "$D/ZF.db" "CREATE TRIGGER refuse BEFORE INSERT ON ZF BEGIN SELECT RAISE(ABORT, 'Datenträger voll'); END"
terminate
[ "$(sqlite3 "$D/ZF.db" "select count(*) from ZF")" = 1 ] || fail "ZF.db changed though storing failed"
shopt -s nullglob
rescue=("$D"/"Nicht gespeicherte Meßreihe ZF "*.csv)
[ ${#rescue[@]} -eq 1 ] || fail "expected one rescue file in $D: $(ls "$D")"
[ "$(wc -l <"${rescue[0]}")" -eq 2 ] || fail "rescue file: $(cat "${rescue[0]}")"
grep -q "^Meier;Anna;gültig;100,0;100;0,0;nein;" "${rescue[0]}" || grep -q "^Meier;Anna;gültig;100.0;100;0.0;nein;" "${rescue[0]}" \
  || fail "rescue row: $(cat "${rescue[0]}")"
log | grep -q "^Ausführen : \[Sicherung\] ZF Meßreihe mit 1 Versuchen nicht gespeichert .*, geschrieben in ${rescue[0]}\$" \
  || fail "the log does not name the rescue file"
[ "$(log | grep -c "Datensatz speichern (ZF_Table)")" -eq 2 ] || fail "storing was tried more than once"

# 3. A signal while the tables are opened: a clean end, no window comes up.
rm -f "$P/logfile.txt"
start startup-signal
for _ in $(seq 1 50); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
kill -0 $pid 2>/dev/null && fail "still running 5 s after a SIGTERM during start-up"
status=0; wait $pid || status=$?; pid=
[ $status -eq 0 ] || fail "exit status $status after a SIGTERM during start-up"
grep -q RUNNING "$work/out.txt" && fail "the event loop ran after a SIGTERM during start-up"
log | tail -n 2 | grep -qx "Ausführen : Programm beenden" || fail "log does not end with the end line after start-up"
echo "unattended close: 5 passed, 0 failed"
