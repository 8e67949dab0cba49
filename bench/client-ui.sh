#!/usr/bin/env bash
# The main window's rendering cost with 100, 1,000 and 5,000 clips, in
# headless Chromium and the host's own WebKitGTK web view. The web view
# needs a display: without one the run goes inside a throw-away desktop session.
set -euo pipefail
source "$(dirname "$0")/lib/client-bench.sh"
with_display node client/bench/run-ui.mjs
