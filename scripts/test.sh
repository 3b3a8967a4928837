#!/usr/bin/env bash
# Sets up, builds and runs every test: the release build, then the build with
# AddressSanitizer and UndefinedBehaviorSanitizer (leak detection on), then the
# libFuzzer targets, each for a bounded run. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --tests
status=0
for preset in release sanitize fuzz; do
  echo "== $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  echo "== $preset tests"
  ctest --preset "$preset" || status=1
done
exit $status
