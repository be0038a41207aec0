# Sourced by test.sh and test-sanitizers.sh. The club database tests run against a throwaway
# PostgreSQL server of our own (nothing is installed as a service), removed again however the
# run ends. A server already named by VELM_TEST_PGHOST (an outer run, or one's own) is used as
# it is, and a test that finds no server fails instead of skipping.
if [ -z "${VELM_TEST_PGHOST:-}" ]; then
  pg_cluster=$PWD/scripts/pg-cluster.sh
  pg_dir=$(mktemp -d -t velm-pg.XXXXXX)
  trap '"$pg_cluster" stop "$pg_dir"' EXIT
  trap 'exit 143' TERM INT HUP
  pg_env=$("$pg_cluster" start "$pg_dir")
  eval "$pg_env"
fi
export VELM_TEST_REQUIRE_PG=${VELM_TEST_REQUIRE_PG:-1}
