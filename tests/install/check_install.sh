#!/usr/bin/env bash
# The installed Vardino as a Debian desktop sees it (12 or 13).
#
#   check_install.sh tree    BUILD_DIR SOURCE_DIR   stage `cmake --install` into a
#                                                  temporary DESTDIR and check it
#   check_install.sh package BUILD_DIR SOURCE_DIR   build the .deb and check it
#
# Every check runs and reports; the script fails if any of them failed.
set -uo pipefail

mode=${1:-}
build=${2:-}
source=${3:-}
if [[ ! "$mode" =~ ^(tree|package)$ || ! -d "$build" || ! -d "$source" ]]; then
  echo "usage: $0 tree|package BUILD_DIR SOURCE_DIR" >&2
  exit 2
fi
build=$(cd "$build" && pwd)
source=$(cd "$source" && pwd)

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok:   $*"; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8

app=org.vardino.Vardino
icon_sizes=(16 22 24 32 48 64 128 256)
lessons=(addizioni-fino-a-10 sottrazioni-fino-a-20 entrambe-fino-a-20)
lesson_type=application/x-vardino-lesson
version=$(sed -n 's/^project(Vardino VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")

# Every file and link the install puts down, and nothing else.
expected_files() {
  printf '%s\n' \
    usr/bin/vardino \
    usr/lib/vardino/vardino \
    usr/lib/vardino/bene.wav usr/lib/vardino/male.wav usr/lib/vardino/riprova.wav \
    "usr/share/applications/$app.desktop" \
    "usr/share/metainfo/$app.metainfo.xml" \
    usr/share/man/man6/vardino.6.gz \
    usr/share/doc/vardino/copyright usr/share/doc/vardino/changelog.gz \
    "usr/share/mime/packages/$app.xml"
  for l in "${lessons[@]}"; do echo "usr/share/vardino/lessons/$l.vardino"; done
  for s in "${icon_sizes[@]}"; do echo "usr/share/icons/hicolor/${s}x$s/apps/$app.png"; done
}

compare_lists() { # what, expected file, actual file
  if diff -u "$2" "$3" >"$work/diff"; then
    pass "$1: exactly the expected files"
  else
    fail "$1 differs from the expected files (- expected, + found):"
    sed -n '3,$p' "$work/diff"
  fi
}

# --version and --help answer with no display at all; anything else is refused.
check_arguments() { # program
  local program=$1 args code pattern out rc
  while IFS='|' read -r args code pattern; do
    # shellcheck disable=SC2086 # the table's arguments are split on purpose
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 10 "$program" $args 2>&1)
    rc=$?
    if [[ $rc -eq $code && "$out" =~ $pattern ]]; then
      pass "vardino $args: exit $rc"
    else
      fail "vardino $args: exit $rc (want $code), output: $out"
    fi
  done <<TABLE
--version|0|^vardino $version$
--help|0|^Usage: vardino .*--version
--verbose|2|^vardino: unexpected argument '--verbose' \(try 'vardino --help'\)$
-v|2|'-v'
--version --help|2|^vardino: unexpected argument '--help'
--help extra|2|'extra'
x --version|2|^vardino: x: cannot be read: No such file or directory$
--scan=0.4|2|^vardino: --scan takes the seconds of a step, from 0.5 to 10 .*'0.4'
--scan=10.5|2|'10.5'
--scan=|2|--scan takes
--scan=1.5s|2|'1.5s'
--scan=-1|2|'-1'
--scan 2|2|^vardino: 2: cannot be read: No such file or directory$
--visual-cues --help|2|unexpected argument '--help'
--help|0|^Usage: vardino .*--visual-cues
--visual-cues --visual-cues|2|^vardino: --visual-cues given twice$
--visual-cues=1|2|--visual-cues takes no value
--visual-cues extra|2|^vardino: extra: cannot be read
--help|0|^Usage: vardino .*--hops
--hops=1|2|^vardino: --hops takes no value, not '1'$
--hops --scan --hops|2|^vardino: --hops given twice$
--scan=0.4 --visual-cues|2|'0.4'
--help|0|--fullscreen
--fullscreen=1|2|^vardino: --fullscreen takes no value, not '1'$
--fullscreen --fullscreen|2|^vardino: --fullscreen given twice$
--scan=step|2|or 'steps', not 'step'
--scan --scan=steps|2|^vardino: --scan given twice$
--hold=0.5|2|^vardino: --hold .*needs --scan
--scan=steps --hold=0.09|2|^vardino: --hold takes the seconds a press must be held, from 0.1 to 2 .*'0.09'
--hold=2.5 --scan|2|'2.5'
--scan --hold|2|^vardino: --hold needs a value: the seconds a press must be held
--scan --hold=1 --hold=1|2|--hold given twice
--scan --hold=1 x|2|^vardino: x: cannot be read
--kiosk=1|2|^vardino: --kiosk takes no value, not '1'$
--kiosk --kiosk|2|^vardino: --kiosk given twice$
--help|0|--kiosk .*Ctrl\+Shift\+Q
/|2|^vardino: /: is a folder, not a lesson file$
TABLE
  # Output that cannot be written is a failure, not a success.
  if [[ -w /dev/full ]]; then
    env -u DISPLAY timeout 10 "$program" --version >/dev/full 2>/dev/null
    rc=$?
    [[ $rc -eq 1 ]] && pass "--version into a full disk: exit 1" || fail "--version into a full disk: exit $rc (want 1)"
  fi
}

