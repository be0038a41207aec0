#!/usr/bin/env bash
# Configures and builds into ./build (the program lands at build/velm).
set -euo pipefail
cd "$(dirname "$0")/.."
# ccache finds the objects of another clone of the project (paths relative to its root).
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --parallel "$(nproc)"
