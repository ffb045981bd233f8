#!/usr/bin/env bash
# Sets up a server machine (Debian 12) for the network and internet kinds:
#   - installs Debian's Firebird 3 server and sets its SYSDBA password (generated, asked with
#     --ask-password, or FB_PASSWORD)
#   - creates the data folder with the register and the template
#   - enables and starts the folder service lanhe-server: the packaged one (/usr/bin/lanhe_server
#     with /lib/systemd/system/lanhe-server.service) when installed, else the program of a build
#     tree installed to /usr/local/bin with a unit of its own in /etc/systemd/system
#   - prints what to put into each workstation's SysSet.ini
# A second run changes nothing that is already in place and says so; the configuration
# /etc/lanhe/lanhe-server.ini, once written, is kept (with its passwords).
#
# Usage (as root): tools/server-setup.sh [options] [PATH/TO/lanhe_server]
#   --root DIR       write every file under DIR instead of / (a trial or a test)
#   --no-systemd     neither enable nor start the service
#   --no-firebird    leave Firebird alone: use the server running on FB_PORT with FB_PASSWORD
#   --ask-password   ask for the SYSDBA password instead of generating one
# Settings by environment: DATA_DIR (ROOT/var/lib/lanhe/data), FB_PORT (9291), SERVICE_PORT
# (9290), LISTEN (0.0.0.0), FB_PASSWORD, SERVICE_SECRET.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
root=""
systemd=1
firebird=1
ask=0
binary=""
while [ $# -gt 0 ]; do
    case "$1" in
        --root) root="$(realpath -m "${2:?--root needs a folder}")"; shift 2 ;;
        --no-systemd) systemd=0; shift ;;
        --no-firebird) firebird=0; shift ;;
        --ask-password) ask=1; shift ;;
        -h | --help) sed -n '2,22p' "$0"; exit 0 ;;
        -*) echo "server-setup: unknown option $1" >&2; exit 2 ;;
        *) binary="$1"; shift ;;
    esac
done

conf_path=/etc/lanhe/lanhe-server.ini
conf="$root$conf_path"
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
# The service's own user when there is one (a trial under --root runs as the caller).
service_user=""
if [ -z "$root" ] && [ "$(id -u)" -eq 0 ] && id firebird >/dev/null 2>&1; then service_user=firebird; fi
as_service() {
    if [ -n "$service_user" ]; then runuser -u "$service_user" -- "$@"; else "$@"; fi
}
own() { # path...: the service's user and group own it
    if [ -n "$service_user" ]; then chown "$service_user:$service_user" "$@"; fi
}
random_text() { head -c 32 /dev/urandom | base64 | tr -d '/+=\n' | head -c "$1"; }
ini_value() { # section key: from the configuration
    awk -F= -v s="[$1]" -v k="$2" '/^\[/{in_s = ($0 == s)} in_s && $1 == k {sub(/^[^=]*=/, ""); print; exit}' "$conf"
}

if [ -z "$root" ] && [ "$(id -u)" -ne 0 ]; then fail "run as root (or try it with --root DIR)"; fi
packaged=0
if [ -x "$root/usr/bin/lanhe_server" ] && [ -f "$root/lib/systemd/system/lanhe-server.service" ]; then
    packaged=1
else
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
    [ -z "$root" ] || fail "--root needs --no-firebird (Firebird is installed into / only)"
    if ! dpkg-query -W -f='${Status}' firebird3.0-server 2>/dev/null | grep -q "install ok installed"; then
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        apt-get install -y -qq --no-install-recommends firebird3.0-server firebird3.0-utils
        did "installed firebird3.0-server"
    fi
    set_conf RemoteServicePort "$fbport"
    set_conf RemoteBindAddress "$listen"
    set_conf AuthServer Srp
    set_conf WireCrypt Enabled
fi

# ---- the configuration: written once, then kept ----------------------------------------------
new_conf=0
if [ -f "$conf" ]; then
    say "keeping $conf_path"
    data="$(ini_value Service DataDir)"
    data="${data%/}"
    fbport="$(ini_value Firebird Port)"
    svcport="$(ini_value Service Port)"
else
    new_conf=1
    password="${FB_PASSWORD:-}"
    if [ -z "$password" ] && [ "$ask" -eq 1 ]; then
        read -rsp "SYSDBA password for Firebird: " password </dev/tty; echo >/dev/tty
        read -rsp "once more: " again </dev/tty; echo >/dev/tty
        [ "$password" = "$again" ] || fail "the two passwords differ"
        unset again
    fi
    [ -n "$password" ] || password="$(random_text 20)"
    [ "$firebird" -eq 1 ] || [ -n "${FB_PASSWORD:-}" ] || fail "--no-firebird needs FB_PASSWORD of the running server"
    secret="${SERVICE_SECRET:-$(random_text 32)}"
    if [ "$firebird" -eq 1 ]; then
        # Set on the security database while the server is stopped (the embedded engine opens it).
        systemctl stop firebird3.0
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
Secret=$(printf '%s' "$secret" | base64 -w0)
IdleSeconds=30
MaxConnections=64
MaxBackupMB=2047

