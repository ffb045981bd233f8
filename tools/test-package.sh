#!/usr/bin/env bash
# The Debian package as a user gets it: builds it, checks it with lintian, installs it with
# apt-get, runs the installed program on a fresh home until the account-set chooser is up, runs
# it again as a plain user after root has used the embedded engine, then removes the package and
# checks that the home was left alone. Runs as root or with sudo.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
fail() { echo "package test: $*" >&2; exit 1; }

deb="$here/$(bash "$here/tools/package.sh" | tail -n 1)"
version="$(dpkg-deb -f "$deb" Version)"

# lintian: no errors (warnings are printed for the reader).
lintian --fail-on error "$deb"

tmp="$(mktemp -d /tmp/lanhe-package-test.XXXXXX)"
installed=0
pid=""
made_user=0
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  if [ "$made_user" -eq 1 ]; then $SUDO userdel "$user" 2>/dev/null || true; fi
  if [ "$installed" -eq 1 ]; then $SUDO apt-get remove -y -qq lanhe >/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

$SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq "$deb" >/dev/null
installed=1

[ "$(command -v lanhe)" = /usr/bin/lanhe ] || fail "lanhe is not /usr/bin/lanhe"
# --version and --help print and end without any display.
out="$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb lanhe --version)"
[ "$out" = "lanhe $version" ] || fail "lanhe --version printed '$out'"
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb lanhe --help | grep -q -- '--home' || fail "lanhe --help"
out="$(env -u DISPLAY lanhe_demo --version)"
[ "$out" = "lanhe_demo $version" ] || fail "lanhe_demo --version printed '$out'"
for f in /usr/bin/lanhe_demo /usr/share/applications/cn.lanhe.lanhe.desktop \
         /usr/share/metainfo/cn.lanhe.lanhe.metainfo.xml /usr/share/icons/hicolor/scalable/apps/lanhe.svg \
         /usr/share/icons/hicolor/48x48/apps/lanhe.png /usr/share/man/man1/lanhe.1.gz \
         /usr/share/man/man1/lanhe_demo.1.gz /usr/share/doc/lanhe/copyright; do
  [ -f "$f" ] || fail "$f is missing"
done
if [ -x /usr/bin/lanhe_server ]; then
  [ -f /lib/systemd/system/lanhe-server.service ] || fail "the folder service's unit is missing"
  # Installed, not enabled.
  if compgen -G "/etc/systemd/system/*.wants/lanhe-server.service" >/dev/null; then
    fail "lanhe-server.service was enabled"
  fi
fi
# The operating manual, pages and pictures, where the installed program looks for it.
diff -r "$here/manual" /usr/share/lanhe/manual >/dev/null || fail "the installed manual differs from manual/"
strings -e l /usr/bin/lanhe | grep /usr/share/lanhe/manual >/dev/null || fail "the program does not look for its manual in /usr/share/lanhe/manual"
desktop-file-validate /usr/share/applications/cn.lanhe.lanhe.desktop
appstreamcli validate --no-net /usr/share/metainfo/cn.lanhe.lanhe.metainfo.xml >/dev/null

# The installed program on a fresh home: its program folder is ~/.local/share/lanhe.
home="$tmp/home"
mkdir -p "$home"
printf '{"screens":[{"name":"s","x":0,"y":0,"width":1600,"height":1000,"logicalDpi":96}]}' >"$tmp/screens.json"
env -u LANHE_HOME -u XDG_DATA_HOME HOME="$home" \
  QT_QPA_PLATFORM="offscreen:configfile=$tmp/screens.json" \
  LANHE_LOCK_FILE="$tmp/MainApp.lock" LANHE_READY_FILE="$tmp/ready" \
  /usr/bin/lanhe >"$tmp/out.txt" 2>&1 &
