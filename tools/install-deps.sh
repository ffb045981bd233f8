#!/usr/bin/env bash
# Installs what the program, its tests, benchmarks and package need on Debian 12 (run as root or
# with sudo).
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
  g++ cmake ninja-build pkg-config \
  qt6-base-dev libgl-dev qt6-translations-l10n \
  libfbclient2 firebird-dev firebird3.0-server firebird3.0-server-core firebird3.0-utils \
  libxlsxwriter-dev libzint-dev libfreexl-dev libminizip-dev zlib1g-dev \
  libbenchmark-dev fonts-noto-cjk fonts-wqy-microhei xvfb xauth poppler-utils python3-openpyxl \
  dpkg-dev file lintian appstream desktop-file-utils librsvg2-bin >/dev/null
# The server package enables Firebird's own system service; the tests run a private server of
# their own (tools/test-server.sh), so the system one stays stopped and off.
if [ -d /run/systemd/system ]; then
  $SUDO systemctl disable --now firebird3.0 >/dev/null 2>&1 || true
elif [ -x /etc/init.d/firebird3.0 ]; then
  $SUDO /etc/init.d/firebird3.0 stop >/dev/null 2>&1 || true
fi
