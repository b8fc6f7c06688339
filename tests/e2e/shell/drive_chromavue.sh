#!/usr/bin/env bash
# Starts Chromavue.exe under Wine in the test session, drives it with keys and the mouse
# wheel as a person would, checks the window titles, closes it with WM_CLOSE and checks
# the exit code and the stored settings. Every wait is bounded.
#
#   drive_chromavue.sh --wine-dir DIR --exe Chromavue.exe --wmclose wmclose.exe
set -euo pipefail

# shellcheck disable=SC1091
# shellcheck source-path=SCRIPTDIR source=../e2e-lib.sh
. "$(dirname "$0")/../e2e-lib.sh"
e2e_init "$@"

log="$wine_dir/e2e_shell.log"
pid=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

# The first run: without stored settings the lens starts in protan simulation at full severity.
: >"$log"
start_chromavue '^ Simulation - Protanope 100% severity$'
echo "ok: main window $main"
wait_for 10 has_window '^Help$' || fail "the colour-space window does not show the help view"
echo "ok: colour-space window shows the help view"

send_keys d
expect_title ' Simulation - Deuteranope 100% severity'

# One wheel notch down over the lens, then the minus key.
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
xdotool click 5
expect_title ' Simulation - Deuteranomalous 95% severity'
send_keys minus
expect_title ' Simulation - Deuteranomalous 90% severity'
send_keys Prior
expect_title ' Simulation - Deuteranomalous 95% severity'

# A right-click on the lens opens the popup menu (an unnamed window of the program); Esc
# closes it without a choice.
xdotool click 3
wait_for 10 menu_open || fail "no popup menu after a right-click"
send_keys_focused Escape
wait_for 10 menu_closed || fail "the popup menu did not close"
echo "ok: right-click menu opens and closes"
expect_title ' Simulation - Deuteranomalous 95% severity'

# From the keyboard: Shift+F10 and the Menu key open the same menu.
for keys in shift+F10 Menu; do
  send_keys "$keys"
  wait_for 10 menu_open || fail "no popup menu after $keys"
  send_keys_focused Escape
  wait_for 10 menu_closed || fail "the popup menu did not close after $keys"
  echo "ok: $keys opens the menu"
done
expect_title ' Simulation - Deuteranomalous 95% severity'

# X (exact colours) shows in the title, as the viewing modes do.
send_keys x
expect_title ' Simulation - Deuteranomalous 95% severity - Exact Colours'
send_keys x
expect_title ' Simulation - Deuteranomalous 95% severity'

# A second start brings the first lens forward and ends: one lens in the session.
(exec wine "$exe") </dev/null >>"$log" 2>&1 &
second=$!
wait_for 20 bash -c "! kill -0 $second" || fail "the second start did not end"
rc=0
wait "$second" || rc=$?
[ "$rc" -eq 0 ] || fail "the second start ended with exit code $rc"
lenses=$(xdotool search --onlyvisible --name '^ Simulation - Deuteranomalous' | wc -l)
[ "$lenses" -eq 1 ] || fail "$lenses lenses after a second start"
echo "ok: a second start leaves one lens"

send_keys a
expect_title ' Daltonize - Deuteranomalous 95% severity'
send_keys g
expect_title 'Greyscale'
send_keys p
expect_title ' Daltonize - Protanomalous 95% severity'

send_keys r
wait_for 10 has_window '^RGB Cube$' || fail "R did not switch the colour-space window to the cube"
echo "ok: colour-space window shows the RGB cube"

close_program ' Daltonize'
echo "ok: closed with exit code 0"

query() { timeout 30 wine reg query 'HKCU\Software\Tintwise' /v "$1" </dev/null 2>/dev/null | tr -d '\r'; }
query View | grep -q 'REG_DWORD *0x2bf' || fail "stored View is not 703: $(query View)"
query Selected | grep -q 'REG_DWORD' || fail "no stored Selected value"
echo "ok: settings stored (View 703)"

# A stored selection below zero starts as plain protan simulation (not the Daltonize stored
# beside it), at the stored severity.
timeout 30 wine reg add 'HKCU\Software\Tintwise' /v Selected /t REG_DWORD /d 0xffffffff /f \
  </dev/null >/dev/null 2>&1 || fail "could not store Selected"
start_chromavue --keep-settings '^ Simulation - Protanomalous 95% severity$'
echo "ok: a negative stored Selected starts with the protan title"
close_program ' Simulation'
query Selected | grep -q 'REG_DWORD *0x1$' || fail "Selected not stored as decoded: $(query Selected)"
echo "ok: the selection is stored as decoded"

# The guide lies beside the built program; the program names no web address of its own.
[ -f "$(dirname "$exe")/UserGuide.html" ] || fail "no UserGuide.html beside $exe"
addresses=$(strings -a "$exe" | grep -oE 'https?://[A-Za-z0-9.-]+\.[A-Za-z]{2,}[^ "<]*' |
  grep -v '^http://schemas\.microsoft\.com/SMI/' || true)
[ -z "$addresses" ] || fail "web addresses in the program: $addresses"
echo "ok: guide beside the program, no web address in it"
