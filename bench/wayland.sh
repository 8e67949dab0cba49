#!/usr/bin/env bash
# The two clipboard sources side by side: the data-control source under
# headless sway (copies by wl-copy) and the X11 source under Xvfb (copies by
# xclip), each in a session of its own. Prints copy → clipboard-text latency
# (median and p95 over 50 copies) and idle CPU over 60 s for each. Needs the
# automation build (-DVEMTRA_AUTOMATION=ON).
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=${BUILD:-build}/bin
if [ ! -x "$BIN/vemtra-automation" ]; then
  echo "wayland bench: $BIN/vemtra-automation is not built; configure with -DVEMTRA_AUTOMATION=ON" >&2
  exit 1
fi
export VEMTRA_BIN_DIR=$BIN
scripts/with-desktop-session --desktop sway node host/bench/clipboard_sources_bench.mjs wayland
scripts/with-desktop-session node host/bench/clipboard_sources_bench.mjs x11
