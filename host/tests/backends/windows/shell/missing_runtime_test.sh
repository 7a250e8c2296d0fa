#!/usr/bin/env bash
# Without a WebView2 runtime (as under Wine here) the shell tells the user in a native message
# box, in Czech, what is missing and where to get it, ends with status 1 and writes nothing but
# its data folder; without WebView2Loader.dll beside the program it says that instead. Runs the
# shell probe (shell_probe.cpp: the shell as the program runs it) under Xvfb in a private copy
# of the project's Wine prefix, reads the box's texts from a second Wine process, answers the
# box with the keyboard (xdotool), and compares the prefix's files before and after.
# Usage: missing_runtime_test.sh PROBE.exe   (WebView2Loader.dll beside it)
set -euo pipefail
probe=$(readlink -f "$1")
source "$(dirname "${BASH_SOURCE[0]}")/private_prefix.sh"

identifier=cz.qov.velumo.runtime-test
data_folder=$(cd "$drive_c/users" && echo "$PWD/$(id -un)/AppData/Local/$identifier")
mkdir "$drive_c/probe" "$drive_c/bare"
cp "$probe" "$drive_c/probe/velumo.exe"
cp "$(dirname "$probe")/WebView2Loader.dll" "$drive_c/probe/"
cp "$probe" "$drive_c/bare/velumo.exe"  # no loader beside it
# Every file and folder of drive_c with its kind, size and modification time.
snapshot() { (cd "$drive_c" && find . -printf '%p\t%y\t%s\t%T@\n' | sort); }

# Starts the probe from $1, waits for its box, prints the box's texts into $work/box.txt,
# answers it with key $2 and leaves the probe's status in $status and its stderr in $work/stderr.
run_probe() {
  local folder=$1 key=$2 pid window
  (cd "$drive_c/$folder" && exec "$wine" velumo.exe "$identifier") 2>"$work/stderr" &
  pid=$!
  window=$(wait_for_window Velumo)
  if [ -z "$window" ]; then
    fail "$folder: no message box appeared"
    kill "$pid" 2>/dev/null || true
    status=-1
    return
  fi
  "$wine" "$drive_c/probe/velumo.exe" --read Velumo 2>/dev/null | tr -d '\r' >"$work/box.txt" || fail "$folder: the box's texts could not be read"
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  xdotool key "$key"
  status=0
  wait_at_most "$pid" 30 || status=$?
}

expect_text() {
  grep -qF -- "$2" "$work/box.txt" || fail "$1: the box does not say \"$2\": $(cat "$work/box.txt")"
}

# 1. No runtime: the Czech message with the download page, answered No.
before=$(snapshot)
run_probe probe n
after=$(snapshot)
[ "$status" = 1 ] || fail "no runtime: exit status $status, not 1"
expect_text "no runtime" "Velumo nelze spustit, protože v počítači chybí Microsoft Edge WebView2 Runtime"
expect_text "no runtime" "https://developer.microsoft.com/microsoft-edge/webview2/"
expect_text "no runtime" "Chcete stránku ke stažení otevřít nyní?"
grep -qF "Při spouštění aplikace došlo k chybě: the WebView2 runtime is not installed" "$work/stderr" ||
  fail "no runtime: stderr says $(cat "$work/stderr")"
[ -d "$data_folder" ] || fail "no runtime: the data folder $data_folder was not made"
[ -z "$(ls -A "$data_folder" 2>/dev/null)" ] || fail "no runtime: the data folder is not empty: $(ls -A "$data_folder")"
# What changed: the data folder, and the folder that holds it (its time).
relative=./${data_folder#"$drive_c/"}
changed=$(diff <(echo "$before") <(echo "$after") | grep '^[<>]' | cut -f1 | cut -c3- | sort -u |
  grep -vxF -e "$relative" -e "$(dirname "$relative")" || true)
[ -z "$changed" ] || fail "no runtime: written besides the data folder: $changed"

# 2. No loader: the Czech message that the program's file is missing, answered OK.
rm -rf "$data_folder"
run_probe bare Return
[ "$status" = 1 ] || fail "no loader: exit status $status, not 1"
expect_text "no loader" "Velumo nelze spustit, protože vedle programu chybí soubor WebView2Loader.dll"
grep -qF "Při spouštění aplikace došlo k chybě: cannot load WebView2Loader.dll" "$work/stderr" ||
  fail "no loader: stderr says $(cat "$work/stderr")"

finish "missing runtime: the box says what is missing, the status is 1, only the data folder was written"
