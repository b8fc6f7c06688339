# Shared by the end-to-end scripts (sourced after `set -euo pipefail`): their arguments,
# the Wine session of the test run, bounded waits, window look-ups by title, and keys.
#
#   SCRIPT --wine-dir DIR --exe Chromavue.exe --wmclose wmclose.exe
# sets wine_dir, exe and wmclose and exports the session's DISPLAY and WINEPREFIX.
# A script sets `log` (the program's output) and `main` (the lens window) itself.
#
# Keys: `xdotool key --window` presses through XTEST while the window has the focus but
# releases through XSendEvent once a key has moved the focus (F1 shows a window, Alt+F4
# closes one), so the key stays down in the X server and repeats into later steps and later
# scripts. Send keys with send_keys / send_keys_focused, which release every held key
# after the step. At exit (after the script's own `trap ... EXIT` handler, which this
# library chains rather than replaces) the script fails if a key is still down, as the X
# server or the Wine side sees it, and releases it for the scripts that follow.

e2e_tools=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../tools" && pwd)
e2e_exit_handler=

# Releases every key the X server holds down, modifiers included.
release_keys() { "$e2e_tools/x-keys" release >/dev/null || true; }

# Presses keys (xdotool names, e.g. d, F1, ctrl+c) into the lens window, then releases.
send_keys() {
  local rc=0
  xdotool key --window "$main" "$@" || rc=$?
  release_keys
  return "$rc"
}

# The same into whichever window has the focus (the popup menu, Ctrl read from key state).
send_keys_focused() {
  local rc=0
  xdotool key "$@" || rc=$?
  release_keys
  return "$rc"
}

# Keys held down now: the X server's keymap, then the Wine side's (mouse buttons left out).
keys_held() {
  "$e2e_tools/x-keys" held || true
  local keystate="${wmclose:-}" vk
  keystate="${keystate%/*}/keystate.exe"
  if [ -n "${wmclose:-}" ] && [ -f "$keystate" ]; then
    for vk in $(timeout 30 wine "$keystate" </dev/null 2>/dev/null | tr -d '\r'); do
      case "$vk" in 1 | 2 | 4 | 5 | 6) ;; *) echo "Windows virtual key $vk" ;; esac
    done
  fi
}

e2e_exit() {
  local rc=$? held
  if [ -n "$e2e_exit_handler" ]; then eval "$e2e_exit_handler" || true; fi
  held=$(keys_held)
  release_keys
  if [ -n "$held" ]; then
    echo "FAIL: keys still down at the end: $(echo "$held" | paste -sd ';' -)" >&2
    [ "$rc" -ne 0 ] || rc=1
  fi
  exit "$rc"
}

e2e_init() {
  # A script's own `trap HANDLER EXIT` runs first and the key check still follows.
  trap() {
    if [ $# -eq 2 ] && [ "$2" = EXIT ]; then
      e2e_exit_handler=$1
      [ "$1" != - ] || e2e_exit_handler=
    else
      builtin trap "$@"
    fi
  }
  wine_dir= exe= wmclose=
  while [ $# -gt 0 ]; do
    case "$1" in
      --wine-dir) wine_dir=$2; shift 2 ;;
      --exe) exe=$2; shift 2 ;;
      --wmclose) wmclose=$2; shift 2 ;;
      *) echo "unknown argument $1" >&2; exit 2 ;;
    esac
  done
  # The Wine of $CHROMAVUE_WINE, and its own session directory.
  # shellcheck source=../../tools/wine-lib.sh
  . "$(dirname "${BASH_SOURCE[0]}")/../../tools/wine-lib.sh"
  wine_dir=$(wine_session_dir "$wine_dir")
  [ -f "$wine_dir/session" ] || { echo "no Wine session in $wine_dir" >&2; exit 1; }
  set -a
  # shellcheck disable=SC1091
  . "$wine_dir/session"
  set +a
  export WINEARCH=win64 WINEDEBUG=-all
  # A session of Wine's defaults has no overrides of ours.
  if [ "${CHROMAVUE_DEFAULTS:-}" = 1 ]; then
    unset WINEDLLOVERRIDES
  else
    export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
  fi
  release_keys
  builtin trap e2e_exit EXIT
}

