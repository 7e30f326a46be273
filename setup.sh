#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build and test the door, then
# configures and builds it in ./build. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")"

packages=(g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libncurses-dev libtelnet-dev nlohmann-json3-dev tmux libvterm-dev
          clang libclang-rt-dev)  # the fuzz targets (fuzz/run.sh): clang and libFuzzer's runtime
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build build
