#!/usr/bin/env bash
# Copy on one computer → row on another: two automation builds, each with its
# own display and keyring, against the stand-in service (see
# host/bench/two_devices_bench.mjs).
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=${BUILD:-build}/bin
for b in vemtra-automation vemtra-service; do
  if [ ! -x "$BIN/$b" ]; then
    echo "two-devices bench: $BIN/$b is not built; configure with -DVEMTRA_AUTOMATION=ON" >&2
    exit 1
  fi
done
VEMTRA_BIN_DIR=$(pwd)/$BIN node host/bench/two_devices_bench.mjs
