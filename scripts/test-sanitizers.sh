#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer (float-cast-overflow
# included) into ./build-sanitize and runs the whole test suite there. Every sanitizer report ends
# the process that made it with an error, so its test fails. Lean on purpose: -O1, line tables
# only, ccache as in the main build. The package test is left to the normal build: it checks the
# packaging, and its programs run in the other tests here.
set -euo pipefail
cd "$(dirname "$0")/.."
# ccache finds the objects of another clone of the project (paths relative to its root).
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
scripts/install-deps.sh
sanitize="-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Sanitize \
  -DCMAKE_CXX_FLAGS_SANITIZE="-O1 -g1 $sanitize" \
  -DCMAKE_EXE_LINKER_FLAGS_SANITIZE="$sanitize" >/dev/null
cmake --build build-sanitize --parallel "$(nproc)"
source scripts/pg-test-server.sh
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan-suppressions.txt:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
cd build-sanitize
ctest --output-on-failure --parallel "$(nproc)" --exclude-regex '^app_package_install$'
