#!/usr/bin/env bash
# Client key engine: team key synchronisation, pairing and event-loop stalls in
# Node, headless Chromium and the host's own WebKitGTK web view, and a pairing
# through the real service. The web view needs a display: without one the run
# goes inside a throw-away desktop session.
set -euo pipefail
source "$(dirname "$0")/lib/client-bench.sh"
export VEMTRA_BUILD=${BUILD:-build}
with_display node client/bench/run-keys.mjs
