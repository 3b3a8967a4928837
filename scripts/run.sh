#!/usr/bin/env bash
# Sets up, builds and starts Vardino.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
# The program and its cues only: the tests and benchmarks are built by scripts/test.sh.
cmake --build --preset release --target vardino
exec build/release/bin/vardino
