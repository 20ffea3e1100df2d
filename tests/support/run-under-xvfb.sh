#!/usr/bin/env bash
# Runs a program on a private X server: Xvfb on a display number of its own
# choosing, with a window manager when one is installed; both end with it.
#   run-under-xvfb.sh PROGRAM [ARGS...]
set -euo pipefail
command -v Xvfb >/dev/null || { echo "run-under-xvfb: Xvfb is not installed (Debian package xvfb)" >&2; exit 1; }
Dir=$(mktemp -d)
cleanup() {
  [ -n "${Wm:-}" ] && kill "$Wm" 2>/dev/null || true
  [ -n "${Server:-}" ] && kill "$Server" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$Dir"
}
trap cleanup EXIT
# -displayfd: the server picks a free display number and writes it once ready.
exec 3>"$Dir/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$Dir/xvfb.log" 2>&1 &
Server=$!
exec 3>&-
for _ in $(seq 1 600); do
  [ -s "$Dir/display" ] && break
  kill -0 "$Server" 2>/dev/null || { cat "$Dir/xvfb.log" >&2; exit 1; }
  sleep 0.1
done
export DISPLAY=":$(head -n1 "$Dir/display")"
unset WAYLAND_DISPLAY
if command -v openbox >/dev/null; then
  openbox --sm-disable >"$Dir/wm.log" 2>&1 &
  Wm=$!
  # Managed once the manager announces itself on the root window (on a
  # loaded machine that may take a while: up to a minute).
  for _ in $(seq 1 600); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
fi
"$@"
