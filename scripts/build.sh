#!/usr/bin/env bash
# Configures and builds into ./build (the program lands at build/velm): everything, tests
# included. With --programs only velm, velm-cli, velm-sim and the help pages (scripts/run.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
target=()
case "${1:-}" in
    "") ;;
    --programs) target=(--target programs) ;;
    *) echo "Unbekannte Option: $1 (bekannt: --programs)" >&2; exit 2 ;;
esac
# ccache finds the objects of another clone of the project (paths relative to its root).
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --parallel "$(nproc)" "${target[@]}"
