#!/usr/bin/env bash
# Client file road: upload, streamed save, plain download and previews inside
# the host's own WebKitGTK web view against the stand-in service on loopback.
# Needs the service and the automation build; without a display the run goes
# inside a throw-away desktop session.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${BUILD:-build}/bin
case $bin in /*) ;; *) bin=$PWD/$bin ;; esac
export VEMTRA_BIN_DIR=${VEMTRA_BIN_DIR:-$bin}
if [ -z "${DISPLAY:-}" ]; then
  exec scripts/with-desktop-session node client/bench/run-files.mjs
fi
node client/bench/run-files.mjs
