#!/usr/bin/env bash
# Builds the Debian package build/lanhe_<version>_amd64.deb from the build in build/ (installed
# into /usr: lanhe, lanhe_demo, the folder service and its systemd unit, menu entry, icons,
# AppStream file, man pages). Needs what tools/install-deps.sh installs.
set -euo pipefail
cd "$(dirname "$0")/.."
for tool in cpack dpkg-shlibdeps rsvg-convert gzip; do
  command -v "$tool" >/dev/null || { echo "package: $tool is missing (bash tools/install-deps.sh)" >&2; exit 1; }
done
# The program knows itself installed by the install's bin folder, so the build must know it.
cmake -S . -B build -G Ninja -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
bash tools/build.sh
version="$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' build/CPackConfig.cmake)"
# The changelog and the AppStream file are written by hand: each version needs its entry.
changelog="$(dpkg-parsechangelog -l packaging/changelog -S Version)"
if [ "$changelog" != "$version" ]; then
  echo "package: packaging/changelog starts with $changelog, the project is $version: add an entry" >&2
  exit 1
fi
if ! grep -q "<release version=\"$version\"" packaging/cn.lanhe.lanhe.metainfo.xml; then
  echo "package: packaging/cn.lanhe.lanhe.metainfo.xml has no release $version" >&2
  exit 1
fi
rm -f build/lanhe_*.deb
(cd build && cpack -G DEB --config CPackConfig.cmake >/dev/null)
deb="build/lanhe_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "package: $deb was not made" >&2; exit 1; }
echo "$deb"
