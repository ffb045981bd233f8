#!/usr/bin/env bash
# tools/server-setup.sh for real into temporary roots, against the private Firebird server: a
# setup from the build tree, a second run that changes nothing, a setup that finds the packaged
# program and unit and leaves the unit alone, and the edits of a firebird.conf.
#   test_server_setup.sh PATH/TO/server-setup.sh PATH/TO/lanhe_server
set -euo pipefail
setup="$1"
server="$2"
here="$(cd "$(dirname "$setup")/.." && pwd)"
fail() { echo "FAIL: $*" >&2; exit 1; }

bash -n "$setup"
# The program's own help: Chinese, on stdout, status 0; no configuration: the usage on stderr, 2.
help="$("$server" --help 2>/dev/null)" || fail "lanhe_server --help did not end with 0"
grep -q '^用法：lanhe_server --config' <<<"$help" || fail "lanhe_server --help printed: $help"
rc=0
usage="$("$server" 2>&1 >/dev/null)" || rc=$?
[ "$rc" -eq 2 ] && grep -q '^用法：' <<<"$usage" || fail "lanhe_server without a configuration: $rc $usage"
if command -v shellcheck >/dev/null; then shellcheck "$setup"; fi

started=""
if [ -z "${LANHE_TEST_SERVER_ENV:-}" ]; then
    LANHE_TEST_SERVER_ENV="$(mktemp /tmp/lanhe-test-server.XXXXXX.env)"
    started="$LANHE_TEST_SERVER_ENV"
    bash "$here/tools/test-server.sh" start "$LANHE_TEST_SERVER_ENV" >/dev/null
fi
# shellcheck disable=SC1090
. "$LANHE_TEST_SERVER_ENV"
roots=()
cleanup() {
    rm -rf "${roots[@]}"
    if [ -n "$started" ]; then bash "$here/tools/test-server.sh" stop "$started"; fi
}
trap cleanup EXIT
# The service's user (firebird, when the test runs as root) passes through the root.
new_root() { local r; r="$(mktemp -d "$LANHE_FB_DATA/setup.XXXXXX")"; chmod 0755 "$r"; roots+=("$r"); echo "$r"; }
run_setup() { # root output [args]
    local r="$1" out="$2"
    shift 2
    FB_PORT="$LANHE_FB_PORT" FB_PASSWORD="$LANHE_FB_PASSWORD" SERVICE_SECRET="s'ecret of 16+ chars" LISTEN=127.0.0.1 \
        bash "$setup" --root "$r" --no-systemd "$@" >"$out" 2>&1 || { cat "$out" >&2; fail "setup failed"; }
}
snapshot() { find "$1" -path "$1/var/lib/lanhe/data/*.FDB" -prune -o -type f -printf '%p %s %T@ %m\n' | sort; }

# From the build tree.
r="$(new_root)"
run_setup "$r" "$r.out1" --no-firebird "$server"
conf="$r/etc/lanhe/lanhe-server.ini"
program="$r/usr/local/bin/lanhe_server"
[ "$(stat -c %a "$conf")" = 640 ] || fail "the configuration is not 0640"
cmp -s "$server" "$r/usr/local/bin/lanhe_server" || fail "the program was not installed"
grep -qx "ExecStart=$program --config $conf" "$r/etc/systemd/system/lanhe-server.service" ||
    fail "the unit does not start the installed program"
if [ "$(id -u)" -eq 0 ] && id firebird >/dev/null 2>&1; then
    for f in "" /Backup /Mutildb.FDB; do
        [ "$(stat -c %U "$r/var/lib/lanhe/data$f")" = firebird ] || fail "data$f does not belong to firebird"
    done
    [ "$(stat -c %G "$conf")" = firebird ] || fail "the configuration is not of the group firebird"
    grep -qF "  runuser -u firebird -- $program --config $conf create NAME" "$r.out1" || fail "the summary names the wrong program"
fi
for f in Mutildb.FDB lhSale.FDB; do [ -f "$r/var/lib/lanhe/data/$f" ] || fail "$f was not created"; done
[ -d "$r/var/lib/lanhe/data/Backup" ] || fail "no Backup folder"
# What the dialog asks for, in its words and as typed (the dialog encodes them itself).
for line in "请输入服务器端电脑的IP地址或计算机名称：127.0.0.1" "服务器端口号：$LANHE_FB_PORT" "数据库用户名：SYSDBA" \
    "SA用户密码：$LANHE_FB_PASSWORD" "目录服务端口：9290" "目录服务密钥：s'ecret of 16+ chars"; do
    grep -qxF "  $line" "$r.out1" || { cat "$r.out1" >&2; fail "the summary lacks: $line"; }
