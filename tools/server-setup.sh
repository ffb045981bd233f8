#!/usr/bin/env bash
# Sets up a server machine (Debian 12) for the network and internet kinds:
#   - installs Debian's Firebird 3 server and sets its SYSDBA password (generated, asked with
#     --ask-password, or FB_PASSWORD)
#   - creates the data folder with the register and the template
#   - lets Firebird open databases in the data folder only (DatabaseAccess = Restrict), no
#     external tables and no UDF libraries
#   - enables and starts the folder service lanhe-server: the packaged one (/usr/bin/lanhe_server
#     with /lib/systemd/system/lanhe-server.service) when installed, else the program of a build
#     tree installed to /usr/local/bin with a unit of its own in /etc/systemd/system; on a machine
#     without systemd, Firebird through its init script and the folder service in the background
#   - prints what to type into each workstation's dialog 服务器配置程序
# A second run changes nothing that is already in place and says so; the configuration
# /etc/lanhe/lanhe-server.ini, once written, is kept (with its passwords).
#
# Usage (as root): tools/server-setup.sh [options] [PATH/TO/lanhe_server]
#   --root DIR         write every file under DIR instead of / (a trial or a test); every path
#                      written and printed is then under DIR
#   --no-systemd       start nothing: print the command that starts the folder service
#   --no-firebird      leave Firebird alone: use the server running on FB_PORT with FB_PASSWORD
#   --ask-password     ask for the SYSDBA password instead of generating one
#   --print-settings   print the workstation's settings of an existing setup again, nothing else
# Settings by environment: DATA_DIR (ROOT/var/lib/lanhe/data), FB_PORT (9291), SERVICE_PORT
# (9290), LISTEN (0.0.0.0), FB_PASSWORD, SERVICE_SECRET (at least 16 characters).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
root=""
systemd=1
firebird=1
ask=0
print_only=0
binary=""
while [ $# -gt 0 ]; do
    case "$1" in
        --root) root="$(realpath -m "${2:?--root needs a folder}")"; shift 2 ;;
        --no-systemd) systemd=0; shift ;;
        --no-firebird) firebird=0; shift ;;
        --ask-password) ask=1; shift ;;
        --print-settings) print_only=1; shift ;;
        -h | --help) sed -n '2,29p' "$0"; exit 0 ;;
        -*) echo "server-setup: unknown option $1" >&2; exit 2 ;;
        *) binary="$1"; shift ;;
    esac
done

conf="$root/etc/lanhe/lanhe-server.ini"
fbconf="$root/etc/firebird/3.0/firebird.conf"
secdb=/var/lib/firebird/3.0/system/security3.fdb
data="${DATA_DIR:-$root/var/lib/lanhe/data}"
data="${data%/}"
fbport="${FB_PORT:-9291}"
svcport="${SERVICE_PORT:-9290}"
listen="${LISTEN:-0.0.0.0}"
changed=0

say() { echo "server-setup: $*"; }
did() { say "$*"; changed=1; }
fail() { echo "server-setup: $*" >&2; exit 1; }
# The service's own user: firebird (as Firebird's files), else the caller (a trial without it).
service_user=""
if [ "$(id -u)" -eq 0 ] && id firebird >/dev/null 2>&1; then service_user=firebird; fi
# systemd only when it runs this machine (not in a container or a chroot without it).
if [ -d /run/systemd/system ] && [ -z "$root" ]; then has_systemd=1; else has_systemd=0; fi
as_service() {
    if [ -n "$service_user" ]; then runuser -u "$service_user" -- "$@"; else "$@"; fi
}
own() { # path...: the service's user and group own it
    if [ -n "$service_user" ]; then chown "$service_user:$service_user" "$@"; fi
}
random_text() { head -c 64 /dev/urandom | base64 -w0 | tr -d '/+=' | head -c "$1"; }
firebird_ctl() { # start|stop|restart
    if [ "$has_systemd" -eq 1 ]; then
        systemctl "$1" firebird3.0
    elif [ -x /etc/init.d/firebird3.0 ]; then
        /etc/init.d/firebird3.0 "$1" >/dev/null
    else
        fail "neither systemd nor /etc/init.d/firebird3.0: $1 Firebird yourself, then run this again"
    fi
}
ini_value() { # section key: from the configuration
    awk -F= -v s="[$1]" -v k="$2" '/^\[/{in_s = ($0 == s)} in_s && $1 == k {sub(/^[^=]*=/, ""); print; exit}' "$conf"
}

