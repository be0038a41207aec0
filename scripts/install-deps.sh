#!/usr/bin/env bash
# Installs the Debian 12 packages the program and its tests need. Safe to run again:
# apt-get skips what is already there.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-multimedia-dev
  libqt6sql6-sqlite libsqlite3-dev qt6-qpa-plugins libgl-dev sqlite3
  libqt6sql6-psql  # Qt's PostgreSQL driver, for a club database shared by several stations
  libpq-dev        # the club connection's socket, cut by the program when the server stops answering
  postgresql       # initdb and pg_ctl: the tests start a throwaway server of their own (scripts/pg-cluster.sh)
  fonts-liberation2   # Arial's metrics for the printed protocols
  poppler-utils       # pdftotext reads the printed protocols back in the tests
  dpkg-dev file  # CPack works out the Debian package's dependencies with these
  lintian appstream desktop-file-utils man-db  # the package test checks the package, its entries and manual pages
  devscripts     # hardening-check: the package test checks the programs' hardening
  qt6-translations-l10n  # Qt's own dialogs (file, print) in German
)
# With --desktop-tools: what it takes to drive and photograph the program on a machine
# without a display (Xvfb, xdotool, ImageMagick's import), and a window manager, so that
# window frames and positions behave as on a desktop (openbox, xwininfo, xprop).
if [ "${1:-}" = "--desktop-tools" ]; then
  packages+=(xvfb xauth xdotool imagemagick openbox x11-utils)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
