#!/usr/bin/env bash
# Runs real-window suites, E2E_JOBS at a time (default one; `make test` runs two): e2e.sh
# FILE... Two lanes on two cores keep the machine busy (about 90 %) where one lane left it
# idle for 40 % of the time: the suites wait on the program, the service and the display.
# A FILE given as "wayland:<file>" runs with its windows on a Wayland compositor
# (VELUMO_E2E_WAYLAND=1, see startWayland in tests/e2e/harness.mjs) instead of X11; one given
# as "plain:<file>" drives $VELUMO_PLAIN_PROGRAM (the program without the sanitizers) with
# no sanitizer settings.
# Each suite starts its own virtual display, session bus, dev service (fixed port 8443) and
# program. As root each suite also gets a network namespace of its own (`unshare -n`, with
# only loopback up), so two dev services on the same port do not meet, and a folder of X
# sockets of its own (a mount namespace): X servers in two network namespaces can take the
# same display number (each sees only its own abstract socket), and the socket files in
# /tmp/.X11-unix would then be one suite's or the other's. Without root the suites run one
# after the other. A suite's output is printed when it ends, whole, so two suites never
# interleave their lines. Exits non-zero when any suite failed.
set -uo pipefail
[ $# -gt 0 ] || { echo "e2e.sh: no suites given" >&2; exit 2; }
jobs=${E2E_JOBS:-1}
isolate=()
if [ "$(id -u)" -eq 0 ] && unshare -n -m true 2>/dev/null; then
  isolate=(unshare -n -m)
else
  jobs=1
fi
logs=$(mktemp -d "${TMPDIR:-/tmp}/velumo-e2e-logs.XXXXXX")
trap 'rm -rf "$logs"' EXIT

log_of() { local name=${1//\//_}; echo "$logs/${name//:/_}.log"; }

run_suite() { # FILE
  local suite=$1 file=$1 wayland=0 log status start plain=()
  case $suite in
    wayland:*) file=${suite#wayland:}; wayland=1 ;;
    plain:*) file=${suite#plain:}
      plain=(-u ASAN_OPTIONS -u UBSAN_OPTIONS -u LSAN_OPTIONS -u VELUMO_E2E_LOGS "VELUMO_PROGRAM=${VELUMO_PLAIN_PROGRAM:?no plain program given}") ;;
  esac
  log=$(log_of "$suite")
  start=$(date +%s)
  if [ ${#isolate[@]} -gt 0 ]; then
    # VELUMO_E2E_OWN_MOUNTS tells a suite that mounts it makes are its own (a small tmpfs as
    # a full disk, say) and go with it.
    env "${plain[@]}" VELUMO_E2E_WAYLAND=$wayland VELUMO_E2E_OWN_MOUNTS=1 "${isolate[@]}" bash -c 'ip link set lo up && mkdir -p /tmp/.X11-unix &&
      mount -t tmpfs -o mode=1777 velumo-x11 /tmp/.X11-unix && exec node --test --test-concurrency=1 "$1"' _ "$file" >"$log" 2>&1
  else
    env "${plain[@]}" VELUMO_E2E_WAYLAND=$wayland node --test --test-concurrency=1 "$file" >"$log" 2>&1
  fi
  status=$?
  printf '=== %s (%ss, %s)\n' "$suite" "$(( $(date +%s) - start ))" "$([ $status -eq 0 ] && echo passed || echo "FAILED: $status")" >"$log.head"
  cat "$log.head" "$log"
  echo "$status" >"$log.status"
  return $status
}
export -f run_suite log_of; export logs; export isolate_cmd="${isolate[*]}"
# Arrays do not cross into the child shells xargs starts; rebuild from the exported text.
run_each() { read -r -a isolate <<<"$isolate_cmd"; run_suite "$1"; }
export -f run_each

printf '%s\n' "$@" | xargs -P "$jobs" -I{} bash -c 'run_each "$@"' _ {}
failed=0
for f in "$@"; do
  s=$(cat "$(log_of "$f").status" 2>/dev/null || echo missing)
  [ "$s" = 0 ] || { echo "e2e: $f failed ($s)"; failed=1; }
done
echo "e2e: $# suites, $( [ $failed -eq 0 ] && echo 'all passed' || echo 'some failed')"
exit $failed
