#!/usr/bin/env bash
# The native host's figures: idle CPU with the clipboard watcher running (on
# the welcome screen, and signed in with the main window shown and hidden),
# memory next to a bare WebKitGTK page, exec → first load finished, and
# the bridge's throughput by road and body size next to the cost of writing
# into fresh memory. Needs the automation build (-DVEMTRA_AUTOMATION=ON) for
# the figures measured inside the page. VEMTRA_BENCH_BRIDGE_ONLY=1 measures
# the bridge alone.
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=${BUILD:-build}/bin
for b in vemtra vemtra-automation vemtra-bench-bare-webview vemtra-bench-fresh-memory vemtra-service; do
  if [ ! -x "$BIN/$b" ]; then
    echo "host bench: $BIN/$b is not built; configure with -DVEMTRA_AUTOMATION=ON" >&2
    exit 1
  fi
done
echo "load average: $(cut -d' ' -f1 /proc/loadavg)"
"$BIN/vemtra-bench-fresh-memory"
VEMTRA_BIN_DIR=$BIN scripts/with-desktop-session node host/bench/host_bench.mjs
[ "${VEMTRA_BENCH_BRIDGE_ONLY:-}" = 1 ] && exit 0
# Signed in, main window shown and hidden: each device brings its own desktop.
VEMTRA_BIN_DIR=$(pwd)/$BIN node host/bench/signed_in_idle_bench.mjs
