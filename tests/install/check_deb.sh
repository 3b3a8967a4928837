#!/usr/bin/env bash
# A Debian package of Vardino on this very system, as root: installed with apt-get,
# started through its menu entry's command in a real window where a click plays a
# cue from its installed folder, then purged, after which nothing of it is left.
# Meant for a throw-away system (CI's Debian 13 chroot): it installs and removes.
#
#   check_deb.sh PACKAGE BUILD_DIR   BUILD_DIR: a release build with tst_install_window
#
# Every check runs and reports; the script fails if any of them failed.
set -uo pipefail

deb=${1:-}
build=${2:-}
if [[ ! -f "$deb" || ! -x "$build/bin/tst_install_window" ]]; then
  echo "usage: $0 PACKAGE BUILD_DIR (a release build holding bin/tst_install_window)" >&2
  exit 2
fi
deb=$(realpath "$deb")
[[ $(id -u) -eq 0 ]] || { echo "$0: installs a package: run it as root" >&2; exit 2; }
# Purging at the end must not take away a Vardino someone installed on purpose.
if dpkg-query -W -f='${Status}' vardino 2>/dev/null | grep -q ' installed$'; then
  echo "$0: vardino is already installed here; not touching it" >&2
  exit 2
fi

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok:   $*"; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive
app=org.vardino.Vardino

if apt-get install -y -q --no-install-recommends "$deb" >"$work/install.log" 2>&1; then
  pass "apt-get install $(basename "$deb")"
else
  fail "apt-get install $(basename "$deb"):"; cat "$work/install.log"
  exit 1
fi
dpkg -L vardino >"$work/owned"

# A lesson opens with a double click: shared-mime-info's trigger has taken the
# lesson files' type into the desktop's database.
if command -v update-mime-database >/dev/null; then
  grep -qx 'application/x-vardino-lesson:\*\.vardino' /usr/share/mime/globs \
    && pass "the desktop's MIME database knows *.vardino" || fail "/usr/share/mime/globs has no *.vardino"
fi

# The menu's command, as a desktop starts it: Exec's program found on PATH.
desktop=/usr/share/applications/$app.desktop
exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop" 2>/dev/null | head -n 1) # the entry's own, before its actions
command=$(command -v "$exec")
if [[ -n "$command" ]]; then
  pass "the menu's command $exec is $command"
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY timeout 10 "$command" --version 2>&1)
  [[ "$out" == "vardino $(dpkg-deb -f "$deb" Version)" ]] && pass "$exec --version: $out" || fail "$exec --version: $out"
  # Its window, and a cue played from /usr/lib/vardino.
  if VARDINO_INSTALLED=$command QT_QPA_PLATFORM=offscreen timeout 300 "$build/bin/tst_install_window" >"$work/window.log" 2>&1; then
    pass "the installed program shows its window and plays a cue from its folder"
  else
    fail "the installed program in a window:"; cat "$work/window.log"
  fi
else
  fail "the menu entry $desktop has no command found on PATH (Exec=$exec)"
fi

if apt-get purge -y -q vardino >"$work/purge.log" 2>&1; then
  pass "apt-get purge vardino"
else
  fail "apt-get purge vardino:"; cat "$work/purge.log"
fi
status=$(dpkg-query -W -f='${db:Status-Status}' vardino 2>/dev/null)
[[ -z "$status" || "$status" == not-installed ]] && pass "dpkg no longer knows vardino" || fail "dpkg still has vardino: $status"
# What the package owned is gone, but for directories that other packages own or
# that hold other files.
left=()
while read -r path; do
  [[ -e "$path" || -L "$path" ]] || continue
  if [[ -d "$path" && ! -L "$path" ]]; then
    [[ -n "$(ls -A "$path")" ]] && continue
    dpkg-query -S "$path" >/dev/null 2>&1 && continue
  fi
  left+=("$path")
done <"$work/owned"
((${#left[@]} == 0)) && pass "nothing the package installed is left" || fail "left after the purge: ${left[*]}"
leftover=$(ls /var/lib/dpkg/info/vardino.* 2>/dev/null)
[[ -z "$leftover" ]] && pass "no package records left" || fail "package records left: $leftover"

if ((failures)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
