#!/usr/bin/env bash
# Builds and tests the program on Debian 13 (trixie) from any Debian host, as root:
# in a Debian 13 system made with debootstrap from the archive the host's own
# packages come from (its apt sources: a school's mirror or proxy works) and entered
# with chroot, it runs the set-up, the release build and every test of the release
# preset, then installs the Debian package built on the host, starts it from its menu
# entry, plays a cue and purges it again. Exits non-zero on any failure.
#
#   bash scripts/debian13.sh [PACKAGE]
#   bash scripts/debian13.sh --prepare
#
# PACKAGE is the .deb built on the host (default the release build's
# build/release/vardino_<version>_<arch>.deb, built when missing).
#
# --prepare makes the Debian 13 system (or brings it up to date), runs the set-up
# and the release build there, and stops before the tests: the build fills the
# compiler cache, so that a full run after it builds in a short time. CI runs it
# beside the host's own build and tests.
#
# VARDINO_DEBIAN_MIRROR names another archive to make the system from.
# VARDINO_WARNINGS_AS_ERRORS=1 (as CI sets it) makes every compiler warning an error.
#
# The Debian 13 system is kept between runs in $VARDINO_CI_CACHE/trixie (default
# /var/cache/vardino-ci): it is made again when it is broken, older than 30 days or
# scripts/setup.sh has changed since it was made, and brought up to date when its
# last update is more than a day old. A compiler cache inside it keeps a warm run's
# build short. /proc, /sys, /dev, /dev/pts, /dev/shm, /run and /tmp are mounted only
# while the script runs, and unmounted whatever happens.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD

suite=trixie
cache=${VARDINO_CI_CACHE:-/var/cache/vardino-ci}
max_age=$((30 * 24 * 3600))
update_age=$((24 * 3600))
inside=/root/vardino # the copy of the source, and its build, in the chroot

started=$SECONDS
say() { printf '== debian13 [%4ds]: %s\n' $((SECONDS - started)) "$*"; }
die() { echo "debian13: $*" >&2; exit 1; }

[[ $(id -u) -eq 0 ]] || die "needs root (debootstrap, mount and chroot)."

# The Debian archive in the host's apt sources: the one that serves the host's own
# release (its codename as suite, not -updates or -security), in either format of
# sources. Debian 13 is served from the same archive.
host_archive() {
  local codename
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  [[ -n "$codename" ]] || return 1
  apt-get indextargets --format '$(TARGET_OF) $(RELEASE) $(REPO_URI)' 2>/dev/null |
    awk -v s="$codename" '$1 == "deb" && $2 == s { print $3; exit }'
}
mirror=${VARDINO_DEBIAN_MIRROR:-$(host_archive || true)}
[[ -n "$mirror" ]] || die "no Debian archive for the host's release in its apt sources (/etc/apt/sources.list, /etc/apt/sources.list.d); set VARDINO_DEBIAN_MIRROR to one"

prepare_only=false
if [[ "${1:-}" == "--prepare" ]]; then
  prepare_only=true
