#!/usr/bin/env bash
# Two web servers on one GlusterFS volume, both on this machine: a private
# glusterd, a one-brick volume on a scratch directory with the client's
# performance translators off, the volume mounted twice with direct I/O and
# no attribute, entry or negative timeouts, one site whose main directory
# and board data live on the volume, and two lighttpd instances on two
# loopback ports, each with its own document root and its own mount. Each
# server runs in a mount namespace of its own in which its mount is bound
# at one path, $base/vol, as every machine of a real site mounts the volume
# at the same path (menu files name data directories by absolute path).
# The chat's directory is local to each server in the same way: named pipes
# do not carry data between machines.
#
# Then, each step failing the run when it fails:
#   1. 8 xbtool writers (4 on each mount) and 2 deleters on one table;
#   2. posts, replies and deletes sent to both servers at once, verified in
#      the stored files;
#   3. the chat on each server in a browser, and each server's own rooms;
#   4. the storage check: a board request passes on the coherent mounts and
#      is refused on a second volume whose caches are on.
# Everything started is stopped and unmounted at the end, also on failure.
#
# Usage: tests/scale/two-servers.sh BUILD_DIR
# Settings (environment): SCALE_RECORDS (records per table writer, 1000),
# SCALE_SECONDS (bound of the board traffic, 120), SCALE_MOUNT_OPTIONS and
# SCALE_TRANSLATORS_OFF (the volume options under test, for the speed
# trials of tests/scale/measure.sh), SCALE_STEPS (the steps to run, by
# name: "table boards chat check", the default, runs all), SCALE_THEN (a
# command run after the steps while everything still runs, with SCALE_BASE,
# SCALE_VOL_A, SCALE_VOL_B, SCALE_URL_A and SCALE_URL_B in its environment:
# how tests/scale/measure.sh times pages on the volume).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if (($# != 1)); then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
bin=$build/bin
records=${SCALE_RECORDS:-1000}
seconds=${SCALE_SECONDS:-120}
mount_options=${SCALE_MOUNT_OPTIONS:-direct-io-mode=enable,attribute-timeout=0,entry-timeout=0,negative-timeout=0}
translators_off=${SCALE_TRANSLATORS_OFF:-write-behind read-ahead io-cache quick-read stat-prefetch open-behind readdir-ahead nl-cache parallel-readdir}

for tool in glusterd gluster mount.glusterfs lighttpd unshare node; do
  command -v "$tool" >/dev/null || { echo "two-servers: $tool is missing (make test-scale installs it)" >&2; exit 1; }
done

# Short paths: the main directory's name must fit the 63 bytes of .maindir.
base=$(mktemp -d /tmp/talvo-scale.XXXXXX)
tag=$(basename "$base" | tr -dc 'A-Za-z0-9' | tail -c 7)
volume=talvo$tag stale_volume=talvostale$tag
glusterd_pid=
servers=()
mounts=()
volumes=()

say() { printf '== %s\n' "$*"; }
steps=" ${SCALE_STEPS:-table boards chat check} "
step() { [[ $steps == *" $1 "* ]]; }

