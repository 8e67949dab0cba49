#!/usr/bin/env bash
# Client crypto core: figures in Node, headless Chromium and the host's own
# WebKitGTK web view, next to OpenSSL. The web view needs a display: without
# one the run goes inside a throw-away desktop session.
set -euo pipefail
source "$(dirname "$0")/lib/client-bench.sh"
with_display node client/bench/run-crypto.mjs
