#!/usr/bin/env bash
# A private Firebird 3 server for the tests: own configuration, security database, lock and
# temporary folders in a temporary folder, listening on a free loopback port only, opening
# databases in its data folder only.
#   tools/test-server.sh start [ENVFILE]  starts it and writes ENVFILE (default: $LANHE_TEST_SERVER_ENV,
#                                         else /tmp/lanhe-test-server.env) with its port, password,
#                                         data folder and run folder
#   tools/test-server.sh stop [ENVFILE]   stops it and removes its folder
# Installs nothing: tools/install-deps.sh brings the server package.
set -euo pipefail

cmd="${1:-}"
envfile="${2:-${LANHE_TEST_SERVER_ENV:-/tmp/lanhe-test-server.env}}"
fbroot=/usr/lib/x86_64-linux-gnu/firebird/3.0
server=/usr/sbin/firebird
secdb=/var/lib/firebird/3.0/system/security3.fdb

free_port() {
    local p
    while :; do
        p=$((20000 + RANDOM % 40000))
        (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null || { echo "$p"; return; }
    done
}

wait_port() { # port seconds
    local i
    for ((i = 0; i < $2 * 10; i++)); do
        if (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; then return 0; fi
        sleep 0.1
    done
    return 1
}

stop() {
    [ -f "$envfile" ] || return 0
    # shellcheck disable=SC1090
    . "$envfile"
    if [ -n "${LANHE_FB_PID:-}" ] && kill -0 "$LANHE_FB_PID" 2>/dev/null; then
        kill "$LANHE_FB_PID" 2>/dev/null || true
        for _ in $(seq 50); do kill -0 "$LANHE_FB_PID" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$LANHE_FB_PID" 2>/dev/null || true
    fi
    case "${LANHE_FB_RUN:-}" in
        /tmp/lanhe-fbserver.*) rm -rf "$LANHE_FB_RUN" ;;
    esac
    rm -f "$envfile"
}

start() {
    for f in "$server" "$secdb" /usr/bin/isql-fb; do
        if [ ! -e "$f" ]; then
            echo "test-server: $f is missing; run tools/install-deps.sh" >&2
            exit 1
        fi
    done
    stop
    local run port password
    run="$(mktemp -d /tmp/lanhe-fbserver.XXXXXX)"
    port="$(free_port)"
    password="$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')"
    mkdir -p "$run/root" "$run/lock" "$run/tmp" "$run/data"
    # Databases only in the data folder, as on a server machine; a setup trial there runs its
    # service as the user firebird, which passes through (without seeing the rest).
    chmod 0711 "$run" "$run/data"
    for f in firebird.msg intl plugins UDF lib plugins.conf; do ln -s "$fbroot/$f" "$run/root/$f"; done
    cp "$secdb" "$run/security3.fdb"
    cat >"$run/root/firebird.conf" <<EOF
RemoteServicePort = $port
RemoteBindAddress = 127.0.0.1
SecurityDatabase = $run/security3.fdb
AuthServer = Srp
UserManager = Srp
WireCrypt = Enabled
ServerMode = Super
DatabaseAccess = Restrict $run/data
ExternalFileAccess = None
TempDirectories = $run/tmp
UdfAccess = None
EOF
    cat >"$run/root/databases.conf" <<EOF
security.db = $run/security3.fdb
{
	RemoteAccess = false
}
EOF
    export FIREBIRD="$run/root" FIREBIRD_LOCK="$run/lock" FIREBIRD_TMP="$run/tmp"
    printf "CREATE OR ALTER USER SYSDBA PASSWORD '%s' USING PLUGIN Srp;\nCOMMIT;\n" "$password" |
        isql-fb -q -user SYSDBA "$run/security3.fdb" >"$run/isql.log" 2>&1 || {
        cat "$run/isql.log" >&2
        rm -rf "$run"
        exit 1
    }
    setsid "$server" >"$run/server.log" 2>&1 </dev/null &
    local pid=$!
    cat >"$envfile" <<EOF
LANHE_FB_PORT=$port
LANHE_FB_PASSWORD=$password
LANHE_FB_DATA=$run/data
LANHE_FB_RUN=$run
LANHE_FB_PID=$pid
EOF
    if ! wait_port "$port" 20; then
        echo "test-server: the server did not listen on port $port" >&2
        cat "$run/server.log" >&2 || true
        stop
        exit 1
    fi
    echo "test-server: Firebird on 127.0.0.1:$port (pid $pid), settings in $envfile"
}

case "$cmd" in
    start) start ;;
    stop) stop ;;
    *) echo "usage: $0 start|stop [ENVFILE]" >&2; exit 2 ;;
esac
