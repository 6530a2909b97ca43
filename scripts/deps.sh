#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those missing; the
# packages named as arguments join them (fuzz/build.sh: clang).
# libtiff, libjpeg and libcrypt are loaded by the programs at run time, not
# linked: their -dev packages bring the headers and, as dependencies, the
# run-time libraries (libtiff6, libjpeg62-turbo, libcrypt1). make serves a
# build configured without -G Ninja (cmake's default generator). ccache is
# the compiler cache the builds go through (CMakeLists.txt).
set -euo pipefail
PKGS=(cmake ninja-build make g++ pkg-config ccache libgtest-dev libgmock-dev libbenchmark-dev
      libsqlite3-dev libcrypt-dev libtiff-dev libjpeg-dev
      hershey-fonts-data fonts-ipafont-gothic libfreetype-dev "$@")
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""; [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y "${missing[@]}"
fi
