#!/usr/bin/env bash
# Kills a station again and again (while it stores series, during its exit backup, during a
# restore) and checks after every kill: committed series lost, damaged tables, generations that
# do not load, restores that mixed two generations. Prints the figures; all must be 0.
#   scripts/kill-loop.sh [KILLS]    (default 300; build first with scripts/build.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
kills=${1:-300}
test -x build/tests/bin/data_tst_backup_kill || cmake --build build --target data_tst_backup_kill
export QT_QPA_PLATFORM=offscreen
export XDG_CONFIG_HOME=${XDG_CONFIG_HOME:-$(mktemp -d)}
exec build/tests/bin/data_tst_backup_kill --kills "$kills" nothingIsLostOrMixedAfterAnyKill