fail() {
  echo "FAIL: $*" >&2
  [ -n "${log:-}" ] && [ -f "$log" ] && tail -20 "$log" >&2
  exit 1
}

# Starts the program and waits, at most 30 seconds, for the lens whose title matches $1 (an
# xdotool pattern); sets `pid` and `main`. The program's output is appended to $log.
#   start_chromavue [--keep-settings] [--cwd DIR] [--exe PATH] PATTERN [PROGRAM ARGUMENTS...]
# Without --keep-settings the stored settings are deleted first, as on a first run.
start_chromavue() {
  local keep= cwd=. program=$exe
  while [ $# -gt 0 ]; do
    case "$1" in
      --keep-settings) keep=1; shift ;;
      --cwd) cwd=$2; shift 2 ;;
      --exe) program=$2; shift 2 ;;
      *) break ;;
    esac
  done
  local pattern=$1; shift
  [ -n "$keep" ] ||
    timeout 30 wine reg delete 'HKCU\Software\Tintwise' /f </dev/null >/dev/null 2>&1 || true
  (cd "$cwd" && exec wine "$program" "$@") </dev/null >>"${log:-/dev/null}" 2>&1 &
  pid=$!
  wait_for 30 has_window "$pattern" || fail "the main window did not appear as '$pattern'"
  main=$(window_named "$pattern")
}

# Polls the command until it succeeds, at most $1 seconds.
wait_for() {
  local limit=$1; shift
  local end=$(( $(date +%s%N) + limit * 1000000000 ))
  until "$@" >/dev/null 2>&1; do
    [ "$(date +%s%N)" -lt "$end" ] || return 1
    sleep 0.1
  done
}

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# A window that goes while xdotool walks the tree (Wine makes and drops windows at a start:
# the IME's, the notification icon's) ends the whole search with an X error: tried again.
window_named() {
  local found try
  for try in 1 2 3 4 5; do
    if found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null); then
      printf '%s\n' "$found" | head -1
      return 0
    fi
    sleep 0.05
  done
  return 1
}
has_window() { [ -n "$(window_named "$1")" ]; }
no_window() { [ -z "$(window_named "$1")" ]; }
title_is() { [ "$(xdotool getwindowname "$main" 2>/dev/null)" = "$1" ]; }

# Expects the lens window's title to become $1 within $2 seconds (default 10).
expect_title() {
  wait_for "${2:-10}" title_is "$1" ||
    fail "title '$(xdotool getwindowname "$main" 2>/dev/null)', expected '$1'"
  echo "ok: title '$1'"
}

# The program's popup menu is open: a visible unnamed window of chromavue.exe.
menu_open() {
  local w
  for w in $(xdotool search --onlyvisible --class 'chromavue.exe' 2>/dev/null); do
    [ -z "$(xdotool getwindowname "$w" 2>/dev/null)" ] && return 0
  done
  return 1
}
menu_closed() { ! menu_open; }

# Sends WM_CLOSE to the window whose title starts with $1 and expects the program of $pid
# to end with exit code 0 within 20 seconds. On a loaded machine a wine start can fail now
# and then, so the close is tried a few times while the program still runs.
close_program() {
  local try out=
  for try in 1 2 3 4 5; do
    out=$(timeout 30 wine "$wmclose" "$1" </dev/null 2>&1) && break
    kill -0 "$pid" 2>/dev/null || break
    [ "$try" -lt 5 ] || fail "no window '$1' to close (titles: $(xdotool search --onlyvisible \
      --class chromavue.exe getwindowname %@ 2>/dev/null | tr '\n' '|'); wmclose: $out)"
    sleep 0.5
  done
  wait_for 20 bash -c "! kill -0 $pid" || fail "Chromavue did not end after WM_CLOSE"
  local rc=0
  wait "$pid" || rc=$?
  pid=
  [ "$rc" -eq 0 ] || fail "exit code $rc"
}
