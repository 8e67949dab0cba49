#!/usr/bin/env bash
# Stand-in service figures, loopback only:
#  1. change-feed polls from 200 keep-alive clients (goal: >= 2,000 req/s, p99 < 50 ms);
#  1b. hostile clients: `me` latency beside 1,000 slow clients dripping a byte
#     a second (goal: p99 <= 2x alone, none failed), and the server's RSS
#     during header floods (goal: < 64 MiB, back near the start after);
#  1b'. 2,000 change-feed requests waiting for news (16 on each of 125
#     accounts): the service's CPU and RSS while they wait (goals: ~0,
#     < 64 MiB) and a clip's time to its account's waiting requests (goal
#     p99 <= 50 ms);
#  1c. 32 log-ins at once: the server's peak RSS (goal: no more than the
#     bound on simultaneous password hashes times their memory, over the
#     resident size before);
#  2. a 1 GiB multipart upload and its download through the API and the
#     storage routes, against dd writing as many bytes to the same disk,
#     with the server's peak RSS (goals: >= 0.5x dd, < 64 MiB).
# Figures only: nothing here passes or fails on speed.
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=${BUILD:-build}/bin
CLIENTS=${CLIENTS:-200}
SECONDS_OF_POLLING=${SECONDS_OF_POLLING:-10}
SLOW_CLIENTS=${SLOW_CLIENTS:-1000}
# 1,500 requests a phase: with 500, the p99 was the fifth-worst request and
# one scheduling hiccup of the machine moved it by 2x between quiet runs.
SECONDS_OF_ATTACK=${SECONDS_OF_ATTACK:-30}
UPLOAD_MIB=${UPLOAD_MIB:-1024}
ROUNDS=${ROUNDS:-3}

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

# dd of the same number of bytes into the same folder, through the page
# cache as the store writes parts (or flushed to the disk, with
# conv=fdatasync); prints MiB/s.
dd_rate() {
  local start end
  start=$(date +%s.%N)
  dd if=/dev/zero of="$work/dd.bin" bs=1M count="$UPLOAD_MIB" "$@" status=none
  end=$(date +%s.%N)
  rm -f "$work/dd.bin"
  awk -v s="$start" -v e="$end" -v m="$UPLOAD_MIB" 'BEGIN { printf "%.0f\n", m / (e - s) }'
}

# median FILE: the median of the numbers in FILE, one a line.
median() {
  sort -g "$1" | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

start_service "$work/polls"
"$BIN/vemtra-service-bench" polls "$origin" --clients "$CLIENTS" --seconds "$SECONDS_OF_POLLING"
stop_service

start_service "$work/attacks"
"$BIN/vemtra-service-bench" attacks "$origin" "$pid" --slow "$SLOW_CLIENTS" --seconds "$SECONDS_OF_ATTACK"
stop_service

start_service "$work/waiting"
"$BIN/vemtra-service-bench" waiting "$origin" "$pid" --accounts "${WAITING_ACCOUNTS:-125}"
stop_service

start_service "$work/logins"
"$BIN/vemtra-service-bench" logins "$origin" "$pid" --clients "${LOGINS:-32}"
stop_service

# This machine's disk and page-cache figures swing by 2-3x from one run to
# the next, so the upload and dd take turns for $ROUNDS rounds and the
# medians are compared. Each starts with no dirty pages left by the one
# before (the kernel slows writers down once too many pile up), and the
# compared two each follow the removal of a 1 GiB file. Whatever writes
# right after an upload runs slower (its parts were just deleted): that is
# the flushed dd, which is printed for reference only.
start_service "$work/upload"
for round in $(seq "$ROUNDS"); do
  sync
  dd_rate >>"$work/dd.plain"
  sync
  "$BIN/vemtra-service-bench" upload "$origin" "$pid" --mib "$UPLOAD_MIB" >"$work/upload.$round"
  sync
  dd_rate conv=fdatasync >>"$work/dd.synced"
done
stop_service
awk '/PUT/ { print $2 }' "$work"/upload.* >"$work/put"
awk '/GET/ { print $2 }' "$work"/upload.* >"$work/get"
awk '/complete/ { print $2 }' "$work"/upload.* >"$work/complete"
cat "$work/upload.$ROUNDS"
put=$(median "$work/put")
plain=$(median "$work/dd.plain")
synced=$(median "$work/dd.synced")
echo "medians of $ROUNDS rounds of $UPLOAD_MIB MiB, upload and dd taking turns"
echo "  PUT          $put MiB/s   (runs: $(paste -sd' ' "$work/put"))"
echo "  complete     $(median "$work/complete") s"
echo "  GET          $(median "$work/get") MiB/s"
echo "  dd           $plain MiB/s to the page cache (runs: $(paste -sd' ' "$work/dd.plain"))"
echo "  dd flushed   $synced MiB/s with fdatasync, right after an upload"
fastest=$(sort -g "$work/dd.plain" | tail -1)
awk -v p="$put" -v d="$plain" -v f="$fastest" 'BEGIN {
  printf "  PUT / dd     %.2fx of the median dd, %.2fx of the fastest   (goal >= 0.5x)\n", p / d, p / f }'