[Firebird]
Host=127.0.0.1
Port=$fbport
User=SYSDBA
Password=$(printf '%s' "$password" | base64 -w0)
EOF
    did "wrote $conf_path"
fi
if [ "$fb_restart" -eq 1 ] && [ "$systemd" -eq 1 ]; then
    systemctl restart firebird3.0
fi

# ---- the folder service's program and unit --------------------------------------------------
unit_changed=0
program_changed=0
if [ "$packaged" -eq 1 ]; then
    say "using the packaged /usr/bin/lanhe_server and its unit"
    program=/usr/bin/lanhe_server
    if [ -f "$root/etc/systemd/system/lanhe-server.service" ]; then
        say "note: /etc/systemd/system/lanhe-server.service (from an earlier setup) overrides the packaged unit; remove it to use the package's"
    fi
else
    program=/usr/local/bin/lanhe_server
    if ! cmp -s "$binary" "$root$program"; then
        install -D -m 0755 "$binary" "$root$program"
        did "installed $program"
        program_changed=1
    fi
    unit="$root/etc/systemd/system/lanhe-server.service"
    wanted="$(cat <<EOF
[Unit]
Description=Lanhe folder service (account-set folder and backups for the workstations)
After=network.target firebird3.0.service
Requires=firebird3.0.service
ConditionPathExists=$conf_path

[Service]
User=firebird
Group=firebird
ExecStart=$program --config $conf_path
Restart=on-failure

[Install]
WantedBy=multi-user.target
EOF
)"
    if [ ! -f "$unit" ] || [ "$(cat "$unit")" != "$wanted" ]; then
        install -d -m 0755 "$(dirname "$unit")"
        printf '%s\n' "$wanted" >"$unit"
        chmod 0644 "$unit"
        did "wrote /etc/systemd/system/lanhe-server.service"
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
    as_service "$root$program" --config "$conf" init
    did "created the register and the template in $data"
fi

# ---- the service -----------------------------------------------------------------------------
if [ "$systemd" -eq 1 ]; then
    if [ "$unit_changed" -eq 1 ]; then systemctl daemon-reload; fi
    if ! systemctl is-enabled --quiet lanhe-server; then
        systemctl enable --quiet lanhe-server
        did "enabled lanhe-server"
    fi
    if ! systemctl is-active --quiet lanhe-server; then
        systemctl start lanhe-server
        did "started lanhe-server"
    elif [ "$new_conf" -eq 1 ] || [ "$unit_changed" -eq 1 ] || [ "$program_changed" -eq 1 ]; then
        systemctl restart lanhe-server
        did "restarted lanhe-server"
    fi
fi

# ---- what the administrator needs -------------------------------------------------------------
address="$(hostname -I 2>/dev/null | awk '{print $1}')"
address="${address:-<address of this machine>}"
if [ "$new_conf" -eq 1 ]; then
    pwd_line="PWD=$(printf '%s' "$password" | base64 -w0)"
    secret_line="ServiceSecret=$(printf '%s' "$secret" | base64 -w0)"
    keep="Keep this output private: it holds the server's passwords (also in $conf_path)."
else
    pwd_line="PWD=<[Firebird] Password of $conf_path>"
    secret_line="ServiceSecret=<[Service] Secret of $conf_path>"
    keep="The passwords are in $conf_path (readable by root and the group firebird only)."
fi
if [ "$changed" -eq 0 ]; then
    say "nothing changed: the server was already set up"
fi
cat <<EOF

Account sets and subscribers (as root):
  runuser -u firebird -- $program --config $conf_path create NAME [NOTE] [--subscriber ID]
  runuser -u firebird -- $program --config $conf_path list | delete NAME | subscribers
  runuser -u firebird -- $program --config $conf_path add-subscriber ID KEY | delete-subscriber ID
  runuser -u firebird -- $program --config $conf_path upgrade    (after installing a new version)

Network kind: SysSet.ini of each workstation (or the dialog 服务器配置程序):
  [SysSet]
  DBType=929
  [Servercfg]
  ServerIP=$address
  ServerPort=$fbport
  LoginNetName=SYSDBA
  $pwd_line
  ServicePort=$svcport
  $secret_line

Internet kind: DBType=912 and the subscriber's key in UKEY (dialog 云端服务器配置). The key is
Base64 of "w1 w2 w3 <host>/$fbport <password> <user>"; a key with its own user (word 6) reaches
only that subscriber's sets: add it with add-subscriber before creating the subscriber's sets.
$keep
EOF
