#!/usr/bin/env bash
# Installs the Debian 12 packages the project builds and tests with.
#
# 32-bit Wine (wine32, with the i386 architecture added) is installed only when this
# machine runs 32-bit programs (scripts/runs-i386.sh); then the tests also run the shipping
# 32-bit program. Where the kernel refuses them, wine32 would break `wine` for 64-bit
# programs as well, so it is left out and the wine32 tests are skipped.
set -eu
cd "$(dirname "$0")"
packages=(
  build-essential cmake g++ pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  g++-mingw-w64-i686 g++-mingw-w64-x86-64
  wine wine64 xvfb xdotool x11-utils imagemagick
  libsdl2-dev libfreetype-dev fonts-liberation libpng-dev libssl-dev openssl locales osslsigncode
  clang libclang-rt-14-dev
)
with_i386=no
if bash runs-i386.sh; then
  with_i386=yes
  packages+=(wine32:i386)
  echo "install-deps: this machine runs 32-bit programs: wine32 is installed and the wine32 tests run"
else
  echo "install-deps: this machine does not run 32-bit programs: no wine32, the wine32 tests will be skipped"
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: everything is installed"
  exit 0
fi
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
if [ "$with_i386" = yes ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "install-deps: adding the i386 architecture"
  $sudo dpkg --add-architecture i386
fi
echo "install-deps: installing ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
