#!/usr/bin/env bash
# Client crypto core: figures in Node and headless Chromium next to OpenSSL.
set -euo pipefail
cd "$(dirname "$0")/../client"
node bench/run-crypto.mjs
