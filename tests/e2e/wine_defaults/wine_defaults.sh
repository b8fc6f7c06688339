#!/usr/bin/env bash
# Chromavue.exe in a new prefix with Wine's defaults, as a user starts it: the lens shows the
# screen through the transform, the modes that change how it reads and draws the screen (X, M,
# V, Z, F, H) leave it running and answering keys, and WM_CLOSE ends it with exit code 0.
# (program_wine_defaults_tests starts it many times in the same prefix.)
#
#   wine_defaults.sh --wine-dir DIR --exe Chromavue.exe --wmclose wmclose.exe
set -euo pipefail

# shellcheck disable=SC1091
# shellcheck source-path=SCRIPTDIR source=../e2e-lib.sh
. "$(dirname "$0")/../e2e-lib.sh"
e2e_init "$@"

log="$wine_dir/e2e_wine_defaults.log"
pid= picture=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null || true; fi
  if [ -n "$picture" ]; then kill "$picture" 2>/dev/null || true; fi
}
trap cleanup EXIT
: >"$log"

alive() { kill -0 "$pid" 2>/dev/null; }
pixel() { import -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null | grep -o '#[0-9A-F]\{6\}' | head -1; }

# A red patch in the middle of the screen, where a first start puts the lens.
screen_w=$(xdpyinfo | awk '/dimensions:/ {split($2, a, "x"); print a[1]}')
screen_h=$(xdpyinfo | awk '/dimensions:/ {split($2, a, "x"); print a[2]}')
cx=$((screen_w / 2)) cy=$((screen_h / 2))
convert -size 240x160 xc:'#FF0000' "$wine_dir/red.png"
display -title chromavue-red -geometry "+$((cx - 120))+$((cy - 80))" "$wine_dir/red.png" &
picture=$!
wait_for 20 has_window '^chromavue-red$' || fail "the red patch did not show"
wait_for 10 test "$(pixel "$cx" "$cy")" = '#FF0000' || fail "the red patch is not at the centre"

start_chromavue '^ Simulation - Protanope 100% severity$'
wait_for 20 has_window '^Help$' || fail "the colour-space window did not show"
# A protanope sees pure red as a dark olive: neither the red beneath nor black.
seen=
lens_filters() {
  seen=$(pixel "$cx" "$cy")
  [ -n "$seen" ] && [ "$seen" != '#FF0000' ] && [ "$seen" != '#000000' ]
}
wait_for 10 lens_filters || fail "the lens does not show the red beneath through the transform (saw $seen)"
echo "ok: the lens shows the red patch as $seen"

# Each mode on and off again; the program must still answer after each. The modes that note
# themselves in the title are waited for; a key lost at the X server is sent once more.
note_of() {
  case "$1" in m) echo ' - Follow Mouse' ;; v) echo ' - Before/After' ;; z) echo ' - Highlight' ;; esac
}
noted() { xdotool getwindowname "$main" 2>/dev/null | grep -qF -- "$1"; }
not_noted() { ! noted "$1"; }
toggle() {
  local key=$1 state=$2 note
  note=$(note_of "$key")
  send_keys "$key"
  if [ -z "$note" ]; then sleep 1; return 0; fi
  wait_for 4 "$state" "$note" && return 0
  send_keys "$key"
  wait_for 4 "$state" "$note" || fail "the key $key did not turn its mode $([ "$state" = noted ] && echo on || echo off)"
}
for key in x m v z f h; do
  toggle "$key" noted
  alive || fail "Chromavue ended after the key $key"
  toggle "$key" not_noted
  alive || fail "Chromavue ended after the key $key pressed again"
  send_keys d
  expect_title ' Simulation - Deuteranope 100% severity' 4
  send_keys p
  expect_title ' Simulation - Protanope 100% severity' 4
  echo "ok: $key on and off, still answering"
done
close_program ' Simulation'
echo "ok: closed with exit code 0"
