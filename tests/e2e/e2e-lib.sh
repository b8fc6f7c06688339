# Shared by the end-to-end scripts (sourced after `set -euo pipefail`): their arguments,
# the Wine session of the test run, bounded waits and window look-ups by title.
#
#   SCRIPT --wine-dir DIR --exe Chromavue.exe --wmclose wmclose.exe
# sets wine_dir, exe and wmclose and exports the session's DISPLAY and WINEPREFIX.
# A script sets `log` (the program's output) and `main` (the lens window) itself.

e2e_init() {
  wine_dir= exe= wmclose=
  while [ $# -gt 0 ]; do
    case "$1" in
      --wine-dir) wine_dir=$2; shift 2 ;;
      --exe) exe=$2; shift 2 ;;
      --wmclose) wmclose=$2; shift 2 ;;
      *) echo "unknown argument $1" >&2; exit 2 ;;
    esac
  done
  [ -f "$wine_dir/session" ] || { echo "no Wine session in $wine_dir" >&2; exit 1; }
  set -a
  # shellcheck disable=SC1091
  . "$wine_dir/session"
  set +a
  export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
}

fail() {
  echo "FAIL: $*" >&2
  [ -n "${log:-}" ] && [ -f "$log" ] && tail -20 "$log" >&2
  exit 1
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

window_named() { xdotool search --onlyvisible --name "$1" | head -1; }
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
# to end with exit code 0 within 20 seconds.
close_program() {
  timeout 30 wine "$wmclose" "$1" </dev/null >/dev/null 2>&1 || fail "no window '$1' to close"
  wait_for 20 bash -c "! kill -0 $pid" || fail "Chromavue did not end after WM_CLOSE"
  local rc=0
  wait "$pid" || rc=$?
  pid=
  [ "$rc" -eq 0 ] || fail "exit code $rc"
}
