#!/usr/bin/env bash
# The program's command line: --help and --version answer and exit 0, anything else is refused
# with exit code 2, and none of them starts the editor (no display is given, so a start would
# fail with another code).
# Usage: OptionsTest.sh <brisko> <version>
set -uo pipefail
program=$1 version=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
run() { env -u DISPLAY -u WAYLAND_DISPLAY "$program" "$@" >"$out" 2>"$err"; }
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT

run --help; code=$?
[ $code -eq 0 ] || fail "--help exits $code"
grep -q '^Usage: brisko' "$out" || fail "--help prints no usage: $(cat "$out")"
grep -q -- '--version' "$out" || fail "--help does not name --version"
grep -q 'man brisko' "$out" || fail "--help does not point to the manual page"

run --version; code=$?
[ $code -eq 0 ] || fail "--version exits $code"
[ "$(cat "$out")" = "brisko $version" ] || fail "--version prints '$(cat "$out")'"

for args in "--frobnicate" "-x" "preset.brisko" "--help extra" "--version --help"; do
  # shellcheck disable=SC2086
  run $args; code=$?
  [ $code -eq 2 ] || fail "'$args' exits $code"
  grep -q "^brisko: " "$err" || fail "'$args' says nothing on stderr"
  [ -s "$out" ] && fail "'$args' prints on stdout: $(cat "$out")"
done
run --frobnicate
grep -q "unknown option '--frobnicate'" "$err" || fail "an unknown option is not named: $(cat "$err")"

[ $failures -eq 0 ] || exit 1
echo "options checked"
