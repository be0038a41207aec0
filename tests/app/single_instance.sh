#!/usr/bin/env bash
# One running program per data folder, and the command line before any window: a second start
# on the same tables brings the first to the front and ends with 1; the lock of a program
# killed with -9 does not block the next start; an unknown option is refused with 2 in German;
# "--version" answers without a display; without HOME the settings go to the account's home.
set -euo pipefail
source "$(dirname "$0")/program_sandbox.sh"
sandbox_init "$1"
cat > "$XDG_CONFIG_HOME/Brelt/VELM Basis.conf" <<'CONF'
[Config]
Logfile=1
Offline=1
KS_Zero=1000
Backup=0
Reorg=0
CONF
D=$work/Station/Daten

fail() { echo "FAIL: $*"; [ -f "$P/logfile.txt" ] && cat "$P/logfile.txt"; exit 1; }

# Before any window: without a display and without a platform named, so a window would fail.
status=0
out=$(env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY "$P/velm" --demo --gibtsnicht 2>&1 >/dev/null) || status=$?
[ $status -eq 2 ] || fail "unknown option ended with $status, expected 2: $out"
grep -qxF "velm: Unbekannte Option: --gibtsnicht" <<<"$out" || fail "no German refusal: $out"
grep -qF "velm --help" <<<"$out" || fail "no hint to --help: $out"
status=0
out=$(env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY "$P/velm" stray 2>&1 >/dev/null) || status=$?
[ $status -eq 2 ] && grep -qF "Unerwartetes Argument: stray" <<<"$out" || fail "stray argument: $status $out"
out=$(env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY "$P/velm" --version) || fail "velm --version failed"
[[ "$out" =~ ^velm\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "velm --version printed '$out'"
[ ! -e "$D" ] || fail "a refused start created the data folder"

start_program "$work/first.txt" "Initialisierung : [Erfolg] Laden MF"
first=$pid
[ -f "$D/velm.lock" ] || fail "no lock file in the data folder"

status=0
out=$(QT_QPA_PLATFORM=offscreen timeout 60 "$P/velm" 2>&1) || status=$?
[ $status -eq 1 ] || fail "second start ended with $status, expected 1: $out"
expected="VELM läuft bereits (Prozess $first) mit den Tabellen in \"$D\". Sein Fenster ist nach vorn geholt."
# Qt's own notes (no XDG_RUNTIME_DIR) may come before it.
grep -qxF -- "$expected" <<<"$out" || fail "second start said: '$out', expected: '$expected'"
kill -0 $first 2>/dev/null || fail "the first program ended"
[ "$(grep -c "Laden MF" "$P/logfile.txt")" -eq 2 ] || fail "the second start wrote into the station's log"

# Killed without a chance to tidy up: its lock and socket stay behind and are taken over.
kill -KILL $first
wait $first 2>/dev/null || true
[ -f "$D/velm.lock" ] || fail "the killed program's lock is gone; nothing stale was tested"
: > "$P/logfile.txt"
start_program "$work/third.txt" "Initialisierung : [Erfolg] Laden MF"
grep -qF "Initialisierung : [Erfolg] Laden MF" "$P/logfile.txt" || fail "no start after kill -9: $(cat "$work/third.txt")"
terminate_program
[ ! -e "$D/velm.lock" ] || fail "the lock outlived a clean end"

# HOME unset or empty: the account's home from the passwd entry, never "/.config". Tried in a
# mount namespace of its own with a scratch folder over that home, so the real one is not
# touched; without the rights for it (not root) the check is reported and left out, and
# tests/shared checks the function itself.
export ACCOUNT_HOME=$(getent passwd "$(id -u)" | cut -d: -f6) PROGRAM=$P/velm LOG=$P/logfile.txt
stray_before=no
[ -e /.config/Brelt.conf ] && stray_before=yes
if [ "$(id -u)" -eq 0 ] && [ -d "$ACCOUNT_HOME" ] && unshare --mount true 2>/dev/null; then
  for how in unset empty; do
    export SCRATCH=$work/home-$how HOW=$how
    # The settings are found there (the log is on) and "Datadir" is written there.
    mkdir -p "$SCRATCH/.config/Brelt"
    cp "$XDG_CONFIG_HOME/Brelt/VELM Basis.conf" "$SCRATCH/.config/Brelt/"
    : > "$LOG"
    unshare --mount bash -c '
      mount --bind "$SCRATCH" "$ACCOUNT_HOME" || exit 3
      if [ "$HOW" = unset ]; then unset HOME; else export HOME=; fi
      unset XDG_CONFIG_HOME XDG_DATA_HOME
      QT_QPA_PLATFORM=offscreen "$PROGRAM" & pid=$!
      for _ in $(seq 1 150); do grep -qF "[Erfolg] Laden MF" "$LOG" 2>/dev/null && break; sleep 0.1; done
      sleep 1
      kill -TERM $pid
      wait $pid' >"$work/home.txt" 2>&1 || fail "velm with HOME $how: $(cat "$work/home.txt")"
    grep -qF "[Erfolg] Laden MF" "$LOG" || fail "HOME $how: the settings in the account's home were not read"
    grep -q "^Datadir=$D\$" "$SCRATCH/.config/Brelt.conf" 2>/dev/null \
      || fail "HOME $how: no settings written to the account's home: $(find "$SCRATCH")"
  done
  [ $stray_before = yes ] || [ ! -e /.config/Brelt.conf ] || fail "settings written to /.config"
else
  echo "NOTE: HOME check left out here (needs root and unshare)"
fi
echo "single instance and command line: 1 passed, 0 failed"
