#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# As root it runs apt-get; otherwise it prints the exact line to run.
set -eu
packages=(build-essential make cmake ninja-build pkg-config
  libtermkey-dev libunibilium-dev libncurses-dev libpng-dev libcairo2-dev libgtest-dev libbenchmark-dev libeigen3-dev
  libsuitesparse-dev
  hershey-fonts-data gettext
  python3 python3-pytest python3-pytest-xdist python3-pexpect python3-pyte man-db libxml2-utils
  xvfb xterm xdotool imagemagick librsvg2-bin poppler-utils mlterm tmux
  ngspice
  clang libclang-rt-14-dev util-linux)
if [ "${1:-}" = "--all" ]; then
  # tools for measuring and for the pictures of docs/; not needed by the tests
  packages+=(hyperfine valgrind)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" = 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "Missing Debian packages. Run as root:" >&2
  echo "  apt-get install -y ${missing[*]}" >&2
  exit 1
fi