pid=$!
for _ in $(seq 1 240); do
  [ -f "$tmp/ready" ] && break
  kill -0 "$pid" 2>/dev/null || { cat "$tmp/out.txt" >&2; fail "the program ended before the chooser was shown"; }
  sleep 0.5
done
[ -f "$tmp/ready" ] || { cat "$tmp/out.txt" >&2; fail "the chooser was not shown within 120 s"; }
progdir="$home/.local/share/lanhe"
[ "$(cat "$tmp/ready")" = "$progdir/" ] || fail "program folder $(cat "$tmp/ready"), expected $progdir/"
for f in data/MUTILDB.FDB data/lhSale.FDB data/001.FDB; do
  [ -f "$progdir/$f" ] || fail "$f was not created"
done
compgen -G "$progdir/Excel/*.xlsx" >/dev/null || fail "the import templates were not written"
kill -TERM "$pid"
rc=0
wait "$pid" || rc=$?
pid=""
[ "$rc" -eq 0 ] || fail "the program ended with $rc after SIGTERM"

# A plain user after root has used the embedded engine: root's engine leaves its lock folder
# (/tmp/firebird) to root and the engine's group; the program of another account must still
# start, with a lock folder of its own.
user="lanhe-pkgtest-$$"
userhome="$tmp/user"
echo "create database '$tmp/root.fdb' user 'SYSDBA'; create table t (a int); commit; select count(*) from t;" \
  | env -u FIREBIRD_LOCK isql-fb -q >/dev/null
[ -d /tmp/firebird ] || fail "root's engine did not make /tmp/firebird"
$SUDO useradd --no-create-home --home-dir "$userhome" --shell /usr/sbin/nologin "$user"
made_user=1
mkdir -p "$userhome"
cp "$tmp/screens.json" "$userhome/screens.json"
$SUDO chown -R "$user:" "$userhome"
chmod 755 "$tmp"
$SUDO runuser -u "$user" -- env -u LANHE_HOME -u XDG_DATA_HOME -u XDG_RUNTIME_DIR -u FIREBIRD_LOCK -u DISPLAY \
  HOME="$userhome" QT_QPA_PLATFORM="offscreen:configfile=$userhome/screens.json" \
  LANHE_LOCK_FILE="$userhome/MainApp.lock" LANHE_READY_FILE="$userhome/ready" \
  /usr/bin/lanhe >"$tmp/user-out.txt" 2>&1 &
pid=$!
for _ in $(seq 1 240); do
  [ -f "$userhome/ready" ] && break
  kill -0 "$pid" 2>/dev/null || { cat "$tmp/user-out.txt" >&2; fail "as a plain user the program ended before the chooser was shown"; }
  sleep 0.5
done
[ -f "$userhome/ready" ] || { cat "$tmp/user-out.txt" >&2; fail "as a plain user the chooser was not shown within 120 s"; }
[ -f "$userhome/.local/share/lanhe/data/001.FDB" ] || fail "as a plain user the ready account set was not made"
[ -d "$userhome/.cache/lanhe/firebird" ] || fail "the plain user's engine has no lock folder of its own"
# The program itself is asked to end: runuser would pass the signal on but report itself killed.
kill -TERM "$(pgrep -u "$user" -x lanhe)"
rc=0
wait "$pid" || rc=$?
pid=""
[ "$rc" -eq 0 ] || fail "as a plain user the program ended with $rc after SIGTERM"

# Removing the package leaves the home as it was.
sums() { (cd "$home" && find . -print0 | sort -z | xargs -0 stat -c '%n %s %a' && find . -type f -print0 | sort -z | xargs -0 sha256sum); }
sums >"$tmp/before"
$SUDO apt-get remove -y -qq lanhe >/dev/null
installed=0
[ ! -e /usr/bin/lanhe ] || fail "/usr/bin/lanhe is still there after the removal"
sums >"$tmp/after"
diff "$tmp/before" "$tmp/after" || fail "the removal changed the home"
echo "package test: $(basename "$deb") passed"
