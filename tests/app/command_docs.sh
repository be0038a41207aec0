#!/usr/bin/env bash
# What the package tells about the command-line tools matches the tools: the bash completion
# offers what velm-cli and velm-sim accept, the manual pages name every command and option
# their --help lists, and groff reads the pages without a warning.
set -uo pipefail
source_dir=$1
build=$2
velm=$3
velm_cli=$4
velm_sim=$5

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export QT_QPA_PLATFORM=offscreen LANG=C.UTF-8
mkdir -p "$HOME"

# ---- The completion, sourced into this plain shell ---------------------------------------------
completion=$source_dir/packaging/bash-completion
# shellcheck source=/dev/null
source "$completion/velm-cli" || fail "velm-cli's completion does not load"
# shellcheck source=/dev/null
source "$completion/velm-sim" || fail "velm-sim's completion does not load"
[ "$(complete -p velm-cli 2>&1)" = "complete -F _velm_cli velm-cli" ] || fail "complete -p velm-cli: $(complete -p velm-cli 2>&1)"
[ "$(complete -p velm-sim 2>&1)" = "complete -F _velm_sim velm-sim" ] || fail "complete -p velm-sim: $(complete -p velm-sim 2>&1)"

# The words of a command line, the last one being completed; prints the offers sorted.
offers() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  local function
  function=$(complete -p "$1" | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
  "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
  printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd' '
}

generations=$work/sicherung
mkdir -p "$XDG_DATA_HOME/Brelt/VELM Basis/Backup/2026-01-05_201503" "$XDG_DATA_HOME/Brelt/VELM Basis/Backup/.neu-x" \
  "$generations/2026-02-01_080000"

# line (words separated by |, the last one is being completed) → the offers expected
cases=(
  "velm-cli|ba → backup backups battery"
  "velm-cli|re → report restore"
  "velm-cli|--port|COM1|re → restore"
  "velm-cli|--mo → --model"
  "velm-cli|--model|Z → Zoduda99"
  "velm-cli|--port|CO → COM1 COM2"
  "velm-cli|report| → azg pt zf zfb"
  "velm-cli|report|zf|--p → --pdf"
  "velm-cli|export|pt|--c → --courses --csv"
  "velm-cli|db| → init push"
  "velm-cli|db|init|--st → --stationsrolle"
  "velm-cli|db|push|--st → "
  "velm-cli|restore| → 2026-01-05_201503 Backup"
  "velm-cli|--ziel|$generations|restore|2 → 2026-02-01_080000"
  "velm-cli|battery|--p → --pause --port"
  "velm-sim|--ba → --battery --battery-volts"
  "velm-sim|--model|R → Rarivo98"
  "velm-sim|--stray-at| → "
)
for case in "${cases[@]}"; do
  line=${case% → *}
  expected=${case#* → }
  IFS='|' read -r -a words <<<"$line"
  [[ $line == *"|" ]] && words+=("")
  got=$(offers "${words[@]}")
  [ "$got" = "$expected" ] || fail "completing '${line//|/ }': got '$got', expected '$expected'"
done

# ---- Against the tools' own help ---------------------------------------------------------------
cli_help=$("$velm_cli" --help) || fail "velm-cli --help ended with an error"
sim_help=$("$velm_sim" --help) || fail "velm-sim --help ended with an error"
velm_help=$("$velm" --help) || fail "velm --help ended with an error"
report_help=$("$velm_cli" report --help)
export_help=$("$velm_cli" export --help)
# Options are the lines that start with one; a description may mention another tool's.
options_of() { grep -oE '^ +(-[a-zA-Z], )?--[a-z][a-z-]*' | grep -oE -- '--[a-z][a-z-]*$' | sort -u; }
commands=$(awk '/^Befehle:/ {inside = 1; next} /^$/ {inside = 0} inside && /^  [a-z]/ {print $1}' <<<"$cli_help")
[ -n "$commands" ] || fail "found no commands in velm-cli --help"

first_word=$(offers velm-cli "")
for command in $commands; do
  grep -qw -- "$command" <<<"$first_word" || fail "completion lacks the command $command"
done
check_options() { # tool's words before the option, help text, manual page
  local offered option
  offered=$(offers "${@:3}" --)
  for option in $(options_of <<<"$1"); do
    grep -qw -- "$option" <<<"$offered" || fail "completing '${*:3} --' lacks $option"
    grep -qF -- "${option//-/\\-}" "$source_dir/packaging/man/$2.1.in" || fail "manual page $2 lacks $option"
  done
}
check_options "$cli_help" velm-cli velm-cli
check_options "$sim_help" velm-sim velm-sim
check_options "$report_help" velm-cli velm-cli report zf
check_options "$export_help" velm-cli velm-cli export zf
for command in $commands; do
  grep -qE "^\.B[RI]? ${command//-/\\\\-}( |$)" "$source_dir/packaging/man/velm-cli.1.in" \
    || fail "manual page velm-cli lacks the command $command"
done
for option in $(options_of <<<"$velm_help"); do
  grep -qF -- "${option//-/\\-}" "$source_dir/packaging/man/velm.1.in" || fail "manual page velm lacks $option"
done

# ---- The manual pages as built: groff has nothing to say --------------------------------------
if command -v man >/dev/null; then
  for page in velm velm-cli velm-sim; do
    file=$build/packaging/man/$page.1
    [ -s "$file" ] || { fail "$file was not built"; continue; }
    grep -q '@[A-Z_]*@' "$file" && fail "$file has a placeholder left"
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$file" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "groff warns on $page.1: $warnings"
  done
elif [ "${VELM_TEST_SYSTEM_INSTALL:-}" = 1 ]; then
  fail "man is missing (scripts/install-deps.sh installs it)"
else
  echo "NOTE: man is missing, the manual pages were not run through groff"
fi

[ $failures -eq 0 ] || exit 1
echo "command docs: all passed"
