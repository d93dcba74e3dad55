#!/usr/bin/env bash
# Runs each fuzz target for SECONDS on a copy of the seed corpus.
#   fuzz/run.sh BUILD_DIR SECONDS
set -euo pipefail
build=$1
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
for target in fuzz_scan fuzz_scan_faults; do
  corpus=$(mktemp -d)
  cp "$here"/corpus/* "$corpus"/
  echo "-- $target for ${seconds}s"
  "$build/fuzz/$target" -max_total_time="$seconds" -max_len=70000 -timeout=20 \
    -rss_limit_mb=2048 -print_final_stats=1 "$corpus" 2>&1 | tail -n 12
  rm -rf "$corpus"
done