# The lesson files' type as shared-mime-info builds it from the installed XML
# (in a copy, so that the tree keeps only what the install put down), and the
# example lessons, each one the program takes.
check_lessons() { # root
  local root=$1 out l
  cp -r "$root/usr/share/mime" "$work/mime"
  # In the search path, so that the tool has nothing to note but what is wrong.
  if out=$(XDG_DATA_HOME=$work XDG_DATA_DIRS=$work update-mime-database "$work/mime" 2>&1) && [[ -z "$out" ]]; then
    pass "update-mime-database takes $app.xml quietly"
  else
    fail "update-mime-database: $out"
  fi
  grep -qx "$lesson_type:\*\.vardino" "$work/mime/globs" && pass "*.vardino is $lesson_type" \
    || fail "the MIME database has no glob *.vardino for $lesson_type"
  grep -qx "$lesson_type text/plain" "$work/mime/subclasses" && pass "$lesson_type is text/plain to an editor" \
    || fail "$lesson_type is no subclass of text/plain"
  for l in "${lessons[@]}"; do
    # The lesson is read before any window: without a display, only a good lesson
    # gets as far as saying that there is none.
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 10 "$root/usr/bin/vardino" \
      "$root/usr/share/vardino/lessons/$l.vardino" 2>&1)
    [[ $? -eq 1 && "$out" =~ DISPLAY ]] && pass "example lesson $l.vardino is taken" \
      || fail "example lesson $l.vardino: $out"
  done
}

