#!/usr/bin/env bash
# Copied pictures through the real host: copy → file clip on the service for
# 1 MB and 10 MB PNGs, and the web process's memory while a picture at the
# size limit is sent. Needs the automation build (-DVEMTRA_AUTOMATION=ON).
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=${BUILD:-build}/bin
for b in vemtra-automation vemtra-service; do
  if [ ! -x "$BIN/$b" ]; then
    echo "pictures bench: $BIN/$b is not built; configure with -DVEMTRA_AUTOMATION=ON" >&2
    exit 1
  fi
done
# Each device brings its own desktop.
VEMTRA_BIN_DIR=$(pwd)/$BIN node host/bench/pictures_bench.mjs
