#!/usr/bin/env bash
# The program started on a settings file full of junk (damaged disk, careless hand edit): it
# comes up with the defaults, names every value it did not take in its log and on stderr, and
# ends on SIGTERM as usual. The calibration it could not use counts as never made.
set -euo pipefail
source "$(dirname "$0")/program_sandbox.sh"
sandbox_init "$1"
export LC_ALL=C.UTF-8 # no locale named: the station writes German numbers, as expected below
conf="$XDG_CONFIG_HOME/Brelt/VELM Basis.conf"
{
  printf '[Config]\nLogfile=1\nBenutzer=Trainer\n'
  printf 'KS_Zero=1000\nKS_KL=1e-300\nTime_Paused=100000\nSS_Sense=\x01\xff\xfe\x1b[2Jjunk\n'
  printf 'COM_Index=NaN\nController=inf\nOffline=-\nBackup=99999999999999999999\n'
  printf 'Reorg=%s\nSound=zwei\n' "$(head -c 5000 /dev/zero | tr '\0' '9')"
} >"$conf"
cp "$conf" "$work/conf.before"

fail() { echo "FAIL: $*"; [ -f "$P/logfile.txt" ] && cat "$P/logfile.txt"; cat "$work/out.txt"; exit 1; }

start_program "$work/out.txt" "Initialisierung : [Erfolg] Laden MF"
terminate_program

log=$(tr -d '\r' <"$P/logfile.txt")
expected=(
  'Einstellung Offline = "-" ungültig (erlaubt 0 oder 1), verwendet: 1'
  'Einstellung Backup = "99999999999999999999" ungültig (erlaubt 0 oder 1), verwendet: 1'
  'Einstellung Reorg = "9999999999999999999999999999999999999999… (5000 Zeichen)" ungültig (erlaubt 0 oder 1), verwendet: 1'
  'Einstellung Sound = "zwei" ungültig (erlaubt 0 oder 1), verwendet: 1'
  'Einstellung KS_KL = "1e-300" ungültig (erlaubt 0,1 bis 1000), verwendet: 6,000'
  'Einstellung KS_Zero = "1000" ungültig (Kennlinie KS_KL unbrauchbar), verwendet: -1 (nicht kalibriert)'
  'Einstellung SS_Sense = "\x01\uFFFD\uFFFD\x1B[2Jjunk" ungültig (keine ganze Zahl, erlaubt 0 bis 100), verwendet: 50'
  'Einstellung Time_Paused = "100000" ungültig (erlaubt 1 bis 10), verwendet: 2'
  'Einstellung COM_Index = "NaN" ungültig (keine ganze Zahl, erlaubt 0 (COM1) oder 1 (COM2)), verwendet: 1'
  'Einstellung Controller = "inf" ungültig (keine ganze Zahl, erlaubt 0 (Rarivo98) oder 1 (Zoduda99)), verwendet: 0'
)
for line in "${expected[@]}"; do
  grep -qF -- "- Trainer --- Ausführen : [Fehler] $line" <<<"$log" || fail "log lacks: $line"
  grep -qF -- "Ausführen : [Fehler] $line" "$work/out.txt" || fail "stderr lacks: $line"
done
# Started with the defaults: reorganised and backed up (both on), the rest of the start as usual.
grep -qF "Ausführen : Datenbanken reorganisieren" <<<"$log" || fail "no reorganisation with Reorg at its default"
grep -qF "Initialisierung : [Erfolg] Laden MF" <<<"$log" || fail "main window creation did not finish"
[ -s "$P/Backup/ZF.db" ] || fail "no backup with Backup at its default"
# What was found stays for the user to see: nothing was written over it.
cmp -s "$conf" "$work/conf.before" || fail "the settings file was rewritten"
echo "garbage settings: 1 passed, 0 failed"