if [ -z "$root" ] && [ "$(id -u)" -ne 0 ]; then fail "run as root (or try it with --root DIR)"; fi
b64() { printf '%s' "$1" | base64 -w0; }
unb64() { printf '%s' "$1" | base64 -d 2>/dev/null; }
address_of() { # listen address: what a workstation types as the server's address
    local a
    case "$1" in
        0.0.0.0 | :: | "") a="$(hostname -I 2>/dev/null | awk '{print $1}')"; echo "${a:-<本机的IP地址>}" ;;
        *) echo "$1" ;;
    esac
}
# What each workstation types into its dialogs, in their words: fbport svcport listen password secret.
print_settings() {
    local address
    address="$(address_of "$3")"
    cat <<EOF

Each workstation: in the account-set chooser (账套文件管理) click 连接服务器… > 局域网服务器…,
then 更多(M)..., type these and click 保存(Y); the program then starts on the server:
  请输入服务器端电脑的IP地址或计算机名称：$address
  服务器端口号：$1
  数据库用户名：SYSDBA
  SA用户密码：$4
  目录服务端口：$2
  目录服务密钥：$5
Internet subscribers (连接服务器… > 互联网服务器…, dialog 云端服务器配置): paste the key that
  $run_cmd new-key ID $address/$1
prints for the subscriber (ID: its number; a second new-key replaces a lost key).
EOF
}

packaged=0
if [ -x "$root/usr/bin/lanhe_server" ] && [ -f "$root/lib/systemd/system/lanhe-server.service" ]; then
    packaged=1
    program="$root/usr/bin/lanhe_server"
else
    program="$root/usr/local/bin/lanhe_server"
fi
if [ -n "$service_user" ]; then run_cmd="runuser -u $service_user -- $program --config $conf"; else run_cmd="$program --config $conf"; fi

if [ "$print_only" -eq 1 ]; then
    [ -f "$conf" ] || fail "$conf does not exist: run the setup first"
    print_settings "$(ini_value Firebird Port)" "$(ini_value Service Port)" "$(ini_value Service Listen)" \
        "$(unb64 "$(ini_value Firebird Password)")" "$(unb64 "$(ini_value Service Secret)")"
    echo "Keep this output private: it holds the server's passwords."
    exit 0
fi

if [ "$packaged" -eq 0 ]; then
    [ -n "$binary" ] || binary="$here/build/lanhe_server"
    [ -x "$binary" ] || fail "$binary is not a program: build it (tools/build.sh) or install the package"
fi

# ---- Firebird -------------------------------------------------------------------------------
fb_restart=0
set_conf() { # key value: one setting of firebird.conf, changed only when it differs
    local now
    now="$(sed -nE "s/^[[:space:]]*$1[[:space:]]*=[[:space:]]*(.*[^[:space:]])[[:space:]]*$/\1/p" "$fbconf" | tail -n 1)"
    [ "$now" = "$2" ] && return 0
    sed -i -E "/^[#[:space:]]*$1[[:space:]]*=/d" "$fbconf"
    echo "$1 = $2" >>"$fbconf"
    did "firebird.conf: $1 = $2"
    fb_restart=1
}
if [ "$firebird" -eq 1 ]; then
    if [ -n "$root" ]; then
        # A trial edits a firebird.conf put under the root; Firebird itself is installed into / only.
        [ -f "$fbconf" ] || fail "--root needs --no-firebird, or a firebird.conf in $fbconf to edit"
    elif ! dpkg-query -W -f='${Status}' firebird3.0-server 2>/dev/null | grep -q "install ok installed"; then
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        apt-get install -y -qq --no-install-recommends firebird3.0-server firebird3.0-utils
        did "installed firebird3.0-server"
    fi
    set_conf RemoteServicePort "$fbport"
    set_conf RemoteBindAddress "$listen"
    set_conf AuthServer Srp
    set_conf WireCrypt Enabled
    # Databases in the data folder only (set below, once it is known); no external tables, no UDF libraries.
    set_conf ExternalFileAccess None
    set_conf UdfAccess None
fi

