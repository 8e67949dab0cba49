#!/usr/bin/env bash
# Client file road: upload, streamed save, plain download and previews inside
# the host's own WebKitGTK web view against the stand-in service on loopback.
# Needs the service and the automation build; without a display the run goes
# inside a throw-away desktop session. VEMTRA_BENCH_SAVE_ONLY=1 measures the
# saves alone.
set -euo pipefail
source "$(dirname "$0")/lib/client-bench.sh"
with_display node client/bench/run-files.mjs
