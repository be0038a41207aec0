#!/usr/bin/env bash
# The Debian package as a user gets it: built by CPack from this build, installed, asked for
# its version, and started offscreen on a fresh home until SIGTERM. An installed program
# keeps its log, its backups and its tables in the user's data folder, never beside itself.
#
# Installing system-wide (apt-get install ./velm_*.deb, removed again afterwards) happens
# only as root with VELM_TEST_SYSTEM_INSTALL=1, as .ci/run sets it on its own machine;
# otherwise the package is unpacked into a throwaway root and apt only checks that its
# dependencies resolve. Exit 77 (skipped) only where no Debian package can be built.
set -euo pipefail
build=$1
version=$2
SKIP=77

skip() { echo "SKIP: $*"; exit $SKIP; }
fail() { echo "FAIL: $*"; exit 1; }

for tool in cpack dpkg-deb; do
  command -v "$tool" >/dev/null || skip "$tool is missing: not a Debian system"
done
[ -f "$build/CPackConfig.cmake" ] || fail "no CPackConfig.cmake in $build"

work=$(mktemp -d)
installed_here=""
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  if [ -n "$installed_here" ]; then
    apt-get remove -y -q -o DPkg::Lock::Timeout=300 velm >/dev/null 2>&1 || dpkg -r velm >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# ---- Build and inspect the package ----------------------------------------------------------
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.txt" 2>&1 \
  || { cat "$work/cpack.txt"; fail "cpack could not build the package"; }
debs=("$work"/pkg/velm_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one velm_*.deb, found: ${debs[*]}"
deb=${debs[0]}
[ "$(dpkg-deb -f "$deb" Package)" = velm ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$deb" Version), build $version"
depends=$(dpkg-deb -f "$deb" Depends)
for dep in libqt6sql6-sqlite libqt6sql6-psql libqt6widgets6 libqt6serialport6; do
  grep -q "$dep" <<<"$depends" || fail "Depends lacks $dep: $depends"
done
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in ./usr/bin/velm ./usr/bin/velm-sim ./usr/bin/velm-cli \
         ./usr/share/velm/HtmlHelp/1000.htm ./usr/share/applications/velm.desktop \
         ./usr/share/icons/hicolor/scalable/apps/velm.svg ./usr/share/icons/hicolor/48x48/apps/velm.png; do
  grep -qx -- "$f" <<<"$contents" || fail "package lacks $f"
done
dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/applications/velm.desktop >"$work/velm.desktop"
for line in 'Type=Application' 'Name=VELM Abzugstrainer' 'Comment=Druckverlauf am Waffenabzugshahn messen und trainieren' \
            'Exec=velm' 'Icon=velm' 'Categories=Education;Sports;'; do
  grep -qx -- "$line" "$work/velm.desktop" || fail "desktop entry lacks: $line"
done
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$work/velm.desktop" || fail "desktop entry does not validate"
fi

# ---- Install ------------------------------------------------------------------------------------
if [ "${VELM_TEST_SYSTEM_INSTALL:-}" = 1 ] && [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
  # Two runs on one machine would remove each other's program: one at a time.
  exec 9>/tmp/velm-package-test.lock
  flock 9
  dpkg-query -W -f='${Status}' velm 2>/dev/null | grep -q "install ok installed" || installed_here=yes
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q -o DPkg::Lock::Timeout=300 "$deb" >"$work/apt.txt" 2>&1 \
    || { cat "$work/apt.txt"; fail "apt-get install of the package failed"; }
  prefix=/usr
  echo "installed system-wide with apt-get"
else
  if command -v apt-get >/dev/null; then
    apt-get install -s -o Debug::NoLocking=1 "$deb" >"$work/apt.txt" 2>&1 \
      || { cat "$work/apt.txt"; fail "apt cannot resolve the package's dependencies"; }
    grep -q '^Inst velm ' "$work/apt.txt" || { cat "$work/apt.txt"; fail "apt would not install velm"; }
  fi
  dpkg-deb -x "$deb" "$work/root"
  prefix=$work/root/usr
  echo "unpacked into a throwaway root (system-wide only with VELM_TEST_SYSTEM_INSTALL=1 as root)"
fi
velm=$prefix/bin/velm
[ -x "$velm" ] || fail "$velm is not there"

# ---- Run it as a user would ----------------------------------------------------------------------
home=$work/home
mkdir -p "$home/.config/Brelt"
# A plain command, not a function: a function in the background would be a subshell, and
# the signal would reach that shell instead of the program.
run=(env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen)

out=$("${run[@]}" "$velm" --version) || fail "velm --version ended with an error"
[ "$out" = "velm $version" ] || fail "velm --version printed '$out', expected 'velm $version'"

# The tools: the simulator plays a Zoduda99 that velm-cli reads the battery of.
"${run[@]}" "$prefix/bin/velm-sim" --model Zoduda99 --battery-volts 9.2 >"$work/sim.txt" 2>&1 &
pids+=($!)
for _ in $(seq 1 50); do [ -s "$work/sim.txt" ] && break; sleep 0.1; done
device=$(head -n1 "$work/sim.txt")
[ -e "$device" ] || fail "velm-sim gave no device: $(cat "$work/sim.txt")"
battery=$("${run[@]}" "$prefix/bin/velm-cli" --port "$device" --model Zoduda99 battery 2>&1) || fail "velm-cli battery: $battery"
grep -q '9[.,]20' <<<"$battery" || fail "velm-cli did not read 9.20 V: $battery"
kill -TERM "${pids[0]}" 2>/dev/null || true

cat >"$home/.config/Brelt/VELM Basis.conf" <<'CONF'
[Config]
Logfile=1
Offline=1
KS_Zero=1000
Backup=1
Reorg=1
CONF
station="$home/.local/share/Brelt/VELM Basis"
data="$home/.local/share/Brelt/Daten"
"${run[@]}" "$velm" >"$work/out.txt" 2>&1 &
pid=$!
pids+=($pid)
for _ in $(seq 1 150); do
  grep -q "Initialisierung : \[Erfolg\] Laden MF" "$station/logfile.txt" 2>/dev/null && break
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
sleep 1
kill -0 $pid 2>/dev/null || fail "the installed program ended by itself: $(cat "$work/out.txt")"
grep -q "Initialisierung : \[Erfolg\] Laden MF" "$station/logfile.txt" 2>/dev/null \
  || fail "no start lines in $station/logfile.txt: $(cat "$work/out.txt")"
kill -TERM $pid
for _ in $(seq 1 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
kill -0 $pid 2>/dev/null && fail "the installed program did not end on SIGTERM"
status=0
wait $pid || status=$?
[ $status -eq 0 ] || fail "exit status $status: $(cat "$work/out.txt")"

grep -q "Ausführen : Programm beenden" "$station/logfile.txt" || fail "log lacks the end line"
for t in PersData.DB ZF.db PT.db AZG.db; do
  [ -s "$data/$t" ] || fail "table $t missing in $data"
  [ -s "$station/Backup/$t" ] || fail "backup copy of $t missing in $station/Backup"
done
for beside in "$prefix/bin/logfile.txt" "$prefix/bin/Backup" "$prefix/Daten"; do
  [ -e "$beside" ] && fail "the installed program wrote $beside"
done
echo "package install: 1 passed, 0 failed"