done
grep -q "Start the folder service with:" "$r.out1" || fail "--no-systemd does not say how to start the service"

# A second run changes nothing and tells no secret.
before="$(snapshot "$r")"
run_setup "$r" "$r.out2" --no-firebird "$server"
grep -q "nothing changed" "$r.out2" || { cat "$r.out2" >&2; fail "the second run did not say that nothing changed"; }
[ "$(snapshot "$r")" = "$before" ] || fail "the second run changed files"
grep -qF "$LANHE_FB_PASSWORD" "$r.out2" && fail "the second run printed the password"
grep -q -- "--print-settings" "$r.out2" || fail "the second run does not say how to see the settings"
bash "$setup" --root "$r" --print-settings >"$r.out3"
grep -qxF "  SA用户密码：$LANHE_FB_PASSWORD" "$r.out3" || fail "--print-settings lacks the password"
[ "$(snapshot "$r")" = "$before" ] || fail "--print-settings changed files"
# The installed program works with the configuration written.
"$program" --config "$conf" create "O'Brien" >/dev/null
"$program" --config "$conf" list | grep -q "^O'Brien" || fail "the set made with the configuration is not listed"

# Packaged program and unit: used, the unit kept as it is, nothing put into /usr/local or /etc/systemd.
p="$(new_root)"
install -D -m 0755 "$server" "$p/usr/bin/lanhe_server"
install -D -m 0644 /dev/null "$p/lib/systemd/system/lanhe-server.service"
echo "# the package's unit" >"$p/lib/systemd/system/lanhe-server.service"
run_setup "$p" "$p.out1" --no-firebird
grep -q "using the packaged" "$p.out1" || fail "the packaged program was not used"
[ "$(cat "$p/lib/systemd/system/lanhe-server.service")" = "# the package's unit" ] || fail "the packaged unit was overwritten"
[ ! -e "$p/etc/systemd/system/lanhe-server.service" ] || fail "a second unit was written beside the packaged one"
[ ! -e "$p/usr/local/bin/lanhe_server" ] || fail "a second program was installed beside the packaged one"
[ -f "$p/var/lib/lanhe/data/Mutildb.FDB" ] || fail "the packaged program did not create the register"
grep -qF "$p/usr/bin/lanhe_server --config $p/etc/lanhe/lanhe-server.ini create" "$p.out1" || fail "the summary names the wrong program"

# A firebird.conf under the root: the data folder only, no external files, no UDF libraries.
f="$(new_root)"
install -D -m 0644 /dev/null "$f/etc/firebird/3.0/firebird.conf"
printf '#DatabaseAccess = Full\nDatabaseAccess = Full\n#UdfAccess = Restrict UDF\n' >"$f/etc/firebird/3.0/firebird.conf"
run_setup "$f" "$f.out1" "$server"
for line in "DatabaseAccess = Restrict $f/var/lib/lanhe/data" "ExternalFileAccess = None" "UdfAccess = None" "RemoteBindAddress = 127.0.0.1"; do
    grep -qxF "$line" "$f/etc/firebird/3.0/firebird.conf" || { cat "$f/etc/firebird/3.0/firebird.conf" >&2; fail "firebird.conf lacks: $line"; }
done
[ "$(grep -c "DatabaseAccess" "$f/etc/firebird/3.0/firebird.conf")" = 1 ] || fail "DatabaseAccess is set twice"

# Neither packaged nor built: refused, nothing written.
e="$(new_root)"
if bash "$setup" --root "$e" --no-systemd --no-firebird "$e/missing" >"$e.out" 2>&1; then fail "a missing program was accepted"; fi
grep -q "is not a program" "$e.out" || fail "no reason for the refusal"
[ -z "$(find "$e" -mindepth 1 -print -quit)" ] || fail "the refused run wrote files"
rm -f "$r.out1" "$r.out2" "$r.out3" "$p.out1" "$e.out" "$f.out1"
echo "PASS: server-setup"
