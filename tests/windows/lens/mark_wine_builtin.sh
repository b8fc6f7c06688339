#!/bin/sh
# Writes Wine's builtin marker into a linked DLL's DOS stub (offset 64, after the DOS
# header), as Wine's own DLLs carry it. Only the real-mode stub changes: the PE header must
# start after the marker, or the DLL is left alone and the build fails.
set -eu
dll=$1
pe=$(od -An --endian=little -tu4 -j60 -N4 "$dll" | tr -d ' ')
if [ "$pe" -lt 81 ]; then
  echo "mark_wine_builtin: the PE header of $dll starts at $pe, inside the marker" >&2
  exit 1
fi
printf 'Wine builtin DLL\000' | dd of="$dll" bs=1 seek=64 conv=notrunc status=none
