#!/usr/bin/env bash
# A packager's build of the program alone: configured without the tests and the benchmarks, on
# a machine without GoogleTest, Google Benchmark or nettle (hidden here from cmake and from
# pkg-config), and with the packager's own flags, which win over the build's hardening. Only
# configured, and one file compiled with those flags: the program itself is built elsewhere.
# Usage: ProgramOnlyTest.sh <source folder> <cmake> <c compiler> <c++ compiler> [<launcher>]
set -uo pipefail
source=$1 cmake=$2 cc=$3 cxx=$4 launcher=${5:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# pkg-config as on a machine without the test libraries.
real_pkg_config=$(command -v pkg-config) || { echo "FAIL: no pkg-config"; exit 1; }
cat >"$work/pkg-config" <<SCRIPT
#!/bin/sh
for argument in "\$@"; do
  case "\$argument" in nettle*|hogweed*|gtest*|gmock*|benchmark*) exit 1 ;; esac
done
exec "$real_pkg_config" "\$@"
SCRIPT
chmod +x "$work/pkg-config"

launchers=()
[ -n "$launcher" ] && launchers=("-DCMAKE_C_COMPILER_LAUNCHER=$launcher" "-DCMAKE_CXX_COMPILER_LAUNCHER=$launcher")
build=$work/build
if ! env CFLAGS="-O2 -fno-stack-protector" CXXFLAGS="-O2 -fno-stack-protector" LDFLAGS="-Wl,-z,lazy" \
    "$cmake" -S "$source" -B "$build" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" "${launchers[@]}" \
    -DBUILD_TESTING=OFF -DPKG_CONFIG_EXECUTABLE="$work/pkg-config" \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
    >"$work/configure.log" 2>&1; then
  cat "$work/configure.log"
  echo "FAIL: the program alone does not configure without the test libraries"
  exit 1
fi
grep -q '^build shell/brisko:' "$build/build.ninja" || fail "the build has no program"
[ -e "$build/tests" ] && fail "the build has tests"
[ -e "$build/bench" ] && fail "the build has benchmarks"

# The packager's flags decide: no stack protector of the build's own, lazy binding, and the
# packager's flags after the build's defaults, where the compiler takes the last word.
object=platform/CMakeFiles/brisko_platform.dir/Utf8.cpp.o
compile=$(grep -F -- "-o $object " "$build/compile_commands.json")
[ -n "$compile" ] || fail "no compile command for $object"
grep -q -- '-fstack-protector-strong' <<<"$compile" && fail "the build's stack protector overrides the packager's: $compile"
grep -q -- '-fno-stack-protector' <<<"$compile" || fail "the packager's flags are not used: $compile"
grep -q -- '-D_FORTIFY_SOURCE=2' <<<"$compile" || fail "an optimised build is not fortified: $compile"
link=$(sed -n '/^build shell\/brisko:/,/^$/p' "$build/build.ninja" | grep 'LINK_FLAGS')
grep -q -- '-z,lazy' <<<"$link" || fail "the packager's link flags are not used: $link"
grep -q -- '-z,now' <<<"$link" && fail "the build's BIND_NOW overrides the packager's lazy binding: $link"
grep -q -- '-z,relro' <<<"$link" || fail "the program is linked without RELRO: $link"
"$cmake" --build "$build" --target "$object" >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; fail "$object does not compile with the packager's flags"; }

[ $failures -eq 0 ] || exit 1
echo "the program alone configures without the test libraries"
