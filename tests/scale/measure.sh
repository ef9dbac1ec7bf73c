#!/usr/bin/env bash
# The figures of README "Running on more than one machine": the same work on
# the local disk and on the GlusterFS volume of tests/scale/two-servers.sh,
# as whole processes:
#   - one append with two tags (bench/xbase-index: xbase_index_bench --appends);
#   - the newest list page, a read page, a search of 100,000 posts and a new
#     post with a 100 KB file (bench/board/board_bench.py --boards file);
#   - the shared-storage probe (bench/site/storage_check_bench);
#   - the 8 writers and 2 deleters, and the two-server board traffic;
#   - the load run of bench/load (16 clients, 60 s): on the local disk
#     against one server, on the volume against both servers.
# Then the speed trials: the table and board steps again with each setting
# tried (below), which holds only when both pass.
# Not a test: takes about half an hour. Needs `make test-scale` once (the
# packages) and the benchmark targets built:
#   ninja -C BUILD_DIR xbase_index_bench board_bench_make board_sqlite_peer \
#         cgi_bench_hello storage_check_bench
# Usage: tests/scale/measure.sh BUILD_DIR [local|volume|load|trials]...
# (load: the load runs and the probe on the volume only).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)
shift
parts=${*:-local volume load trials}
records=2000
posts=100000
appends_local=2000 appends_volume=200

# One append with two tags: N appends with a memo each, shared, one process.
appends() {  # dir count
  local start end
  start=$(date +%s.%N)
  "$build/bench/xbase_index_bench" --appends "$2" "$1" >/dev/null
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" -v n="$2" 'BEGIN { printf "one append with two tags: %.3f ms (%d appends)\n", (e - s) * 1000 / n, n }'
  rm -f "$1"/board.*
}

# Everything of one place: the table writers, the append, the probe and the
# board pages. $1: the directory on that place, $2 and $3 the two names of
# the table directory (the two mounts, or the same local directory twice).
measure_place() {
  local dir=$1
  echo "-- 8 writers x $records records, 2 deleters"
  mkdir -p "$2/table"
  /usr/bin/python3 "$here/table_writers.py" "$build/bin/xbtool" "$2/table" "$3/table" --records "$records"
  rm -rf "$2/table"
  echo "-- append"
  mkdir -p "$dir/append"
  appends "$dir/append" "$4"
  rmdir "$dir/append"
  echo "-- probe"
  TMPDIR=$dir "$build/bench/storage_check_bench" --benchmark_filter=Probe 2>/dev/null | grep BM_
  echo "-- pages of a board of $posts posts"
  /usr/bin/python3 "$root/bench/board/board_bench.py" "$build" --boards file --load-seconds 0 \
    --rounds 40 --posts "$posts" --data-dir "$dir"
}

for part in $parts; do
  case $part in
    local)
      echo "== local disk"
      scratch=$(mktemp -d /tmp/talvo-measure.XXXXXX)
      measure_place "$scratch" "$scratch" "$scratch" "$appends_local"
      echo "-- board traffic through two servers on the local disk"
      site=$scratch/site
      port_a=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
      "$root/web/layout-site.sh" "$build/bin" "$site" "$port_a" >/dev/null
      lighttpd -D -f "$site/lighttpd.conf" &
      server=$!
      sleep 1
      /usr/bin/python3 "$here/board_traffic.py" "$build/bin/xbtool" "$site/data" \
        "http://127.0.0.1:$port_a/" "http://127.0.0.1:$port_a/" || true
      kill "$server"
      wait "$server" || true
      rm -rf "$scratch"
      ;;
    volume)
      echo "== GlusterFS volume (coherent settings)"
      SCALE_STEPS="boards" SCALE_THEN="$(printf '%q ' "$0" "$build" volume-inside)" \
        "$here/two-servers.sh" "$build"
      ;;
    volume-inside)  # run by two-servers.sh while the volume is mounted
      measure_place "$SCALE_VOL_A" "$SCALE_VOL_A" "$SCALE_VOL_B" "$appends_volume"
      ;;
    load)
      echo "== load run, local disk, one server"
      /usr/bin/python3 "$root/bench/load/load_run.py" --build "$build" --peer-seconds 0 || true
      echo "== load run, GlusterFS volume, two servers"
      SCALE_STEPS=none SCALE_THEN="$(printf '%q ' "$0" "$build" load-inside)" \
        "$here/two-servers.sh" "$build"
      ;;
    load-inside)  # run by two-servers.sh while both servers run
      echo "-- probe"
      TMPDIR=$SCALE_VOL_A "$build/bench/storage_check_bench" --benchmark_filter=Probe 2>/dev/null | grep BM_
      echo "-- load run"
      /usr/bin/python3 "$root/bench/load/load_run.py" --build "$build" --site "$SCALE_BASE/a" \
        --base-url "$SCALE_URL_A" --base-url "$SCALE_URL_B" || true
      ;;
    trials)
      # Each trial: the mount options, then the translators switched off.
      # (mount.glusterfs passes "fopen-keep-cache=off" on as "==off", which
      # the client refuses: the page cache trial keeps the default.)
      trials=(
        "direct-io-mode=disable,attribute-timeout=0,entry-timeout=0,negative-timeout=0|write-behind read-ahead io-cache quick-read stat-prefetch open-behind readdir-ahead nl-cache parallel-readdir"
        "direct-io-mode=enable,attribute-timeout=0,entry-timeout=0,negative-timeout=0|write-behind read-ahead io-cache quick-read open-behind"
        "direct-io-mode=enable,attribute-timeout=0,entry-timeout=0,negative-timeout=0|write-behind io-cache quick-read stat-prefetch open-behind readdir-ahead nl-cache parallel-readdir"
      )
      for trial in "${trials[@]}"; do
        echo "== trial: mount $(cut -d'|' -f1 <<<"$trial"); off: $(cut -d'|' -f2 <<<"$trial")"
        if SCALE_STEPS="table boards" SCALE_RECORDS=$records \
           SCALE_MOUNT_OPTIONS=$(cut -d'|' -f1 <<<"$trial") SCALE_TRANSLATORS_OFF=$(cut -d'|' -f2 <<<"$trial") \
           "$here/two-servers.sh" "$build"; then
          echo "trial holds"
        else
          echo "trial FAILS"
        fi
      done
      ;;
    *)
      echo "usage: $0 BUILD_DIR [local|volume|load|trials]..." >&2
      exit 2
      ;;
  esac
done
