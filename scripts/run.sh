#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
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
scripts/build.sh
if [ ${#demo[@]} -eq 0 ]; then
    exec build/velm
fi
exec scripts/demo.sh "${keep[@]}"
