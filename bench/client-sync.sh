#!/usr/bin/env bash
# Client sync: the ClipStore's display costs and heap with 5,000 records
# (Node), and copy-to-service latency through the real host against the real
# service (needs the automation build; runs in a throw-away desktop session),
# for texts and for copied pictures (1 MB and 10 MB PNGs, and the web
# process's memory while a picture at the 32 MiB limit is sent).
set -euo pipefail
source "$(dirname "$0")/lib/client-bench.sh"
node --expose-gc client/bench/run-sync.mjs
if [ -x "$VEMTRA_BIN_DIR/vemtra-automation" ] && [ -x "$VEMTRA_BIN_DIR/vemtra-service" ]; then
  scripts/with-desktop-session sh -c 'openbox --sm-disable >/dev/null 2>&1 & wm=$!; node client/bench/copy-latency.mjs; s=$?; kill $wm; exit $s'
  # Its device brings its own desktop.
  node host/bench/pictures_bench.mjs
else
  echo "copy to service: skipped (needs build/bin/vemtra-automation and vemtra-service)"
fi
