#!/usr/bin/env bash
# The dialogs port under Wine and Xvfb, answered with the keyboard as a user would: the task
# dialog with the update question's custom buttons (Enter takes the first, the second is
# reached with Tab), with the system's Yes and No, and with OK and Cancel (Escape cancels); the
# save dialog proposing a name in a start folder given with "/" (Enter saves it with the default
# extension, Escape chooses nothing); the open dialog. Each is owned by a window that takes no
# input while it is open. Runs the dialogs probe (dialogs_probe.cpp) in a private copy of the
# project's Wine prefix.
# Wine 8's task dialog ignores Escape when the dialog has no Cancel button of the system's,
# although TDF_ALLOW_DIALOG_CANCELLATION asks for it (Windows answers IDCANCEL, which the
# dialog service turns into the Cancel label): Escape is tried where Wine honours it.
# Usage: dialogs_test.sh DIALOGS_PROBE.exe
set -euo pipefail
probe=$(readlink -f "$1")
source "$(dirname "${BASH_SOURCE[0]}")/private_prefix.sh"

mkdir "$drive_c/dialogs"
cp "$probe" "$drive_c/dialogs/probe.exe"
printf 'png' >"$drive_c/dialogs/a.png"

# Shows scenario $1 (with argument $2), waits for the window titled $3, keeps its texts in
# $work/texts, types $4 (xdotool type; may be empty) and presses the keys $5; the probe's
# answer is then in $work/answer.
drive() {
  local scenario=$1 argument=$2 title=$3 typed=$4 keys=$5 pid window
  (cd "$drive_c/dialogs" && exec "$wine" probe.exe "$scenario" $argument) >"$work/answer.raw" 2>/dev/null &
  pid=$!
  window=$(wait_for_window "$title")
  if [ -z "$window" ]; then
    fail "$scenario: no window \"$title\" appeared"
    kill "$pid" 2>/dev/null || true
    : >"$work/answer"
    return
  fi
  "$wine" "$drive_c/dialogs/probe.exe" --read "$title" 2>/dev/null | tr -d '\r' >"$work/texts" || true
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  [ -z "$typed" ] || xdotool type --delay 40 "$typed"
  # shellcheck disable=SC2086  # several keys
  xdotool key --delay 100 $keys
  wait_at_most "$pid" 30 || fail "$scenario: the probe ended with status $? (124: the keys did not close it)"
  tr -d '\r' <"$work/answer.raw" >"$work/answer"  # Wine's console ends lines with CR LF
}

expect() {  # $1 case, $2 file, $3 a line it must hold
  grep -qxF -- "$3" "$work/$2" || fail "$1: expected \"$3\" in $2, got: $(tr '\n' '|' <"$work/$2")"
}

drive message-custom "" Velumo "" Return
expect "update question, Enter" texts "Je dostupná verze 2.0.0. Chcete ji nainstalovat?"
expect "update question, Enter" texts "Nainstalovat"
expect "update question, Enter" texts "Později"
expect "update question, Enter" answer "answer 1000"
expect "update question, Enter" answer "owner enabled: 0"

drive message-custom "" Velumo "" "Tab Return"
expect "update question, Tab and Enter" answer "answer 1001"

drive message-yesno "" Velumo "" Return
expect "Yes and No, Enter" texts "Smazat historii?"
expect "Yes and No, Enter" answer "answer 6"
drive message-yesno "" Velumo "" "Tab Return"
expect "Yes and No, Tab and Enter" answer "answer 7"
drive message-okcancel "" Velumo "" Escape
expect "OK and Cancel, Escape" texts "Soubor nelze uložit."
expect "OK and Cancel, Escape" answer "answer 2"

drive save C:/dialogs "Uložit obrázek" "" Return
expect "save, Enter" answer 'path C:\dialogs\obrázek.png'
expect "save, Enter" answer "owner enabled: 0"
drive save C:/dialogs "Uložit obrázek" "" Escape
expect "save, Escape" answer "none"

drive open 'C:\dialogs' "Otevřít obrázek" a.png Return
expect "open, a.png" answer 'path C:\dialogs\a.png'

finish "dialogs: the task dialog and the item dialogs answer as the user chose, owned by their window"
