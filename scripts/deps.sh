#!/usr/bin/env bash
# Installs the Debian packages a build needs, skipping those already there.
# Usage: deps.sh run|build|test
#   run: what building and running the program needs; build: and what the Linux build of the
#   tests and the format check need; test: everything the test command uses.
set -euo pipefail

mode=${1:-test}
packages=(cmake ninja-build g++ pkg-config libicu-dev qt6-base-dev locales librsvg2-bin icoutils)
if [ "$mode" = build ] || [ "$mode" = test ]; then
  packages+=(libgtest-dev googletest clang-format lld)
fi
if [ "$mode" = test ]; then
  packages+=(iproute2
             g++-mingw-w64-x86-64-posix wine fonts-wine nsis wixl unzip tshark tcpdump
             clang libclang-rt-14-dev
             desktop-file-utils appstream lintian dpkg-dev man-db xvfb xauth x11-utils xdotool python3 file
             python3-pyatspi at-spi2-core dbus orca)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing the Debian packages the $mode command needs: ${missing[*]}"
  # Lists brought up to date within the hour (by the test command's first call) serve again;
  # an install that fails on them is tried once more on new ones.
  updated=0
  if [ -z "$(find /var/cache/apt/pkgcache.bin -mmin -60 2>/dev/null)" ]; then
    echo "Updating the package lists..."
    $sudo apt-get update -qq
    updated=1
  fi
  install() {
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" \
      >/tmp/pelko-apt.$$.log 2>&1
  }
  echo "Installing (this can take a few minutes)..."
  if ! install && { [ $updated -eq 1 ] || ! $sudo apt-get update -qq || ! install; }; then
    tail -n 30 /tmp/pelko-apt.$$.log
    echo "Installing the packages failed (the log is in /tmp/pelko-apt.$$.log)." >&2
    exit 1
  fi
  rm -f /tmp/pelko-apt.$$.log
  echo "Installed."
fi

# A locale with a decimal comma, to show that numbers never follow the user's locale, and one
# whose character set is not UTF-8, for the command-line tools.
if [ "$mode" = test ] && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8 2>/dev/null || true
fi
if [ "$mode" = test ] && ! locale -a 2>/dev/null | grep -qi '^de_DE\.iso-\?8859-\?1$'; then
  $sudo localedef -i de_DE -f ISO-8859-1 de_DE.ISO-8859-1 2>/dev/null || true
fi
