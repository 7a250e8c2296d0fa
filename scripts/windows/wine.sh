#!/usr/bin/env bash
# Runs a Windows program (or a Wine tool: wineboot, wineserver, reg, ...) in the project's Wine
# prefix, build/windows/wine (made by scripts/windows/setup.sh):
#   scripts/windows/wine.sh PROGRAM.exe ARGS...      # a program, under wine64
#   scripts/windows/wine.sh --tool wineserver -k     # a Wine tool, same environment
# The environment keeps Wine quiet and self-contained: no debug channels, no prompt to install
# Mono or Gecko (mscoree and mshtml are disabled: nothing here needs .NET or the old MSHTML),
# no menu entries or file associations written to the user's desktop (winemenubuilder off).
# The CMake toolchain file uses this script as the emulator that ctest runs .exe files with.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export WINEPREFIX=${VELUMO_WINEPREFIX:-$(cd "$here/../.." && pwd)/build/windows/wine}
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
# Debian's wine64 package puts the 64-bit loader in /usr/lib/wine (no wine64 on PATH; the
# `wine` wrapper picks it when wine32 is absent). Child processes are started through it too.
if [ -z "${WINELOADER:-}" ]; then
  WINELOADER=$(command -v wine64 || echo /usr/lib/wine/wine64)
fi
export WINELOADER
if [ "${1:-}" = "--tool" ]; then
  shift
  exec "$@"
fi
# Wine would make a prefix of its own on first use, linked to the user's folders.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "wine.sh: no Wine prefix in $WINEPREFIX: run make windows-deps" >&2
  exit 127
fi
exec "$WINELOADER" "$@"
