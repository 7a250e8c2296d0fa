#!/usr/bin/env bash
# The window tests again on a monitor at 150 % (144 DPI): the program, per-monitor DPI aware
# through its manifest, sees 144 DPI and opens its 980 × 720 client area as 1470 × 1080
# physical pixels, its minimum 720 × 560 as 1080 × 840. In a private copy of the Wine prefix
# whose DPI (LogPixels) is set to 144, on a virtual screen large enough for the window.
# Usage: window_dpi_test.sh WINDOW_TESTS.exe
set -euo pipefail
tests=$(readlink -f "$1")
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 2560x1600x24" bash "$0" "$@"; fi
source "$(dirname "${BASH_SOURCE[0]}")/private_prefix.sh"

"$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
# Wine reads the DPI when a program starts; the wineserver keeps the registry.
VELUMO_EXPECT_DPI=144 "$wine" "$tests" --gtest_brief=1 || fail "the window tests at 144 DPI"
finish "window at 144 DPI: sizes scaled by 1.5"
