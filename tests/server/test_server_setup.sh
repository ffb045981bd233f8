#!/usr/bin/env bash
# tools/server-setup.sh for real into temporary roots, against the private Firebird server: a
# setup from the build tree, a second run that changes nothing, and a setup that finds the
# packaged program and unit and leaves the unit alone.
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
new_root() { local r; r="$(mktemp -d "$LANHE_FB_DATA/setup.XXXXXX")"; roots+=("$r"); echo "$r"; }
run_setup() { # root output [args]
    local r="$1" out="$2"
    shift 2
    FB_PORT="$LANHE_FB_PORT" FB_PASSWORD="$LANHE_FB_PASSWORD" SERVICE_SECRET="s'ecret" \
        bash "$setup" --root "$r" --no-systemd --no-firebird "$@" >"$out" 2>&1 || { cat "$out" >&2; fail "setup failed"; }
}
snapshot() { find "$1" -path "$1/var/lib/lanhe/data/*.FDB" -prune -o -type f -printf '%p %s %T@ %m\n' | sort; }
pw64="$(printf '%s' "$LANHE_FB_PASSWORD" | base64 -w0)"

# From the build tree.
r="$(new_root)"
run_setup "$r" "$r.out1" "$server"
conf="$r/etc/lanhe/lanhe-server.ini"
[ "$(stat -c %a "$conf")" = 640 ] || fail "the configuration is not 0640"
cmp -s "$server" "$r/usr/local/bin/lanhe_server" || fail "the program was not installed"
grep -qx "ExecStart=/usr/local/bin/lanhe_server --config /etc/lanhe/lanhe-server.ini" "$r/etc/systemd/system/lanhe-server.service" ||
    fail "the unit does not start the installed program"
for f in Mutildb.FDB lhSale.FDB; do [ -f "$r/var/lib/lanhe/data/$f" ] || fail "$f was not created"; done
[ -d "$r/var/lib/lanhe/data/Backup" ] || fail "no Backup folder"
grep -qx "  PWD=$pw64" "$r.out1" || fail "the summary lacks the workstation's password setting"
grep -qx "  DBType=929" "$r.out1" || fail "the summary lacks the network kind"
grep -qF "$LANHE_FB_PASSWORD" "$r.out1" && fail "the password was printed in the clear"
# The installed program works with the configuration written.
"$r/usr/local/bin/lanhe_server" --config "$conf" create "O'Brien" >/dev/null
"$r/usr/local/bin/lanhe_server" --config "$conf" list | grep -q "^O'Brien" || fail "the set made with the configuration is not listed"

# A second run changes nothing and tells no secret.
before="$(snapshot "$r")"
run_setup "$r" "$r.out2" "$server"
grep -q "nothing changed" "$r.out2" || { cat "$r.out2" >&2; fail "the second run did not say that nothing changed"; }
[ "$(snapshot "$r")" = "$before" ] || fail "the second run changed files"
grep -qF "$pw64" "$r.out2" && fail "the second run printed the password"
grep -q "ServerPort=$LANHE_FB_PORT" "$r.out2" || fail "the second run lacks the workstation settings"

# Packaged program and unit: used, the unit kept as it is, nothing put into /usr/local or /etc/systemd.
p="$(new_root)"
install -D -m 0755 "$server" "$p/usr/bin/lanhe_server"
install -D -m 0644 /dev/null "$p/lib/systemd/system/lanhe-server.service"
echo "# the package's unit" >"$p/lib/systemd/system/lanhe-server.service"
run_setup "$p" "$p.out1"
grep -q "using the packaged" "$p.out1" || fail "the packaged program was not used"
[ "$(cat "$p/lib/systemd/system/lanhe-server.service")" = "# the package's unit" ] || fail "the packaged unit was overwritten"
[ ! -e "$p/etc/systemd/system/lanhe-server.service" ] || fail "a second unit was written beside the packaged one"
[ ! -e "$p/usr/local/bin/lanhe_server" ] || fail "a second program was installed beside the packaged one"
[ -f "$p/var/lib/lanhe/data/Mutildb.FDB" ] || fail "the packaged program did not create the register"
grep -q "/usr/bin/lanhe_server --config /etc/lanhe/lanhe-server.ini create" "$p.out1" || fail "the summary names the wrong program"

# Neither packaged nor built: refused, nothing written.
e="$(new_root)"
if bash "$setup" --root "$e" --no-systemd --no-firebird "$e/missing" >"$e.out" 2>&1; then fail "a missing program was accepted"; fi
grep -q "is not a program" "$e.out" || fail "no reason for the refusal"
[ -z "$(find "$e" -mindepth 1 -print -quit)" ] || fail "the refused run wrote files"
rm -f "$r.out1" "$r.out2" "$p.out1" "$e.out"
echo "PASS: server-setup"
