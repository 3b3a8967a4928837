#!/usr/bin/env bash
# Sets up, builds and runs every test: the release build, then the build with
# AddressSanitizer and UndefinedBehaviorSanitizer (leak detection on), then the
# libFuzzer targets, each for a bounded run. Exits non-zero on any failure.
#
# Most tests wait for a window, a sound or a phrase, and leave the processors
# idle meanwhile: as root, each build after the first runs beside the tests before
# it, at the lowest priority (nice 19), so that the tests get the processors
# whenever they want them. Once those tests are done, the build is raised back to
# normal priority: on a machine busy with other work, a build left at nice 19 would
# hardly move. (Raising a priority needs root; otherwise the builds run in turn.)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/priority.sh
bash scripts/setup.sh --tests

# CI turns every compiler warning into an error (VARDINO_WARNINGS_AS_ERRORS=1);
# a build by hand with a newer compiler, which may warn of new things, still builds.
warnings_as_errors=OFF
[[ "${VARDINO_WARNINGS_AS_ERRORS:-0}" == 1 ]] && warnings_as_errors=ON

presets=(release sanitize fuzz)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# Configures and builds a preset; its output goes to $logs/<preset>.
build() {
  {
    echo "== $1 build"
    cmake --preset "$1" -DCMAKE_COMPILE_WARNING_AS_ERROR=$warnings_as_errors >/dev/null &&
      cmake --build --preset "$1"
  } >"$logs/$1" 2>&1
}

status=0
build "${presets[0]}" && built=0 || built=1
cat "$logs/${presets[0]}"
for i in "${!presets[@]}"; do
  preset=${presets[$i]}
  next=${presets[$((i + 1))]:-}
  beside=false
  if [[ -n "$next" ]] && can_raise_priority; then
    (renice 19 -p "$BASHPID" >/dev/null && build "$next") &
    next_pid=$!
    beside=true
  fi
  if ((built == 0)); then
    echo "== $preset tests"
    ctest --preset "$preset" || status=1
  else
    echo "== $preset: the build failed; no tests"
    status=1
  fi
  if [[ -n "$next" ]]; then
    if $beside; then
      raise_priority "$next_pid"
      wait "$next_pid" && built=0 || built=1
    else
      build "$next" && built=0 || built=1
    fi
    cat "$logs/$next"
  fi
done
exit $status
