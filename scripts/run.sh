#!/usr/bin/env bash
# Installs what is missing, builds the programs (not the tests: scripts/test.sh builds those),
# and starts the program.
#   scripts/run.sh --demo [--keep-demo]   the demo station: the program on the simulator's slider
#                                         window, with settings and tables of its own
set -euo pipefail
cd "$(dirname "$0")/.."
demo=() keep=()
for argument in "$@"; do
    case "$argument" in
        --demo) demo=(--demo) ;;
        --keep-demo) demo=(--demo) keep=(--keep-demo) ;;
        *) echo "Unbekannte Option: $argument (bekannt: --demo, --keep-demo)" >&2; exit 2 ;;
    esac
done
scripts/install-deps.sh
# Only a build that has never finished takes minutes; later starts rebuild what changed.
if [ ! -x build/velm ] || [ ! -x build/velm-sim ]; then
    echo "Erster Start: das Programm wird übersetzt, das dauert einige Minuten …"
fi
scripts/build.sh --programs
if [ ${#demo[@]} -eq 0 ]; then
    exec build/velm
fi
exec scripts/demo.sh "${keep[@]}"
