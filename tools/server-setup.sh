#!/usr/bin/env bash
# Sets up a server machine (Debian 12) for the network and internet kinds:
#   - installs Debian's Firebird 3 server and sets its SYSDBA password (generated, or FB_PASSWORD)
#   - creates the data folder with the register and the template
#   - installs the folder service (lanhe_server) as the systemd unit lanhe-server and starts it
#   - prints what to put into each workstation's SysSet.ini
# Usage (as root): tools/server-setup.sh [--dry-run] PATH/TO/lanhe_server
# Settings by environment: DATA_DIR (/var/lib/lanhe/data), FB_PORT (9291), SERVICE_PORT (9290),
# LISTEN (0.0.0.0), FB_PASSWORD, SERVICE_SECRET.
set -euo pipefail

dry=0
if [ "${1:-}" = "--dry-run" ]; then dry=1; shift; fi
binary="${1:-}"
if [ -z "$binary" ]; then
    echo "usage: $0 [--dry-run] PATH/TO/lanhe_server" >&2
    exit 2
fi
data="${DATA_DIR:-/var/lib/lanhe/data}"
fbport="${FB_PORT:-9291}"
svcport="${SERVICE_PORT:-9290}"
listen="${LISTEN:-0.0.0.0}"
password="${FB_PASSWORD:-$(head -c 18 /dev/urandom | base64 | tr -d '/+=' | head -c 20)}"
secret="${SERVICE_SECRET:-$(head -c 24 /dev/urandom | base64 | tr -d '/+=' | head -c 32)}"
conf=/etc/lanhe/lanhe-server.ini
fbconf=/etc/firebird/3.0/firebird.conf

run() {
    if [ "$dry" -eq 1 ]; then printf '+ %s\n' "$*"; else "$@"; fi
}
write() { # file mode < content
    if [ "$dry" -eq 1 ]; then printf '+ write %s (mode %s)\n' "$1" "$2"; cat >/dev/null; return; fi
    install -m "$2" /dev/null "$1"
    cat >"$1"
}
set_conf() { # key value: sets one setting of firebird.conf
    if [ "$dry" -eq 1 ]; then printf '+ %s = %s in %s\n' "$1" "$2" "$fbconf"; return; fi
    sed -i -E "/^[#[:space:]]*$1[[:space:]]*=/d" "$fbconf"
    echo "$1 = $2" >>"$fbconf"
}

if [ "$(id -u)" -ne 0 ] && [ "$dry" -eq 0 ]; then echo "run as root" >&2; exit 1; fi
[ -x "$binary" ] || [ "$dry" -eq 1 ] || { echo "$binary is not a program" >&2; exit 1; }

export DEBIAN_FRONTEND=noninteractive
run apt-get update -qq
run apt-get install -y -qq --no-install-recommends firebird3.0-server firebird3.0-utils

# Firebird listens on its own port; the workstations reach it there. The password is set on the
# security database while the server is stopped (the embedded engine opens it then).
run systemctl stop firebird3.0
set_conf RemoteServicePort "$fbport"
set_conf RemoteBindAddress "$listen"
set_conf AuthServer Srp
set_conf WireCrypt Enabled
if [ "$dry" -eq 1 ]; then
    echo "+ isql-fb (embedded): CREATE OR ALTER USER SYSDBA PASSWORD '...' on security3.fdb"
else
    printf "CREATE OR ALTER USER SYSDBA PASSWORD '%s' USING PLUGIN Srp;\nCOMMIT;\n" "${password//\'/\'\'}" |
        runuser -u firebird -- isql-fb -q -user SYSDBA /var/lib/firebird/3.0/system/security3.fdb
fi
run systemctl start firebird3.0

run install -d -o firebird -g firebird -m 0770 "$data" "$data/Backup"
run install -d -m 0755 /etc/lanhe
run install -m 0755 "$binary" /usr/local/bin/lanhe_server
write "$conf" 0640 <<EOF
[Service]
DataDir=$data
Listen=$listen
Port=$svcport
Secret=$(printf '%s' "$secret" | base64)
IdleSeconds=30
MaxConnections=64
MaxBackupMB=2047

[Firebird]
Host=127.0.0.1
Port=$fbport
User=SYSDBA
Password=$(printf '%s' "$password" | base64)
EOF
run chgrp firebird "$conf"
run runuser -u firebird -- /usr/local/bin/lanhe_server --config "$conf" init

write /etc/systemd/system/lanhe-server.service 0644 <<EOF
[Unit]
Description=Lanhe folder service
After=network.target firebird3.0.service
Requires=firebird3.0.service

[Service]
User=firebird
Group=firebird
ExecStart=/usr/local/bin/lanhe_server --config $conf
Restart=on-failure

[Install]
WantedBy=multi-user.target
EOF
run systemctl daemon-reload
run systemctl enable --now lanhe-server

cat <<EOF

The server is ready. Account sets and subscribers:
  runuser -u firebird -- lanhe_server --config $conf create NAME [NOTE] [--subscriber ID]
  runuser -u firebird -- lanhe_server --config $conf list | delete NAME | subscribers
  runuser -u firebird -- lanhe_server --config $conf add-subscriber ID KEY | delete-subscriber ID

Network kind: SysSet.ini of each workstation (or the dialog 服务器配置程序):
  [SysSet]
  DBType=929
  [Servercfg]
  ServerIP=<this machine's address>
  ServerPort=$fbport
  LoginNetName=SYSDBA
  PWD=$(printf '%s' "$password" | base64)
  ServicePort=$svcport
  ServiceSecret=$(printf '%s' "$secret" | base64)

Internet kind: DBType=912 and the subscriber's key in UKEY (dialog 云端服务器配置). The key is
Base64 of "w1 w2 w3 <host>/$fbport <password> <user>"; a key with its own user (word 6) reaches
only that subscriber's sets: add it with add-subscriber before creating the subscriber's sets.
Keep this output private: it holds the server's passwords.
EOF