# ---- the configuration: written once, then kept ----------------------------------------------
new_conf=0
if [ -f "$conf" ]; then
    say "keeping $conf"
    data="$(ini_value Service DataDir)"
    data="${data%/}"
    fbport="$(ini_value Firebird Port)"
    svcport="$(ini_value Service Port)"
    listen="$(ini_value Service Listen)"
else
    new_conf=1
    password="${FB_PASSWORD:-}"
    if [ -z "$password" ] && [ "$ask" -eq 1 ]; then
        read -rsp "SYSDBA password for Firebird: " password </dev/tty; echo >/dev/tty
        read -rsp "once more: " again </dev/tty; echo >/dev/tty
        [ "$password" = "$again" ] || fail "the two passwords differ"
        unset again
    fi
    { [ "$firebird" -eq 1 ] && [ -z "$root" ]; } || [ -n "${FB_PASSWORD:-}" ] ||
        fail "--no-firebird and --root need FB_PASSWORD, the SYSDBA password of the running server"
    [ -n "$password" ] || password="$(random_text 20)"
    secret="${SERVICE_SECRET:-$(random_text 32)}"
    [ "${#secret}" -ge 16 ] || fail "SERVICE_SECRET needs at least 16 characters"
    if [ "$firebird" -eq 1 ] && [ -z "$root" ]; then
        # Set on the security database while the server is stopped (the embedded engine opens it).
        firebird_ctl stop
        printf "CREATE OR ALTER USER SYSDBA PASSWORD '%s' USING PLUGIN Srp;\nCOMMIT;\n" "${password//\'/\'\'}" |
            runuser -u firebird -- isql-fb -q -user SYSDBA "$secdb" >/dev/null
        fb_restart=1
        did "set the SYSDBA password"
    fi
    install -d -m 0755 "$(dirname "$conf")"
    install -m 0640 /dev/null "$conf"
    if [ -n "$service_user" ]; then chgrp "$service_user" "$conf"; fi
    cat >"$conf" <<EOF
[Service]
DataDir=$data/
Listen=$listen
Port=$svcport
Secret=$(b64 "$secret")
IdleSeconds=30
AuthSeconds=5
MaxConnections=64
MaxUnauthenticated=16
MaxPerAddress=8
MaxBackupMB=2047
KeepBackups=10

[Firebird]
Host=127.0.0.1
Port=$fbport
User=SYSDBA
Password=$(b64 "$password")
EOF
    did "wrote $conf"
fi
if [ "$firebird" -eq 1 ]; then
    set_conf DatabaseAccess "Restrict $data"
fi
if [ "$fb_restart" -eq 1 ] && [ "$firebird" -eq 1 ] && [ -z "$root" ]; then
    firebird_ctl restart
fi

# ---- the folder service's program and unit --------------------------------------------------
unit_changed=0
program_changed=0
if [ "$packaged" -eq 1 ]; then
    say "using the packaged $program and its unit"
    if [ -f "$root/etc/systemd/system/lanhe-server.service" ]; then
        say "note: /etc/systemd/system/lanhe-server.service (from an earlier setup) overrides the packaged unit; remove it to use the package's"
    fi
else
    if ! cmp -s "$binary" "$program"; then
        install -D -m 0755 "$binary" "$program"
        did "installed $program"
        program_changed=1
    fi
    unit="$root/etc/systemd/system/lanhe-server.service"
    wanted="$(cat <<EOF
[Unit]
Description=Lanhe folder service (account-set folder and backups for the workstations)
After=network.target firebird3.0.service
Requires=firebird3.0.service
ConditionPathExists=$conf

[Service]
User=firebird
Group=firebird
ExecStart=$program --config $conf
Restart=on-failure

[Install]
WantedBy=multi-user.target
EOF
)"
    if [ ! -f "$unit" ] || [ "$(cat "$unit")" != "$wanted" ]; then
        install -d -m 0755 "$(dirname "$unit")"
        printf '%s\n' "$wanted" >"$unit"
        chmod 0644 "$unit"
        did "wrote $unit"
        unit_changed=1
    fi
fi

# ---- the data folder with the register and the template --------------------------------------
for d in "$data" "$data/Backup"; do
    if [ ! -d "$d" ]; then
        install -d -m 0770 "$d"
        own "$d"
        did "created $d"
    fi
