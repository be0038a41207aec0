#!/usr/bin/env bash
# The demo station on a built tree: the program with the demo's own settings and tables
# (~/.local/share/Brelt/Demo). The program starts velm-sim with its slider window itself and
# ends it with itself. Arguments go to the program (--keep-demo keeps the state the last demo
# left). VELM_BUILD names another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${VELM_BUILD:-build}
for program in velm velm-sim; do
    if [ ! -x "$build/$program" ]; then
        echo "$build/$program fehlt: erst bauen (scripts/build.sh)." >&2
        exit 1
    fi
done
# The program's exit status is the script's.
exec "$build/velm" --demo "$@"
