#!/usr/bin/env bash
# Stages an install of the build and checks what a packager ships: the desktop entry and the
# AppStream metainfo pass the desktop's validators, the entry's icon is there at every size,
# the licences and the manual page are there, the program is stripped and hardened, and the
# udev rule grants nothing to the placeholder ids.
# Usage: InstallTest.sh <build folder> <desktop-file-validate> <appstreamcli>
set -uo pipefail
build=$1 desktop_validate=$2 appstream=$3
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$stage/usr" --strip >"$stage/install.log" 2>&1 ||
  { cat "$stage/install.log"; echo "FAIL: cmake --install"; exit 1; }
share=$stage/usr/share

entries=("$share"/applications/*.desktop)
[ ${#entries[@]} -eq 1 ] && [ -f "${entries[0]}" ] || { fail "not one desktop entry: ${entries[*]}"; exit 1; }
entry=${entries[0]}
id=$(basename "$entry" .desktop)
"$desktop_validate" "$entry" || fail "desktop-file-validate $entry"

metainfo=$share/metainfo/$id.metainfo.xml
if [ -f "$metainfo" ]; then
  "$appstream" validate --no-net "$metainfo" || fail "appstreamcli validate $metainfo"
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch $id.desktop"
  grep -q '<caption>' "$metainfo" || fail "the metainfo's screenshot has no caption"
else
  fail "no metainfo $metainfo"
fi

icon=$(sed -n 's/^Icon=//p' "$entry")
[ "$icon" = "${icon##*/}" ] || fail "the entry's icon is a path: $icon"
for side in 48 64 128 256; do
  png=$share/icons/hicolor/${side}x${side}/apps/$icon.png
  if [ -f "$png" ]; then
    size=$(identify -format '%wx%h' "$png" 2>/dev/null)
    [ "$size" = "${side}x${side}" ] || fail "$png is $size"
  else
    fail "no icon $png"
  fi
done
[ -f "$share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon"

doc=$share/doc/brisko
grep -q "MIT License" "$doc/LICENSE" 2>/dev/null || fail "no MIT licence in $doc/LICENSE"
grep -q "The Brisko editor authors" "$doc/LICENSE" 2>/dev/null || fail "LICENSE names no authors"
grep -q "Bitstream Vera" "$doc/DejaVu-fonts.txt" 2>/dev/null || fail "no DejaVu licence"
grep -q "SIL OPEN FONT LICENSE Version 1.1" "$doc/Play-OFL.txt" 2>/dev/null || fail "no Play licence"

# The manual page formats without a warning, names every option of --help and has the build's
# version.
page=$share/man/man1/brisko.1
if [ -f "$page" ]; then
  text=$(MANWIDTH=100 man --warnings -l "$page" 2>"$stage/man.log") || fail "man -l $page: $(cat "$stage/man.log")"
  [ -s "$stage/man.log" ] && fail "man -l $page warns: $(cat "$stage/man.log")"
  grep -q '^NAME' <<<"$text" || fail "the manual page has no NAME: $text"
  grep -q 'brisko - editor of the Brisko USB foot pedal' <<<"$text" || fail "the manual page names no program"
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
  grep -q "brisko $version" <<<"$text" || fail "the manual page is not of version $version"
else
  fail "no manual page $page"
fi

program=$stage/usr/bin/brisko
[ -x "$program" ] || fail "no $program"
if readelf -S "$program" 2>/dev/null | grep -q '\.debug_info'; then fail "$program is not stripped"; fi
if [ -f "$page" ] && [ -x "$program" ]; then
  for option in $(env -u DISPLAY "$program" --help | grep -oE '(^| )--?[a-z]+' | sort -u); do
    grep -qe "$option" <<<"$text" || fail "the manual page does not tell of $option"
  done
fi

# Hardened as a distribution's packages are, whatever flags the build was given: a relocation
# table made read-only (RELRO) after binding every symbol at start (BIND_NOW), a
# position-independent program, the stack protector, and the checked string and memory
# functions of _FORTIFY_SOURCE (in an optimised build: not in the sanitizers' Debug builds).
if [ -x "$program" ]; then
  readelf -lW "$program" | grep -q 'GNU_RELRO' || fail "$program has no RELRO segment"
  readelf -dW "$program" | grep -qE '\(BIND_NOW\)|\(FLAGS\).*BIND_NOW|\(FLAGS_1\).* NOW' ||
    fail "$program does not bind its symbols at start"
  readelf -hW "$program" | grep -qE 'Type:[[:space:]]+DYN' || fail "$program is not position-independent"
  readelf -dW "$program" | grep -qE '\(FLAGS_1\).* PIE' || fail "$program is not marked PIE"
  symbols=$(readelf --dyn-syms -W "$program")
  grep -q ' __stack_chk_fail' <<<"$symbols" || fail "$program has no stack protector"
  build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
  if [ "$build_type" != Debug ]; then
    grep -qE ' __[a-z0-9_]+_chk(@| )' <<<"$symbols" || fail "$program calls no checked function (_FORTIFY_SOURCE)"
  fi
fi

# The default build's ids are placeholders: its rule may be there, but grants nothing.
vid=$(sed -n 's/^BRISKO_PEDAL_VID:[A-Z]*=//p' "$build/CMakeCache.txt")
pid=$(sed -n 's/^BRISKO_PEDAL_PID:[A-Z]*=//p' "$build/CMakeCache.txt")
upid=$(sed -n 's/^BRISKO_PEDAL_UPDATE_PID:[A-Z]*=//p' "$build/CMakeCache.txt")
if [ "$((vid)):$((pid)):$((upid))" = "$((0x1209)):1:2" ]; then
  for rule in "$stage"/usr/lib/udev/rules.d/*.rules; do
    [ -f "$rule" ] || continue
    if grep -v '^[[:space:]]*#' "$rule" | grep -q '[^[:space:]]'; then
      fail "$rule grants access to the placeholder ids"
    fi
  done
fi

[ $failures -eq 0 ] || exit 1
echo "installed and checked: $id"
