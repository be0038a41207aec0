#!/usr/bin/env bash
# The program copied into an empty folder, started on a fresh settings folder and ended with
# SIGTERM once it is up: tables created beside it, the log written in order, the backup made,
# the data directory remembered.
set -euo pipefail
source "$(dirname "$0")/program_sandbox.sh"
sandbox_init "$1"
cat > "$XDG_CONFIG_HOME/Brelt/VELM Basis.conf" <<'CONF'
[Config]
Logfile=1
Offline=1
KS_Zero=1000
Backup=1
Reorg=1
CONF

fail() { echo "FAIL: $*"; [ -f "$P/logfile.txt" ] && cat "$P/logfile.txt"; exit 1; }

start_program "$work/out.txt" "Initialisierung : [Erfolg] Laden MF"
terminate_program

D=$work/Station/Daten
for t in PersData.DB ZF.db PT.db AZG.db; do
  [ -s "$D/$t" ] || fail "table file $t missing in $D"
  [ -s "$P/Backup/$t" ] || fail "backup copy of $t missing"
done
schema=$(sqlite3 "$D/ZF.db" '.schema')
for f in Nr Name Vorname Ergebnis Mittelwert ZF_AZG ZFMin ZFB Datum Zeit ZF_Index; do
  grep -q "$f" <<<"$schema" || fail "ZF.db lacks $f"
done
schema=$(sqlite3 "$D/PersData.DB" '.schema')
for f in Name Vorname Geburtsdatum Sportverein Anzeigewert "Obere Schranke" "Untere Schranke" Trainingsrunden Nummer PersIndex; do
  grep -q "$f" <<<"$schema" || fail "PersData.DB lacks $f"
done
sqlite3 "$P/Backup/AZG.db" 'select count(*) from AZG' >/dev/null || fail "backup copy is no database"

grep -q "^Datadir=$D\$" "$XDG_CONFIG_HOME/Brelt.conf" || fail "Brelt.conf lacks Datadir=$D: $(cat "$XDG_CONFIG_HOME/Brelt.conf")"

log=$(sed 's/^.* --- //' "$P/logfile.txt" | tr -d '\r')
expected=(
  "Initialisierung : [Start] Laden MF"
  "Ausführen : Datenbank-Alias neu anlegen"
  "Ausführen : Datenbanken öffnen"
  "Ausführen : [Open] PersTable"
  "Ausführen : [Open] ZF_Table"
  "Ausführen : [Open] PT_Table"
  "Ausführen : [Open] AZG_Table"
  "Ausführen : Datenbanken reorganisieren"
  "Ausführen : [Run] Reorg PersTable"
  "Ausführen : [Run] Reorg ZF_Table"
  "Ausführen : [Run] Reorg PT_Table"
  "Ausführen : [Run] Reorg AZG_Table"
  "Initialisierung : [Erfolg] Laden MF"
  "Ausführen : Sicherung Datenbanken"
  "Ausführen : Programm beenden"
)
mapfile -t lines <<<"$log"
i=0
for line in "${expected[@]}"; do
  while [ $i -lt ${#lines[@]} ] && [ "${lines[$i]}" != "$line" ]; do i=$((i+1)); done
  [ $i -lt ${#lines[@]} ] || fail "log lacks, in order: $line"
  i=$((i+1))
done
[ "$(tail -c 4 "$P/logfile.txt" | od -An -c | tr -d ' ')" = '\r\n\r\n' ] || fail "log does not end with an empty line"
grep -q -- "--- Ausführen : Programm beenden"$'\r'"\$" <(tail -n 2 "$P/logfile.txt") || fail "last entry is not the end line"
# A kill asks nothing, also when the backup folder has gone meanwhile: it is created and filled.
rm -rf "$P/Backup"
start_program "$work/out2.txt"
terminate_program
[ -s "$P/Backup/ZF.db" ] || fail "backup folder not recreated on SIGTERM"
echo "startup and shutdown: 1 passed, 0 failed"