# --- teardown ---------------------------------------------------------------
teardown() {
  local status=$?
  trap - EXIT
  set +e
  for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${servers[@]}"; do wait "$pid" 2>/dev/null; done
  # Programs the servers started and that outlived them (a chat view until
  # its next write) run in a document root of this run.
  for cwd in /proc/[0-9]*/cwd; do
    [[ $(readlink "$cwd" 2>/dev/null) == "$base"/* ]] || continue
    pid=${cwd#/proc/}
    kill "${pid%/cwd}" 2>/dev/null
  done
  sleep 0.2
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}" 2>/dev/null
  done
  for v in "${volumes[@]}"; do
    gluster --mode=script volume stop "$v" force >/dev/null 2>&1
    gluster --mode=script volume delete "$v" >/dev/null 2>&1
  done
  if [[ -n $glusterd_pid ]]; then
    kill "$glusterd_pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$glusterd_pid" 2>/dev/null || break; sleep 0.1; done
  fi
  # Brick processes are glusterd's children; one left by a failed stop goes
  # by its pid file, which names only a brick of this run's volumes.
  for v in "${volumes[@]}"; do
    for pidfile in /var/run/gluster/vols/"$v"/*.pid; do
      [[ -f $pidfile ]] && kill "$(cat "$pidfile")" 2>/dev/null
    done
    rm -rf "/var/run/gluster/vols/$v"
  done
  rm -rf "$base"
  ((status == 0)) && say "two servers on GlusterFS: passed" || say "two servers on GlusterFS: FAILED"
  exit "$status"
}
trap teardown EXIT
trap 'exit 1' INT TERM HUP

# --- glusterd, volumes, mounts ------------------------------------------------
# glusterd refuses "localhost" and "127.0.0.1" as a brick's host; the
# machine's own name does, when it resolves to a loopback address (it then
# listens there only: nothing leaves the machine).
host=$(hostname)
address=$(getent ahostsv4 "$host" | awk 'NR == 1 { print $1 }')
if [[ $address != 127.* ]]; then
  echo "two-servers: the host name $host must resolve to a loopback address (/etc/hosts)" >&2
  exit 1
fi
if ss -ltn "sport = :24007" | grep -q LISTEN; then
  echo "two-servers: a glusterd already listens on port 24007; this test starts its own" >&2
  exit 1
fi
mkdir -p "$base/glusterd" "$base/run" "$base/brick" "$base/stale-brick"
cat > "$base/glusterd.vol" <<EOF
volume management
    type mgmt/glusterd
    option working-directory $base/glusterd
    option transport-type socket
    option transport.socket.listen-port 24007
    option transport.socket.bind-address $address
    option ping-timeout 0
    option event-threads 1
end-volume
EOF
glusterd -f "$base/glusterd.vol" -p "$base/run/glusterd.pid" -l "$base/run/glusterd.log"
for _ in $(seq 100); do [[ -s $base/run/glusterd.pid ]] && break; sleep 0.1; done
glusterd_pid=$(cat "$base/run/glusterd.pid")
for _ in $(seq 100); do gluster --mode=script volume list >/dev/null 2>&1 && break; sleep 0.2; done

# make_volume NAME BRICK [translators to switch off...]
make_volume() {
  local name=$1 brick=$2
  shift 2
  # The brick lies on the root file system: "force" allows it.
  gluster --mode=script volume create "$name" "$host:$brick" force >/dev/null
  volumes+=("$name")
  for translator in "$@"; do
    gluster --mode=script volume set "$name" "performance.$translator" off >/dev/null
  done
  gluster --mode=script volume start "$name" >/dev/null
}

# mount_volume NAME DIR OPTIONS
mount_volume() {
  mkdir -p "$2"
  local log=$base/run/mount-$(basename "$2").log
  mount -t glusterfs -o "${3:+$3,}log-file=$log" "$host:/$1" "$2"
  mounts+=("$2")
  [[ $(stat -f -c %t "$2") == 65735546 ]] || { echo "two-servers: $2 is not a FUSE mount" >&2; exit 1; }
}

say "volume $volume: translators off: $translators_off; mounts: $mount_options"
# shellcheck disable=SC2086
make_volume "$volume" "$base/brick" $translators_off
mount_volume "$volume" "$base/m1" "$mount_options"
mount_volume "$volume" "$base/m2" "$mount_options"

# --- step 1: table writers and deleters ----------------------------------------
if step table; then
  say "8 writers (4 per mount, $records records each) and 2 deleters on one table"
  mkdir -p "$base/m1/table"
  /usr/bin/python3 "$here/table_writers.py" "$bin/xbtool" "$base/m1/table" "$base/m2/table" --records "$records"
  rm -rf "$base/m1/table"
fi

# --- the site -----------------------------------------------------------------
port_of() { /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
port_a=$(port_of)
port_b=$(port_of)
while [[ $port_b == "$port_a" ]]; do port_b=$(port_of); done
vol=$base/vol
mkdir -p "$vol" "$base/chat"
# Server a lays the site out; its main directory then moves onto the volume,
# named by the common path. Server b is laid out beside it (its own document
# root, programs and logs) and shares that main directory.
"$root/web/layout-site.sh" "$bin" "$base/a" "$port_a" >/dev/null
"$root/web/layout-site.sh" "$bin" "$base/b" "$port_b" >/dev/null
cp -a "$base/a/data" "$base/m1/data"
rm -rf "$base/a/data" "$base/b/data"
for menu in "$base"/m1/data/Menu/*; do
  sed -i "s|$base/a/data|$vol/data|g" "$menu"
done
# The chat keeps its rooms on each server's local disk (see the README).
printf 'DIRECTORY=%s\n' "$base/chat" >> "$base/m1/data/Menu/chat"
for s in a b; do
  echo "$vol/data" > "$base/$s/www/.maindir"
  mkdir -p "$base/$s/chat"
  sed -i "s|$base/$s/data|$vol/data|g" "$base/$s/www/login.cgi"
done

# start_server NAME MOUNT: lighttpd in a mount namespace where MOUNT is at
# $vol and the server's chat directory at $base/chat.
start_server() {
  local name=$1 mount=$2
  unshare --mount --propagation private /bin/sh -c \
    'mount --bind "$1" "$2" && mount --bind "$3" "$4" && exec lighttpd -D -f "$5"' \
    server "$mount" "$vol" "$base/$name/chat" "$base/chat" "$base/$name/lighttpd.conf" &
  servers+=($!)
}
start_server a "$base/m1"
start_server b "$base/m2"
# Outside the servers the volume is at the common path through the first
# mount, for tools that follow the menus' paths (bench/load's checks).
mount --bind "$base/m1" "$vol"
mounts+=("$vol")
for port in "$port_a" "$port_b"; do
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.1
  done
done
url_a=http://127.0.0.1:$port_a/ url_b=http://127.0.0.1:$port_b/

# --- step 2: boards ---------------------------------------------------------
if step boards; then
  say "posts, replies and deletes on both servers at once (at most $seconds s)"
  /usr/bin/python3 "$here/board_traffic.py" "$bin/xbtool" "$base/m1/data" "$url_a" "$url_b" --seconds "$seconds"
  for s in a b; do
    if [[ -s $base/$s/run/cgi-stderr.log ]]; then
      echo "two-servers: server $s's programs wrote to the error log:" >&2
      cat "$base/$s/run/cgi-stderr.log" >&2
      exit 1
    fi
  done
fi

# --- step 3: chat --------------------------------------------------------------
if step chat; then
  say "chat rooms on each server"
  SCALE_URL_A=$url_a SCALE_URL_B=$url_b \
    node --test --test-timeout=150000 "$here/chat.test.mjs"
  if [[ -n $(ls -A "$base/m1/data/chat" 2>/dev/null) ]]; then
    echo "two-servers: the chat wrote onto the volume" >&2
    exit 1
  fi
fi

# --- step 4: storage check ------------------------------------------------------
if step check; then
  say "storage check: coherent mounts pass, a stale mount is refused"
  make_volume "$stale_volume" "$base/stale-brick"
  mount_volume "$stale_volume" "$base/s1" ""
  mount_volume "$stale_volume" "$base/s2" ""
  /usr/bin/python3 "$here/storage_check.py" "$bin/vadi.cgi" "$base/check" \
    "$base/m1" "$base/m2" "$base/s1" "$base/s2"
fi

if [[ -n ${SCALE_THEN:-} ]]; then
  SCALE_BASE=$base SCALE_VOL_A=$base/m1 SCALE_VOL_B=$base/m2 SCALE_URL_A=$url_a SCALE_URL_B=$url_b \
    bash -c "$SCALE_THEN"
fi
