#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; then builds everything once more with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs the suite again there (CI runs this
# script). VELM_NO_SANITIZERS=1 skips the second pass for a quick run by hand. Both passes share
# one throwaway PostgreSQL server (scripts/pg-cluster.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
# The club database tests run against a throwaway PostgreSQL server of our own (nothing is
# installed as a service), removed again however the run ends. A server already named by
# VELM_TEST_PGHOST (an outer run, or one's own) is used as it is.
if [ -z "${VELM_TEST_PGHOST:-}" ]; then
  pg_cluster=$PWD/scripts/pg-cluster.sh
  pg_dir=$(mktemp -d -t velm-pg.XXXXXX)
  trap '"$pg_cluster" stop "$pg_dir"' EXIT
  trap 'exit 143' TERM INT HUP
  pg_env=$("$pg_cluster" start "$pg_dir")
  eval "$pg_env"
fi
# A test that finds no server fails instead of skipping.
export VELM_TEST_REQUIRE_PG=${VELM_TEST_REQUIRE_PG:-1}
(cd build && ctest --output-on-failure --parallel "$(nproc)")
if [ "${VELM_NO_SANITIZERS:-}" != 1 ]; then
  scripts/test-sanitizers.sh
fi
