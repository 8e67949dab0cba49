#!/usr/bin/env bash
# Stand-in service figures, loopback only:
#  1. change-feed polls from 200 keep-alive clients (goal: >= 2,000 req/s, p99 < 50 ms);
#  2. a 1 GiB multipart upload and its download through the API and the
#     storage routes, against dd writing as many bytes to the same disk,
#     with the server's peak RSS (goals: >= 0.5x dd, < 64 MiB).
# Figures only: nothing here passes or fails on speed.
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=${BUILD:-build}/bin
CLIENTS=${CLIENTS:-200}
SECONDS_OF_POLLING=${SECONDS_OF_POLLING:-10}
UPLOAD_MIB=${UPLOAD_MIB:-1024}

work=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# start_service DIR: runs the service on a free port; sets $pid and $origin.
start_service() {
  "$BIN/vemtra-service" serve --listen 127.0.0.1:0 --data "$1" >"$1.out" 2>"$1.err" &
  pid=$!
  for _ in $(seq 100); do
    grep -q '^listening on ' "$1.out" 2>/dev/null && break
    sleep 0.1
  done
  origin=$(sed -n 's/^listening on //p' "$1.out")
  [ -n "$origin" ] || { echo "service did not start"; cat "$1.err"; exit 1; }
}

stop_service() {
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=""
}

start_service "$work/polls"
"$BIN/vemtra-service-bench" polls "$origin" --clients "$CLIENTS" --seconds "$SECONDS_OF_POLLING"
stop_service

start_service "$work/upload"
upload_out=$("$BIN/vemtra-service-bench" upload "$origin" "$pid" --mib "$UPLOAD_MIB")
echo "$upload_out"
stop_service

# dd of the same number of bytes into the same folder, through the page
# cache as the store writes, and once more flushed to the disk.
dd_rate() {
  local start end
  start=$(date +%s.%N)
  dd if=/dev/zero of="$work/dd.bin" bs=1M count="$UPLOAD_MIB" "$@" status=none
  end=$(date +%s.%N)
  rm -f "$work/dd.bin"
  awk -v s="$start" -v e="$end" -v m="$UPLOAD_MIB" 'BEGIN { printf "%.0f", m / (e - s) }'
}
dd_plain=$(dd_rate)
dd_synced=$(dd_rate conv=fdatasync)
put=$(echo "$upload_out" | awk '/PUT/ { print $2 }')
echo "dd of $UPLOAD_MIB MiB to the same disk"
echo "  dd           $dd_plain MiB/s (page cache), $dd_synced MiB/s (fdatasync)"
awk -v p="$put" -v d="$dd_plain" 'BEGIN { printf "  PUT / dd     %.2fx   (goal >= 0.5x)\n", p / d }'
