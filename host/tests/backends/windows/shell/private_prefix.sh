# Sourced by the Wine tests that drive windows from outside (missing_runtime_test.sh,
# dialogs_test.sh): a virtual display when there is none, and a private copy of the project's
# Wine prefix with a wineserver of its own, so that neither another program's windows nor its
# files meet the test's. Sets `root`, `wine` (scripts/windows/wine.sh), `work` (a scratch
# folder), `drive_c`; exports VELUMO_WINEPREFIX; removes it all at exit. `fail TEXT` counts a
# failure; `finish SUMMARY` prints the summary and exits 0, or 1 after a failure.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../../../../.." && pwd)
wine=$root/scripts/windows/wine.sh
shared_prefix=$(readlink -f "$root/build/windows/wine")
[ -f "$shared_prefix/system.reg" ] || { echo "no Wine prefix in $shared_prefix: run make windows-deps" >&2; exit 1; }
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$@"; fi

work=$(mktemp -d)
export VELUMO_WINEPREFIX=$work/prefix
private_prefix_cleanup() {
  "$wine" --tool wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap private_prefix_cleanup EXIT
cp -a "$shared_prefix" "$VELUMO_WINEPREFIX"
drive_c=$VELUMO_WINEPREFIX/drive_c
# The copy's wineserver, and Wine's own start-up in it, before the test's first program.
"$wine" --tool wineserver -p
"$wine" cmd /c exit 2>/dev/null

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
finish() {
  [ "$failures" -eq 0 ] && echo "$1"
  exit $((failures > 0))
}

# The X window titled exactly $1, once it appears (30 s at most: a busy machine); empty when none did.
wait_for_window() {
  local window=""
  for _ in $(seq 1 300); do
    window=$(xdotool search --name "^$1\$" 2>/dev/null | head -1) && [ -n "$window" ] && break
    sleep 0.1
  done
  echo "$window"
}

# Waits for the process $1 at most $2 seconds: its status, or 124 once it had to be ended (a
# window that the keys did not close must not hold the test).
wait_at_most() {
  local pid=$1 seconds=$2
  for _ in $(seq 1 $((seconds * 10))); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    return 124
  fi
  wait "$pid"
}
