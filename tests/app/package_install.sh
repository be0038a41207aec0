#!/usr/bin/env bash
# The Debian package as a user gets it: built by CPack from this build, installed, asked for
# its version, and started offscreen on a fresh home until SIGTERM. An installed program
# keeps its log, its backups and its tables in the user's data folder, never beside itself.
#
# Before that, the package meets Debian's and the desktop's conventions: lintian finds no
# error and no warning, appstreamcli and desktop-file-validate accept its entries, the
# programs carry Debian's hardening, and changelog, manual pages, completion and examples are
# there. Those checkers come from scripts/install-deps.sh; CI must have them, so a missing one
# fails the test under VELM_TEST_SYSTEM_INSTALL=1 and is only reported elsewhere.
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
# A checker that is not installed: fatal where CI runs, a note elsewhere.
have_checker() {
  command -v "$1" >/dev/null && return 0
  [ "${VELM_TEST_SYSTEM_INSTALL:-}" = 1 ] && fail "$1 is missing (scripts/install-deps.sh installs it)"
  echo "NOTE: $1 is missing, not checked"
  return 1
}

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
recommends=$(dpkg-deb -f "$deb" Recommends)
for dep in xdg-utils qt6-translations-l10n fonts-liberation2; do
  grep -q "$dep" <<<"$recommends" || fail "Recommends lacks $dep: $recommends"
done
listing=$(dpkg-deb -c "$deb")
contents=$(awk '{print $6}' <<<"$listing")
doc=./usr/share/doc/velm
for f in ./usr/bin/velm ./usr/bin/velm-sim ./usr/bin/velm-cli \
         ./usr/share/velm/HtmlHelp/1000.htm ./usr/share/applications/de.brelt.velm.desktop \
         ./usr/share/metainfo/de.brelt.velm.metainfo.xml \
         ./usr/share/icons/hicolor/scalable/apps/velm.svg ./usr/share/icons/hicolor/48x48/apps/velm.png \
         ./usr/share/man/man1/velm.1.gz ./usr/share/man/man1/velm-cli.1.gz ./usr/share/man/man1/velm-sim.1.gz \
         ./usr/share/bash-completion/completions/velm-cli ./usr/share/bash-completion/completions/velm-sim \
         $doc/copyright $doc/changelog.gz $doc/examples/velm-backup.service $doc/examples/velm-backup.timer; do
  grep -qx -- "$f" <<<"$contents" || fail "package lacks $f"
done
# Owned by root, nothing writable but by its owner, whatever the umask of the build was.
odd=$(awk '$2 != "root/root" || ($1 !~ /^l/ && (substr($1, 6, 1) == "w" || substr($1, 9, 1) == "w"))' <<<"$listing")
[ -z "$odd" ] || fail "entries with another owner or writable by others: $odd"
awk '$6 ~ /^\.\/usr\/share\/doc\/velm\// && $1 !~ /^(-rw-r--r--|drwxr-xr-x)$/' <<<"$listing" | grep . \
  && fail "files in $doc other than 0644 or folders other than 0755"

mkdir -p "$work/root"
dpkg-deb -x "$deb" "$work/root"
unpacked=$work/root
entry=$unpacked/usr/share/applications/de.brelt.velm.desktop
for line in 'Type=Application' 'Name=VELM Abzugstrainer' 'Comment=Druckverlauf am Waffenabzugshahn messen und trainieren' \
            'Exec=velm' 'Icon=velm' 'Categories=Education;Sports;'; do
  grep -qx -- "$line" "$entry" || fail "desktop entry lacks: $line"
done
# The version of the build is the one its changelog and its software centre entry name.
first_entry=$(zcat "$unpacked/usr/share/doc/velm/changelog.gz" | sed -n 1p)
[[ $first_entry == "velm ($version) "* ]] || fail "changelog does not start with version $version: $first_entry"
grep -q "<release version=\"$version\"" "$unpacked/usr/share/metainfo/de.brelt.velm.metainfo.xml" \
  || fail "the AppStream data name no release $version"

# ---- What Debian's and the desktop's checkers say -------------------------------------------------
if have_checker desktop-file-validate; then
  desktop-file-validate "$entry" >"$work/desktop.txt" 2>&1 || true
  [ ! -s "$work/desktop.txt" ] || { cat "$work/desktop.txt"; fail "desktop-file-validate finds fault with the desktop entry"; }
fi
if have_checker appstreamcli; then
  # Infos (pedantic hints) may stay; an error or a warning fails.
  appstreamcli validate --no-net --no-color "$unpacked/usr/share/metainfo/de.brelt.velm.metainfo.xml" >"$work/appstream.txt" 2>&1 \
    || { cat "$work/appstream.txt"; fail "appstreamcli validate rejects the AppStream data"; }
  grep -E '^(E|W):' "$work/appstream.txt" && fail "appstreamcli validate warns on the AppStream data"
  # The tree as installed: the desktop entry the data launch and its icon are there.
  appstreamcli validate-tree --no-net --no-color "$unpacked" >"$work/appstream-tree.txt" 2>&1 \
    || { cat "$work/appstream-tree.txt"; fail "appstreamcli validate-tree rejects the installed tree"; }
  grep -E '^(E|W):' "$work/appstream-tree.txt" && fail "appstreamcli validate-tree warns on the installed tree"
fi
if have_checker hardening-check; then
  # Debian 12's hardening: PIE, stack protector, fortified functions, read-only relocations,
  # bound now. Control-flow protection is not part of it (dpkg-buildflags adds it from
  # Debian 13 on). The tools call memcpy, read and poll only on buffers whose size the
  # compiler cannot know, so they have no fortified call to show; velm shows that the
  # build fortifies.
  { hardening-check --nocfprotection "$unpacked/usr/bin/velm" \
      && hardening-check --nocfprotection --nofortify "$unpacked/usr/bin/velm-cli" "$unpacked/usr/bin/velm-sim"; } \
    >"$work/hardening.txt" 2>&1 || { cat "$work/hardening.txt"; fail "hardening-check finds a program without Debian's hardening"; }
fi
if have_checker lintian; then
  # Errors and warnings fail; an override needs its reason in the package's overrides file.
  lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>&1 \
    || { cat "$work/lintian.txt"; fail "lintian has errors or warnings on the package"; }
  grep -E '^(E|W):' "$work/lintian.txt" && fail "lintian has errors or warnings on the package"
  cat "$work/lintian.txt"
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
  prefix=$unpacked/usr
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
if [ -n "$installed_here" ]; then
  if command -v man >/dev/null; then
    [ "$(man -w velm-cli 2>/dev/null)" = /usr/share/man/man1/velm-cli.1.gz ] || fail "man does not find velm-cli(1)"
  fi
  DEBIAN_FRONTEND=noninteractive apt-get remove -y -q -o DPkg::Lock::Timeout=300 velm >"$work/apt-remove.txt" 2>&1 \
    || { cat "$work/apt-remove.txt"; fail "apt-get remove velm failed"; }
  installed_here=""
  for f in /usr/bin/velm /usr/bin/velm-cli /usr/share/velm /usr/share/doc/velm /usr/share/man/man1/velm.1.gz \
           /usr/share/metainfo/de.brelt.velm.metainfo.xml /usr/share/bash-completion/completions/velm-cli; do
    [ -e "$f" ] && fail "removing the package left $f"
  done
  echo "removed again with apt-get"
fi
echo "package install: 1 passed, 0 failed"
