#!/usr/bin/env bash
# Idle processor use of Chromavue.exe under Wine over 10 s with no input, from
# /proc/PID/stat (user + system time).  With --fake-api the recording
# Magnification.dll of the lens tests is put into the prefix's System32, the only place
# the program loads it from, so the real-API path (the lens refresh) runs; without it the
# stand-in lens does.  A Wine session and prefix of its own (build/windows/wine-bench),
# stopped at the end with everything it started. --keys presses those keys (xdotool names,
# one argument: "m x") into the lens once it shows, from the stored settings of a first
# run, so the modes they switch on are what idles.
#   bench/lens/idle_cpu.sh [--fake-api] [--keys 'KEY ...']     (after the windows build)
# CHROMAVUE_EXE=path/Chromavue.exe measures another build (a baseline) the same way.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build/windows
wine_dir=$build/wine-bench
fake=
keys=
while [ $# -gt 0 ]; do
  case "$1" in
    --fake-api)
      fake=$build/tests/windows/lens/api_complete/fake/Magnification.dll
      [ -f "$fake" ] || { echo "idle_cpu: $fake is missing (build the windows preset)" >&2; exit 1; }
      shift ;;
    --keys) keys=${2:?--keys takes the keys to press}; shift 2 ;;
    *) echo "idle_cpu: unknown argument $1" >&2; exit 2 ;;
  esac
done
dir=$(mktemp -d "$build/idle.XXXXXX")
installed=
runner=
cleanup() {
  if [ -n "$runner" ]; then
    kill "$runner" 2>/dev/null || true
    wait "$runner" 2>/dev/null || true
  fi
  if [ -n "$installed" ]; then rm -f "$installed"; fi
  "$root/tools/wine-session" stop --wine-dir "$wine_dir" >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap cleanup EXIT
cp "${CHROMAVUE_EXE:-$build/shell/Chromavue.exe}" "$dir/Chromavue.exe"

"$root/tools/wine-session" start --wine-dir "$wine_dir" >/dev/null
set -a
# shellcheck disable=SC1091
. "$wine_dir/session"
set +a
export WINEARCH=win64 WINEDEBUG=-all
if [ -n "$fake" ]; then
  installed=$WINEPREFIX/drive_c/windows/system32/Magnification.dll
  cp "$fake" "$installed"
fi
# A first run's settings, so earlier runs' keys do not add up.
timeout 30 wine reg delete 'HKCU\Software\Tintwise' /f </dev/null >/dev/null 2>&1 || true
(cd "$dir" && exec timeout 60 wine Chromavue.exe >/dev/null 2>&1) &
runner=$!
pid=
# A loaded machine can take well over 10 s to start Wine.
for _ in $(seq 300); do
  for p in $(pgrep -f 'Chromavue.exe' || true); do
    [ "$(readlink "/proc/$p/cwd" 2>/dev/null)" = "$dir" ] && [ "$(cat /proc/$p/comm)" = Chromavue.exe ] && pid=$p
  done
  [ -n "$pid" ] && break
  sleep 0.1
done
[ -n "$pid" ] || { echo "idle_cpu: the program did not start" >&2; exit 1; }
if [ -n "$keys" ]; then
  main=
  for _ in $(seq 100); do
    main=$(xdotool search --onlyvisible --name ' Simulation - ' 2>/dev/null | head -1 || true)
    [ -n "$main" ] && break
    sleep 0.1
  done
  [ -n "$main" ] || { echo "idle_cpu: no lens window for the keys" >&2; exit 1; }
  sleep 1
  for key in $keys; do
    xdotool key --window "$main" "$key"
    "$root/tools/x-keys" release >/dev/null 2>&1 || true
    sleep 0.3
  done
fi
sleep 5  # start-up is not idle
if [ -n "$fake" ]; then
  grep -qi 'system32/Magnification.dll' "/proc/$pid/maps" 2>/dev/null ||
    { echo "idle_cpu: the program did not load the fake Magnification.dll" >&2; exit 1; }
fi
# The session's wineserver: every message wait is a server call.
server=
for p in $(pgrep wineserver || true); do
  tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && server=$p
done
ticks() { if [ -n "$1" ]; then awk '{print $14 + $15}' "/proc/$1/stat"; else echo 0; fi; }
hz=$(getconf CLK_TCK)
a=$(ticks "$pid"); x=$(ticks "$XVFB_PID"); w=$(ticks "$server"); t0=$(date +%s%N)
sleep 10
b=$(ticks "$pid"); y=$(ticks "$XVFB_PID"); v=$(ticks "$server"); t1=$(date +%s%N)
awk -v p=$((b - a)) -v x=$((y - x)) -v w=$((v - w)) -v hz="$hz" -v ns=$((t1 - t0)) -v api="${fake:+real API (fake Magnification.dll)}" -v keys="$keys" 'BEGIN {
  s = ns / 1e9; f = 100 / hz / s
  if (api == "") api = "stand-in"
  if (keys != "") api = api ", keys " keys
  printf "%s: Chromavue.exe %.1f %% of one core, wineserver %.1f %%, Xvfb %.1f %% (%.1f s)\n", api, p * f, w * f, x * f, s }'
kill "$pid" 2>/dev/null || true
