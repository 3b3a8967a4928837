#!/usr/bin/env bash
# Installs the Debian packages the program needs to build and run (and, with
# --tests, to run its tests). Installs only what is missing; a no-op otherwise.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkgconf
  qt6-base-dev libsdl2-dev libxcb1-dev libxcb-xkb-dev libxcb-damage0-dev libxkbcommon-dev libx11-dev
  qt6-base-private-dev libwayland-dev libfontconfig-dev qt6-wayland
  libdbus-1-dev  # the settings portal: the text size before Qt starts, the visual alerts after
  fonts-liberation
  qt6-translations-l10n  # Qt's own texts (menus of fields and scroll bars) in the desktop's language
  dpkg-dev file  # dpkg-shlibdeps and file, which CPack uses to build the .deb
)
test_packages=(
  xvfb openbox xdotool x11-utils imagemagick sox
  dbus-x11 at-spi2-core python3-pyatspi
  desktop-file-utils appstream lintian man-db
  shared-mime-info  # update-mime-database: the lesson files' type as a desktop reads it
  weston
  xdg-desktop-portal xdg-desktop-portal-gtk libglib2.0-bin dconf-gsettings-backend gsettings-desktop-schemas
  clang libclang-rt-dev
  clang-format  # the format check (scripts/format.sh --check)
  x11-xserver-utils
  procps  # pgrep: an Orca already running, and builds raised back to normal priority
  gdb  # a backtrace of a real program that shows no window, in the failure's report
  pipewire pipewire-bin wireplumber pipewire-pulse pulseaudio-utils libspa-0.2-modules dbus
  orca speech-dispatcher espeak-ng speech-dispatcher-espeak-ng
  qt6-qpa-plugins  # Qt's TUIO plugin (tuiotouch): the touch tests' finger on X11 and Wayland
)
if [[ "${1:-}" == "--tests" ]]; then
  packages+=("${test_packages[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  if [[ $(id -u) -ne 0 ]]; then
    echo "setup: installing packages needs root (run as root)." >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
