#!/usr/bin/env bash
# A throw-away OpenSSH server on loopback for the upload tests.
#   sshd-test-server.sh start DIR [password|keys [slow]]   keys, config and sshd in DIR; prints the port
#   sshd-test-server.sh stop DIR
# The server runs as the calling user and lets only that user in, by the
# client key DIR/client_ed25519 (DIR/ssh_config names it). With "password"
# it also takes password logins (which it cannot check unless run as root).
# With "slow" a session's sftp server starts only after 30 s.
set -euo pipefail
cmd=${1:?start or stop}
dir=${2:?folder}

case "$cmd" in
start)
  mkdir -p "$dir"
  chmod 700 "$dir"
  dir=$(cd "$dir" && pwd)
  user=$(id -un)
  ssh-keygen -q -t ed25519 -N '' -C test-host -f "$dir/host_ed25519"
  ssh-keygen -q -t ed25519 -N '' -C test-client -f "$dir/client_ed25519"
  cp "$dir/client_ed25519.pub" "$dir/authorized_keys"
  # root's sshd needs its privilege separation folder.
  if [ "$(id -u)" -eq 0 ]; then mkdir -p /run/sshd; chmod 755 /run/sshd; fi
  password=no
  if [ "${3:-}" = password ]; then password=yes; fi
  session="internal-sftp"
  if [ "${4:-}" = slow ]; then session="sleep 30; exec /usr/lib/openssh/sftp-server"; fi
  for attempt in 1 2 3 4 5; do
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    cat > "$dir/sshd_config" <<CONF
Port $port
ListenAddress 127.0.0.1
HostKey $dir/host_ed25519
PidFile $dir/sshd.pid
AuthorizedKeysFile $dir/authorized_keys
StrictModes no
UsePAM no
AllowUsers $user
PasswordAuthentication $password
KbdInteractiveAuthentication no
PermitEmptyPasswords no
LogLevel VERBOSE
Subsystem sftp internal-sftp
ForceCommand $session
CONF
    cat > "$dir/ssh_config" <<CONF
Host *
  IdentityFile $dir/client_ed25519
  IdentitiesOnly yes
  User $user
CONF
    : > "$dir/sshd.log"
    /usr/sbin/sshd -D -f "$dir/sshd_config" -E "$dir/sshd.log" </dev/null >/dev/null 2>&1 &
    echo $! > "$dir/pid"
    for _ in $(seq 1 100); do
      if ssh-keyscan -T 2 -p "$port" 127.0.0.1 2>/dev/null | grep -q ssh-ed25519; then
        echo "$port" > "$dir/port"
        echo "$port"
        exit 0
      fi
      kill -0 "$(cat "$dir/pid")" 2>/dev/null || break
      sleep 0.1
    done
    kill "$(cat "$dir/pid")" 2>/dev/null || true
  done
  echo "sshd-test-server: sshd did not start, see $dir/sshd.log" >&2
  exit 1
  ;;
stop)
  if [ -f "$dir/pid" ]; then kill "$(cat "$dir/pid")" 2>/dev/null || true; rm -f "$dir/pid"; fi
  ;;
*)
  echo "usage: $0 start|stop DIR [password|keys [slow]]" >&2
  exit 2
  ;;
esac
