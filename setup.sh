#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks, configures the build in ./build and
# builds. Safe to run again.
#
#   ./setup.sh                     everything: the programs, the tests (and what
#                                  the tests and benchmarks need installed)
#   ./setup.sh TARGET...           only those targets (e.g. vellomar bbsfile) and
#                                  only the packages the programs need
#
# Extra CMake settings go in CMAKE_ARGS (e.g. CMAKE_ARGS=-DCMAKE_BUILD_TYPE=Debug);
# CMAKE_BUILD_PARALLEL_LEVEL limits the parallel compile jobs.
#
# Each step is told on a line of its own ("setup: ..."), and apt-get, CMake and
# Ninja show their own progress under it, so a first run on a fresh machine,
# which takes minutes, is never silent.
set -euo pipefail
cd "$(dirname "$0")"
step() { echo "setup: $*"; }

# What the programs need to build (and help2man, which makes their manual pages at
# the install; SQLite for the top list on other BBSes' user bases), and what the
# tests add (clang and libFuzzer's runtime for the fuzz targets, fuzz/run.sh; man-db
# and logrotate for the recipes of the documents).
program_packages=(g++ cmake ninja-build pkg-config libncurses-dev libtelnet-dev zlib1g-dev nlohmann-json3-dev
                  help2man libsqlite3-dev)
# The web seat (vellomar-web) adds its own; set up with everything, or when named.
web_packages=(libboost-dev libsodium-dev console-setup-linux)
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev tmux libvterm-dev clang libclang-rt-dev
               chromium chromium-driver libpng-dev man-db logrotate)

installed() { dpkg -s "$1" >/dev/null 2>&1; }

packages=("${program_packages[@]}")
[ $# -eq 0 ] && packages+=("${web_packages[@]}" "${test_packages[@]}")
for target in "$@"; do
  [ "$target" = vellomar-web ] && packages+=("${web_packages[@]}")
done
missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  step "installing ${#missing[@]} Debian package(s): ${missing[*]}"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
else
  step "the Debian packages are all there (${#packages[@]})"
fi

# The tests are configured when what they need is there (always after a full
# set-up), so a build for the demo alone needs none of it.
tests=ON
for p in libgtest-dev libgmock-dev libvterm-dev; do
  installed "$p" || tests=OFF
done

step "configuring build/ (the tests: $tests)"
# shellcheck disable=SC2086
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLOMAR_TESTS=$tests \
      ${CMAKE_ARGS:-}
if [ $# -eq 0 ]; then
  step "building everything in build/"
  cmake --build build
else
  step "building $* in build/"
  cmake --build build --target "$@"
fi
step "built"