else
  version=$(sed -n 's/^project(Vardino VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  package=${1:-build/release/vardino_${version}_$(dpkg --print-architecture).deb}
  if [[ -z "${1:-}" && ! -f "$package" ]]; then
    say "building the host's package"
    cmake --preset release >/dev/null
    cmake --build --preset release --target package
  fi
  [[ -f "$package" ]] || die "no package $package"
  package=$(realpath "$package")
fi

if ! command -v debootstrap >/dev/null; then
  say "installing debootstrap"
  for attempt in 1 2 3 4 5 6; do
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap >/dev/null && break
    ((attempt < 6)) || die "cannot install debootstrap"
    echo "debian13: apt is busy or failed; trying again in 20 s" >&2
    sleep 20
  done
fi

mkdir -p "$cache"
cache=$(realpath "$cache")
root=$cache/$suite # as the kernel names it, for the mount table and /proc/PID/root
stamp=$root/etc/vardino-ci.stamp # made=<epoch> setup=<sha256 of setup.sh>
updated=$root/var/lib/vardino-ci.updated
# One run at a time uses the cached system.
exec 9>"$cache/lock"
flock 9

# Mount points below $root, deepest first.
mounts_below() {
  awk -v r="$root/" 'index($5 "/", r) == 1 {print $5}' /proc/self/mountinfo | sort -r
}

# Processes started inside the chroot that outlived their test.
end_chroot_processes() {
  local pid link
  for pid in /proc/[0-9]*; do
    link=$(readlink "$pid/root" 2>/dev/null) || continue
    [[ "$link" == "$root" ]] && kill -KILL "${pid#/proc/}" 2>/dev/null
  done
  return 0
}

unmount_all() {
  local m
  end_chroot_processes
  for m in $(mounts_below); do
    umount "$m" 2>/dev/null || umount -l "$m" || true
  done
  [[ -z "$(mounts_below)" ]]
}
trap 'unmount_all || echo "debian13: could not unmount $(mounts_below | tr "\n" " ")" >&2' EXIT

mount_all() {
  mount -t proc proc "$root/proc"
  mount -t sysfs sysfs "$root/sys"
  mount --bind /dev "$root/dev"
  mount --make-private "$root/dev"
  mount --bind /dev/pts "$root/dev/pts"
  mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm"
  mount -t tmpfs -o mode=755,nosuid,nodev run "$root/run"
  mount -t tmpfs -o mode=1777,nosuid,nodev tmp "$root/tmp"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
}

in_root() {
  chroot "$root" /usr/bin/env -i \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root LANG=C.UTF-8 TERM=dumb DEBIAN_FRONTEND=noninteractive \
    "$@"
}

setup_hash=$(sha256sum scripts/setup.sh | cut -d' ' -f1)

# Why the cached system cannot be used (empty when it can).
unusable() {
  [[ -f "$stamp" ]] || { echo "not made yet"; return; }
  local made setup
  made=$(sed -n 's/^made=//p' "$stamp")
  setup=$(sed -n 's/^setup=//p' "$stamp")
  [[ "$made" =~ ^[0-9]+$ ]] || { echo "its stamp is damaged"; return; }
  (($(date +%s) - made < max_age)) || { echo "older than 30 days"; return; }
  [[ "$setup" == "$setup_hash" ]] || { echo "scripts/setup.sh changed"; return; }
  in_root /bin/true 2>/dev/null || { echo "it does not run"; return; }
  [[ -z "$(in_root dpkg --audit 2>&1)" ]] || { echo "dpkg --audit reports broken packages"; return; }
  in_root apt-get check -qq >/dev/null 2>&1 || { echo "apt-get check fails"; return; }
}

make_root() {
  unmount_all || die "cannot unmount $(mounts_below | tr '\n' ' '); not removing $root"
  rm -rf --one-file-system "$root" "$root.new"
  say "debootstrap $suite from $mirror"
  timeout 1800 debootstrap --variant=minbase "$suite" "$root.new" "$mirror" >"$cache/debootstrap.log" 2>&1 \
    || { tail -n 20 "$cache/debootstrap.log" >&2; die "debootstrap failed (log: $cache/debootstrap.log)"; }
  # No service starts inside the chroot; tests start what they need themselves.
  printf '#!/bin/sh\nexit 101\n' >"$root.new/usr/sbin/policy-rc.d"
  chmod 755 "$root.new/usr/sbin/policy-rc.d"
  tr -d '-' </proc/sys/kernel/random/uuid >"$root.new/etc/machine-id"
  # A throw-away system: dpkg need not sync every file, and the manual pages'
  # index (the slowest trigger) is never read here.
  echo force-unsafe-io >"$root.new/etc/dpkg/dpkg.cfg.d/vardino-ci"
  echo 'man-db man-db/auto-update boolean false' | chroot "$root.new" debconf-set-selections
  echo "vardino-ci-$suite" >"$root.new/etc/hostname"
  mv "$root.new" "$root"
}

reason=$(unusable || true)
if [[ -n "$reason" ]]; then
  say "making the Debian 13 system in $root ($reason)"
  make_root
  mount_all
  say "first update and the compiler cache"
  in_root apt-get update -qq
  in_root apt-get install -y -qq --no-install-recommends ccache >/dev/null
  date +%s >"$updated"
  printf 'made=%s\nsetup=%s\n' "$(date +%s)" "$setup_hash" >"$stamp"
else
  say "reusing the Debian 13 system in $root"
  unmount_all || die "cannot unmount what a previous run left: $(mounts_below | tr '\n' ' ')"
  mount_all
  last=$(cat "$updated" 2>/dev/null || echo 0)
  if (($(date +%s) - last > update_age)); then
    say "apt-get update and upgrade"
    in_root apt-get update -qq
    in_root apt-get upgrade -y -qq >/dev/null
    date +%s >"$updated"
  fi
fi

say "copying the source to $inside"
rm -rf --one-file-system "$root$inside" "$root/root/host-package"
mkdir -p "$root$inside" "$root/root/host-package"
tar -C "$source_dir" --exclude=./build --exclude=./.git -cf - . | tar -C "$root$inside" -xf -
$prepare_only || cp "$package" "$root/root/host-package/"

# Each step inside runs as root in a clean environment: nothing of the host's
# session (display, buses, runtime directory) reaches the tests.
step() { # what, command...
  local what=$1
  shift
  say "$what"
  in_root bash -o pipefail -c "cd $inside && $*"
}
build_env="CCACHE_DIR=/var/cache/ccache CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache"
warnings_as_errors=OFF
[[ "${VARDINO_WARNINGS_AS_ERRORS:-0}" == 1 ]] && warnings_as_errors=ON
status=0
if step "set-up" bash scripts/setup.sh --tests; then
  in_root dpkg-query -W -f='  ${Package} ${Version}\n' qt6-base-dev libsdl2-dev g++ cmake pipewire weston at-spi2-core
  if step "release build" "env $build_env cmake --preset release -DCMAKE_COMPILE_WARNING_AS_ERROR=$warnings_as_errors >/dev/null &&
       env $build_env cmake --build --preset release --parallel \$(nproc)"; then
    if $prepare_only; then
      say "prepared (exit $status)"
      exit $status
    fi
    step "release tests" ctest --preset release || status=1
    step "the host's package $(basename "$package")" \
      bash tests/install/check_deb.sh "/root/host-package/$(basename "$package")" build/release || status=1
  else
    status=1
  fi
else
  status=1
fi

say "done (exit $status)"
exit $status
