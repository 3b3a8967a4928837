# Sourced by scripts/test.sh and .ci/run: work started at the lowest priority
# beside the tests, and raised back to normal once the tests no longer need the
# processors.

# Whether a priority lowered here can be raised again (root only).
can_raise_priority() {
  [[ $(id -u) -eq 0 ]]
}

# Raises a process and everything it started to normal priority (nice 0), parents
# before their children, so that what they start meanwhile is at normal priority too.
raise_priority() {
  local child
  renice 0 -p "$1" >/dev/null 2>&1 || true
  for child in $(pgrep -P "$1"); do
    raise_priority "$child"
  done
}
