#!/usr/bin/env bash
# Builds doors the way a door author does, out of the kit's source tree: installs
# the kit from the build tree into a prefix of its own, then builds against that
# prefix the example doors (CMake's find_package), the one-liner again with
# pkg-config alone, the installed skeleton, and the smallest door of the author's
# guide, taken from the guide's own text.
#
#   tests/kit/build_against_install.sh <build dir> <source dir> <out dir>
#
# Afterwards <out dir> holds prefix/ (the installed kit), examples/ (its build),
# oneliner-pkgconfig, skeleton/ and smallest-door.
set -euo pipefail
build=$1 source=$2 out=$3
step() { echo "== $*"; }

rm -rf "$out"
mkdir -p "$out"
prefix="$out/prefix"
step "install the kit into $prefix"
cmake --install "$build" --prefix "$prefix" >"$out/install.log"

step "the example doors through find_package(VellomarDoor)"
cmake -S "$source/examples" -B "$out/examples" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >"$out/examples.log"
cmake --build "$out/examples" >>"$out/examples.log"

export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
flags=$(pkg-config --cflags --libs vellomar-door)
step "the one-liner through pkg-config: $flags"
# shellcheck disable=SC2086
c++ -O1 "$source/examples/oneliner/oneliner.cc" -o "$out/oneliner-pkgconfig" $flags

step "the public header alone, strict, in C++17 and C++20"
for std in c++17 c++20; do
  echo '#include <vellomar/door.h>' | c++ -std=$std -Wall -Wextra -Wshadow -Wconversion -pedantic -Werror \
    -fsyntax-only -I"$prefix/include" -x c++ -
done

step "the installed skeleton"
cmake -S "$prefix/share/vellomar/skeleton" -B "$out/skeleton" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >"$out/skeleton.log"
cmake --build "$out/skeleton" >>"$out/skeleton.log"

step "the smallest door of the guide"
guide="$source/doc/door-kit-guide.md"
awk '/<!-- smallest door -->/ {found=1; next}
     found && /^```cpp/ {inside=1; next}
     inside && /^```/ {exit}
     inside {print}' "$guide" >"$out/smallest-door.cc"
if [ ! -s "$out/smallest-door.cc" ]; then
  echo "no smallest door after <!-- smallest door --> in $guide" >&2
  exit 1
fi
# shellcheck disable=SC2086
c++ -O1 "$out/smallest-door.cc" -o "$out/smallest-door" $flags
step "a test BBS from the install"
"$prefix/share/vellomar/demo/make-demo.sh" "$prefix/bin/bbsfile" "$out/test-bbs" >"$out/test-bbs.log"
for f in KOLTAN/CONFIG.1 KOLTAN/DATA/USERS.DAT KOLTAN/DATA/KOLDOOR.1 VELLOMAR.INI; do
  [ -f "$out/test-bbs/$f" ] || { echo "the test BBS lacks $f" >&2; exit 1; }
done

step "the kit as a part of another project (add_subdirectory of the source tree)"
mkdir -p "$out/subdir-project"
cat >"$out/subdir-project/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.20)
project(host_of_a_door CXX)
add_subdirectory("$source" vellomar)
add_executable(mydoor "$source/examples/skeleton/mydoor.cc")
target_link_libraries(mydoor PRIVATE Vellomar::door)
CMAKE
cmake -S "$out/subdir-project" -B "$out/subdir-build" -G Ninja >"$out/subdir.log"
# The door's own source compiles with what the kit's target carries (the whole
# kit's build is the same as the one already made).
cmake --build "$out/subdir-build" --target CMakeFiles/mydoor.dir"$source"/examples/skeleton/mydoor.cc.o \
  >>"$out/subdir.log" 2>&1 || cmake --build "$out/subdir-build" --target mydoor >>"$out/subdir.log"
echo "== all built"