check_tree() {
  local root=$work/root
  if ! DESTDIR=$root cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1; then
    fail "cmake --install failed:"; cat "$work/install.log"; return
  fi
  expected_files | sort >"$work/expected"
  (cd "$root" && find . ! -type d | sed 's|^\./||' | sort) >"$work/found"
  compare_lists "staged install" "$work/expected" "$work/found"

  # bin/vardino is a relative link that leads to the program beside its cues.
  local link=$root/usr/bin/vardino
  if [[ -L "$link" && "$(readlink "$link")" == ../lib/vardino/vardino ]]; then
    pass "usr/bin/vardino -> ../lib/vardino/vardino"
  else
    fail "usr/bin/vardino is not the relative link ../lib/vardino/vardino ($(ls -l "$link" 2>&1))"
  fi
  [[ "$(readlink -f "$link")" == "$root/usr/lib/vardino/vardino" && -x "$link" ]] \
    && pass "the link resolves to the executable program" || fail "usr/bin/vardino does not resolve to the program"
  for cue in bene male riprova; do
    cmp -s "$source/assets/sounds/$cue.wav" "$root/usr/lib/vardino/$cue.wav" \
      && pass "$cue.wav beside the program" || fail "usr/lib/vardino/$cue.wav is not the cue $cue.wav"
  done
  check_arguments "$link"

  # Menu entry and AppStream: the validators' own verdicts, then whether they
  # name what is installed.
  local desktop=$root/usr/share/applications/$app.desktop out
  out=$(desktop-file-validate "$desktop" 2>&1)
  if [[ $? -eq 0 && ! "$out" =~ (error|warning) ]]; then pass "desktop-file-validate"; else fail "desktop-file-validate: $out"; fi
  local exec icon
  exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop" | head -n 1) # the entry's own, before its actions
  icon=$(sed -n 's/^Icon=//p' "$desktop")
  [[ -e "$root/usr/bin/$exec" ]] && pass "Exec=$exec is installed in /usr/bin" || fail "Exec=$exec is not in /usr/bin"
  [[ "$icon" == "$app" ]] && pass "Icon=$icon" || fail "Icon=$icon is not the installed icon name $app"
  # A lesson opens with a double click: the entry takes a file and names its type,
  # and the class's action starts the kiosk.
  grep -q '^Exec=vardino %f$' "$desktop" && pass "Exec takes the file opened (%f)" || fail "Exec has no %f"
  grep -q "^MimeType=$lesson_type;\$" "$desktop" && pass "MimeType=$lesson_type;" || fail "no MimeType=$lesson_type;"
  sed -n '/^\[Desktop Action kiosk\]/,/^\[/p' "$desktop" >"$work/kiosk"
  grep -q '^Name\[it\]=Per la classe$' "$work/kiosk" && grep -q '^Exec=vardino --kiosk$' "$work/kiosk" \
    && pass "action \"Per la classe\": vardino --kiosk" || fail "no action \"Per la classe\" running vardino --kiosk"
  check_lessons "$root"
  grep -q '^Categories=.*Education;' "$desktop" && grep -q '^Name\[it\]=' "$desktop" && grep -q '^Comment\[it\]=' "$desktop" \
    && pass "Education category and Italian name and comment" || fail "desktop entry lacks Education or an Italian text"
  local metainfo=$root/usr/share/metainfo/$app.metainfo.xml
  if out=$(appstreamcli validate --no-net "$metainfo" 2>&1); then pass "appstreamcli validate --no-net"; else fail "appstreamcli validate: $out"; fi
  # The tree check also finds the desktop entry the metainfo launches.
  if out=$(appstreamcli validate-tree --no-net "$root" 2>&1); then pass "appstreamcli validate-tree --no-net"; else fail "appstreamcli validate-tree: $out"; fi
  # What the validator only notes when missing.
  local element
  while read -r element; do
    grep -q -- "$element" "$metainfo" && pass "metainfo has $element" || fail "metainfo lacks $element"
  done <<TABLE
<component type="desktop-application">
<id>$app</id>
<launchable type="desktop-id">$app.desktop</launchable>
<content_rating type="oars-1.1"
<release version="$version" date="[0-9]\{4\}-[0-9]\{2\}-[0-9]\{2\}"
<url type="homepage">https://vardino.example</url>
<image>https://vardino.example/docs/window.png</image>
<p xml:lang="it">
TABLE

  # Icons: square PNGs of their folder's size; the enlarged ones are exact
  # pixel-for-pixel enlargements of their drawing, with no colour added.
  local s png dims
  for s in "${icon_sizes[@]}"; do
    png=$root/usr/share/icons/hicolor/${s}x$s/apps/$app.png
    dims=$(file -b "$png")
    [[ "$dims" == "PNG image data, $s x $s,"* ]] && pass "$s px icon is a $s x $s PNG" || fail "$s px icon: $dims"
  done
  local small big factor
  for pair in 32:64 32:128 32:256 24:48; do
    small=$root/usr/share/icons/hicolor/${pair%:*}x${pair%:*}/apps/$app.png
    big=$root/usr/share/icons/hicolor/${pair#*:}x${pair#*:}/apps/$app.png
    factor=$((${pair#*:} / ${pair%:*}))
    out=$(convert "$small" -sample "$((factor * 100))%" "$big" -alpha on -compose src -metric AE -compare -format '%[distortion]' info: 2>&1)
    [[ "$out" == 0 ]] && pass "${pair#*:} px icon is the ${pair%:*} px one enlarged $factor times" \
      || fail "${pair#*:} px icon differs from the ${pair%:*} px one enlarged $factor times in $out pixels"
  done

  # The manual: renders without a warning and tells where the cues are.
  local man=$root/usr/share/man/man6/vardino.6.gz
  MANWIDTH=80 man --warnings -l "$man" >"$work/man.txt" 2>"$work/man.err"
  if [[ $? -eq 0 && ! -s "$work/man.err" ]]; then pass "man --warnings renders vardino(6) quietly"; else fail "man --warnings: $(cat "$work/man.err")"; fi
  for word in KEYS FILES ENVIRONMENT DISPLAY WAYLAND_DISPLAY --version LESSONS --kiosk Ctrl+Shift+Q \
    /usr/share/vardino/lessons/ titolo operazione numero_piu_alto esercizi ripeti_sbagliati chiosco salti; do
    grep -q -- "$word" "$work/man.txt" || fail "the manual does not mention $word"
  done
  for path in $(grep -o '/usr/[a-z/]*\.wav' "$work/man.txt" | sort -u); do
    [[ -f "$root$path" ]] && pass "the manual's $path is installed" || fail "the manual names $path, which is not installed"
  done

  # Copyright holder and changelog, the latter at the program's version.
  local doc=$root/usr/share/doc/vardino
  grep -q 'Copyright: .*The Vardino developers' "$doc/copyright" && grep -qi 'all rights reserved' "$doc/copyright" \
    && pass "copyright names the holder, all rights reserved" || fail "copyright lacks the holder or the reservation"
  zcat "$doc/changelog.gz" >"$work/changelog"
  [[ "$(dpkg-parsechangelog -l "$work/changelog" -S Version 2>&1)" == "$version" ]] \
    && pass "changelog at version $version" || fail "changelog's version is not $version"
}

check_package() {
  if ! cmake --build "$build" --target package >"$work/package.log" 2>&1; then
    fail "the package target failed:"; cat "$work/package.log"; return
  fi
  local deb=$build/vardino_${version}_$(dpkg --print-architecture).deb
  [[ -f "$deb" ]] || { fail "no $deb after building the package"; return; }
  pass "built $(basename "$deb")"

  local field want got
  while IFS='|' read -r field want; do
    got=$(dpkg-deb -f "$deb" "$field")
    [[ "$got" =~ $want ]] && pass "$field: $got" || fail "$field is '$got', want /$want/"
  done <<TABLE
Package|^vardino$
Version|^$version$
Section|^education$
Maintainer|^Vardino developers <dev@vardino\.example>$
Homepage|^https://vardino\.example$
Depends|libqt6widgets6
Depends|libsdl2-2\.0-0 \(>= 2\.26
Description|^number line drill
TABLE

  # The package holds what the install stages, all owned by root.
  expected_files | sort >"$work/expected"
  dpkg-deb -c "$deb" >"$work/contents"
  awk '$1 !~ /^d/ {print $6}' "$work/contents" | sed 's|^\./||' | sort >"$work/found"
  compare_lists "package" "$work/expected" "$work/found"
  awk '$2 != "root/root" {print}' "$work/contents" | grep . && fail "files in the package not owned by root/root"
  grep -q ' \./usr/bin/vardino -> \.\./lib/vardino/vardino$' "$work/contents" \
    && pass "the package's bin link is relative" || fail "the package's usr/bin/vardino is not ../lib/vardino/vardino"

  # The stripped program out of the package still starts.
  dpkg-deb -x "$deb" "$work/unpacked"
  local out
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY timeout 10 "$work/unpacked/usr/bin/vardino" --version 2>&1)
  [[ "$out" == "vardino $version" ]] && pass "packaged vardino --version: $out" || fail "packaged vardino --version: $out"

  # lintian: no error. What it says otherwise is shown for the record.
  lintian --fail-on error --display-info "$deb" >"$work/lintian" 2>&1
  local rc=$?
  sed 's/^/  lintian: /' "$work/lintian"
  [[ $rc -eq 0 ]] && pass "lintian reports no error" || fail "lintian reports errors (exit $rc)"
}

"check_$mode"
if ((failures)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
