#!/usr/bin/env bash
# Client key engine: team key synchronisation, pairing and event-loop stalls in
# Node, headless Chromium and the host's own WebKitGTK web view, and a pairing
# through the real service. The web view needs a display: without one the run
# goes inside a throw-away desktop session.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${BUILD:-build}/bin
case $bin in /*) ;; *) bin=$PWD/$bin ;; esac
export VEMTRA_BIN_DIR=${VEMTRA_BIN_DIR:-$bin}
export VEMTRA_BUILD=${BUILD:-build}
if [ -z "${DISPLAY:-}" ]; then
  exec scripts/with-desktop-session node client/bench/run-keys.mjs
fi
node client/bench/run-keys.mjs
