# Sourced by the scripts that run Wine: which Wine they use, and where its sessions live.
#
# CHROMAVUE_WINE (or a script's --wine option) names it:
#   host      the system's own wine (Debian 12: Wine 8)
#   debian13  Debian 13's Wine 10 in the root that tools/wine-root makes
# Each Wine keeps its own prefixes: a session directory DIR of the host's Wine is
# DIR.debian13 for the other, so the two never share a prefix or a wineserver.

wine_lib_tools=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# wine_use NAME: makes `wine`, `wineserver` and `wineboot` those of NAME from now on.
wine_use() {
  case "$1" in
    host)
      PATH=${PATH//$wine_lib_tools\/wine-root.d\/bin:/}
      export PATH
      wine_suffix=
      ;;
    debian13)
      case ":$PATH:" in
        *":$wine_lib_tools/wine-root.d/bin:"*) ;;
        *) PATH="$wine_lib_tools/wine-root.d/bin:$PATH" ;;
      esac
      export PATH
      wine_suffix=.debian13
      ;;
    *) echo "unknown Wine '$1' (host or debian13)" >&2; return 2 ;;
  esac
  CHROMAVUE_WINE=$1
  export CHROMAVUE_WINE
}

# wine_session_dir DIR: the session directory of DIR for the Wine in use.
wine_session_dir() { echo "$1$wine_suffix"; }

# The major version of the host's wine (0 when there is none).
wine_host_major() {
  local v
  v=$(PATH=${PATH//$wine_lib_tools\/wine-root.d\/bin:/} WINEDEBUG=-all wine --version 2>/dev/null | sed -n 's/^wine-\([0-9]*\).*/\1/p')
  echo "${v:-0}"
}

# The Wines the tests run under: the host's, and Debian 13's Wine 10 when the host's is older.
wine_test_wines() {
  if [ "$(wine_host_major)" -ge 10 ]; then echo host; else echo host debian13; fi
}

wine_use "${CHROMAVUE_WINE:-host}"
