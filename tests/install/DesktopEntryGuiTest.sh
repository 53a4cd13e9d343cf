#!/usr/bin/env bash
# The installed desktop entry names the installed program's window: a dock or task list matches
# a window to its entry (and so to its name and icon) by the entry's StartupWMClass and the
# window's WM_CLASS, which are compared here on a running window.
# Usage: DesktopEntryGuiTest.sh <build folder>  (needs DISPLAY, xdotool and xprop)
set -uo pipefail
build=$1
[ -n "${DISPLAY:-}" ] || { echo "no X display: skipped"; exit 0; }
work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

cmake --install "$build" --prefix "$work/usr" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; echo "FAIL: cmake --install"; exit 1; }
entries=("$work"/usr/share/applications/*.desktop)
[ -f "${entries[0]}" ] || { echo "FAIL: no desktop entry"; exit 1; }
wanted=$(sed -n 's/^StartupWMClass=//p' "${entries[0]}")
[ -n "$wanted" ] || { echo "FAIL: ${entries[0]} has no StartupWMClass"; exit 1; }

# A settings and runtime folder of its own, so that no other copy is found running.
mkdir -m 700 "$work/home" "$work/runtime"
env -u BRISKO_VIRTUAL_PEDALS HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
  XDG_DATA_HOME="$work/home/.local/share" XDG_RUNTIME_DIR="$work/runtime" \
  "$work/usr/bin/brisko" >"$work/program.log" 2>&1 &
pid=$!
window=
for _ in $(seq 200); do
  window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
[ -n "$window" ] || { cat "$work/program.log"; echo "FAIL: the installed program shows no window"; exit 1; }

# WM_CLASS(STRING) = "instance", "class"
class=$(xprop -id "$window" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p')
if [ "$class" != "$wanted" ]; then
  echo "FAIL: the window's class is '$class' ($(xprop -id "$window" WM_CLASS)), the entry's StartupWMClass '$wanted'"
  exit 1
fi
echo "the window's class is the entry's: $class"
