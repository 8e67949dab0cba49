#!/usr/bin/env bash
# The native host's figures: idle CPU with the clipboard watcher running (on
# the welcome screen, and signed in with the main window shown and hidden),
# memory next to a bare WebKitGTK page, exec → first load finished, and
# save_append throughput next to raw bridge POSTs. Needs the automation build
# (-DVEMTRA_AUTOMATION=ON) for the figures measured inside the page.
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=${BUILD:-build}/bin
for b in vemtra vemtra-automation vemtra-bench-bare-webview vemtra-service; do
  if [ ! -x "$BIN/$b" ]; then
    echo "host bench: $BIN/$b is not built; configure with -DVEMTRA_AUTOMATION=ON" >&2
    exit 1
  fi
done
VEMTRA_BIN_DIR=$BIN scripts/with-desktop-session node host/bench/host_bench.mjs
# Signed in, main window shown and hidden: each device brings its own desktop.
VEMTRA_BIN_DIR=$(pwd)/$BIN node host/bench/signed_in_idle_bench.mjs
