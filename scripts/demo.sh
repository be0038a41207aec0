#!/usr/bin/env bash
# The demo station on a built tree: velm-sim with its slider window as a Zoduda99, and the
# program on it with the demo's own settings and tables (~/.local/share/Brelt/Demo).
# Arguments go to the program (--keep-demo keeps the state the last demo left).
# VELM_BUILD names another build folder. The simulator ends with the program.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${VELM_BUILD:-build}
for program in velm velm-sim; do
    if [ ! -x "$build/$program" ]; then
        echo "$build/$program fehlt: erst bauen (scripts/build.sh)." >&2
        exit 1
    fi
done

ports=$(mktemp)
"$build/velm-sim" --slider --model Zoduda99 --battery-volts 9.3 > "$ports" &
simulator=$!
program=
finish() {
    [ -n "$program" ] && kill "$program" 2>/dev/null
    kill "$simulator" 2>/dev/null
    rm -f "$ports"
}
trap finish EXIT
trap 'exit 143' TERM INT HUP

port=
for _ in $(seq 100); do
    port=$(head -n1 "$ports")
    [ -n "$port" ] && break
    if ! kill -0 "$simulator" 2>/dev/null; then
        echo "Der Simulator velm-sim ließ sich nicht starten." >&2
        exit 1
    fi
    sleep 0.1
done
if [ -z "$port" ]; then
    echo "Der Simulator velm-sim meldete kein Gerät." >&2
    exit 1
fi

VELM_COM1=$port VELM_COM2=$port "$build/velm" --demo "$@" &
program=$!
status=0
wait "$program" || status=$?
program=
exit "$status"
