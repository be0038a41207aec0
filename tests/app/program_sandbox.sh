# Sourced by the tests that run the real program: a station folder of its own with the program
# in it and a settings folder of its own, and starting and ending the program as a session would.
# The sourcing script defines fail(); this sets work, P (the program folder) and pid.

sandbox_init() { # program
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  P=$work/Station/VELM
  mkdir -p "$P/Backup"
  cp "$1" "$P/velm"
  export XDG_CONFIG_HOME=$work/config
  # An administrator's defaults on the machine running the tests must not steer them.
  export XDG_CONFIG_DIRS=$work/no-system-settings
  mkdir -p "$XDG_CONFIG_HOME/Brelt"
}

# Starts the program offscreen, its output into the given file, and waits until the main window
# has been created (its log line), or for 3 seconds when the log is off or holds an earlier run.
start_program() { # output [wait-for-log-line]
  QT_QPA_PLATFORM=offscreen "$P/velm" >"$1" 2>&1 &
  pid=$!
  if [ -n "${2:-}" ]; then
    for _ in $(seq 1 100); do
      grep -qF -- "$2" "$P/logfile.txt" 2>/dev/null && break
      sleep 0.1
    done
    sleep 1
  else
    sleep 3
  fi
  kill -0 $pid 2>/dev/null || fail "program ended by itself: $(cat "$1")"
}

# SIGTERM, as at a logout; the program has 10 seconds to end, with exit status 0.
terminate_program() {
  kill -TERM $pid
  for _ in $(seq 1 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  kill -0 $pid 2>/dev/null && { kill -KILL $pid; fail "program did not end on SIGTERM"; }
  wait $pid || fail "exit status $?"
}
