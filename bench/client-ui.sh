#!/usr/bin/env bash
# The main window's rendering cost with 100, 1,000 and 5,000 clips, in
# headless Chromium and the host's own WebKitGTK web view. The web view
# needs a display: without one the run goes inside a throw-away desktop session.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${BUILD:-build}/bin
case $bin in /*) ;; *) bin=$PWD/$bin ;; esac
export VEMTRA_BIN_DIR=${VEMTRA_BIN_DIR:-$bin}
if [ -z "${DISPLAY:-}" ]; then
  exec scripts/with-desktop-session node client/bench/run-ui.mjs
fi
node client/bench/run-ui.mjs
