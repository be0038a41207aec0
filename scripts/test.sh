#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; then builds everything once more with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs the suite again there (CI runs this
# script). VELM_NO_SANITIZERS=1 skips the second pass for a quick run by hand. Both passes share
# one throwaway PostgreSQL server (scripts/pg-cluster.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
source scripts/pg-test-server.sh
(cd build && ctest --output-on-failure --parallel "$(nproc)")
if [ "${VELM_NO_SANITIZERS:-}" != 1 ]; then
  scripts/test-sanitizers.sh
fi