done
if [ ! -f "$data/Mutildb.FDB" ] || [ ! -f "$data/lhSale.FDB" ]; then
    as_service "$program" --config "$conf" init
    did "created the register and the template in $data"
fi
# Everything in the folder belongs to the service's user (also what an earlier run left to root).
if [ -n "$service_user" ] && [ -n "$(find "$data" ! -user "$service_user" -print -quit)" ]; then
    chown -R "$service_user:$service_user" "$data"
    did "gave $data to $service_user"
fi

# ---- the service -----------------------------------------------------------------------------
restart_wanted=0
if [ "$new_conf" -eq 1 ] || [ "$unit_changed" -eq 1 ] || [ "$program_changed" -eq 1 ]; then restart_wanted=1; fi
pidfile="$root/run/lanhe-server.pid"
log="$root/var/log/lanhe-server.log"
started_note=""
if [ "$systemd" -eq 0 ]; then
    started_note="Not started (--no-systemd). Start the folder service with:
  $run_cmd"
elif [ "$has_systemd" -eq 1 ]; then
    if [ "$unit_changed" -eq 1 ]; then systemctl daemon-reload; fi
    if ! systemctl is-enabled --quiet lanhe-server; then
        systemctl enable --quiet lanhe-server
        did "enabled lanhe-server"
    fi
    if ! systemctl is-active --quiet lanhe-server; then
        systemctl start lanhe-server
        did "started lanhe-server"
    elif [ "$restart_wanted" -eq 1 ]; then
        systemctl restart lanhe-server
        did "restarted lanhe-server"
    fi
else
    # No systemd: Firebird through its init script, the folder service as a background process of
    # the service's user with its pid in $pidfile.
    if [ "$firebird" -eq 1 ] && [ -z "$root" ] && ! pgrep -x firebird >/dev/null 2>&1; then
        firebird_ctl start
        did "started Firebird"
    fi
    running=0
    if [ -f "$pidfile" ] && kill -0 "$(cat "$pidfile")" 2>/dev/null; then running=1; fi
    if [ "$running" -eq 1 ] && [ "$restart_wanted" -eq 1 ]; then
        kill "$(cat "$pidfile")"
        for _ in $(seq 50); do kill -0 "$(cat "$pidfile")" 2>/dev/null || break; sleep 0.1; done
        running=0
    fi
    if [ "$running" -eq 0 ]; then
        install -d -m 0755 "$(dirname "$pidfile")" "$(dirname "$log")"
        : >"$log"
        own "$log"
        chuid=()
        if [ -n "$service_user" ]; then chuid=(--chuid "$service_user"); fi
        start-stop-daemon --start --background --make-pidfile --pidfile "$pidfile" "${chuid[@]}" \
            --output "$log" --exec "$program" -- --config "$conf"
        ok=0
        for _ in $(seq 100); do
            if grep -q "listening on" "$log" 2>/dev/null; then ok=1; break; fi
            kill -0 "$(cat "$pidfile")" 2>/dev/null || break
            sleep 0.1
        done
        [ "$ok" -eq 1 ] || { tail -n 5 "$log" >&2; fail "the folder service did not start (log: $log)"; }
        did "started the folder service in the background (pid in $pidfile, log in $log)"
    fi
    started_note="No systemd on this machine: the folder service runs in the background (pid in
$pidfile). After a restart of the machine run this setup again: it starts what is not running."
fi

# ---- what the administrator needs -------------------------------------------------------------
if [ "$changed" -eq 0 ]; then
    say "nothing changed: the server was already set up"
fi
cat <<EOF

Account sets and subscribers (as root):
  $run_cmd create NAME [NOTE] [--subscriber ID]
  $run_cmd list | delete NAME | subscribers
  $run_cmd import NAME FILE.FDB|FILE.fbz [--subscriber ID]
  $run_cmd restore NAME FILE.fbz
  $run_cmd new-key ID HOST[/PORT] | delete-subscriber ID
  $run_cmd upgrade    (after installing a new version)
${started_note}
EOF
if [ "$new_conf" -eq 1 ]; then
    print_settings "$fbport" "$svcport" "$listen" "$password" "$secret"
    echo "Keep this output private: it holds the server's passwords (also in $conf)."
else
    echo
    echo "The workstations' settings with the passwords: $0 ${root:+--root $root }--print-settings"
fi
