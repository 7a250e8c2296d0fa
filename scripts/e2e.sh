#!/usr/bin/env bash
# Runs real-window suites, E2E_JOBS at a time (default 2): e2e.sh FILE...
# Each suite starts its own virtual display, session bus, dev service (fixed port 8443) and
# program. As root each suite also gets a network namespace of its own (`unshare -n`, with
# only loopback up), so two dev services on the same port do not meet; without root the
# suites run one after the other. A suite's output is printed when it ends, whole, so two
# suites never interleave their lines. Exits non-zero when any suite failed.
set -uo pipefail
[ $# -gt 0 ] || { echo "e2e.sh: no suites given" >&2; exit 2; }
jobs=${E2E_JOBS:-2}
isolate=()
if [ "$(id -u)" -eq 0 ] && unshare -n true 2>/dev/null; then
  isolate=(unshare -n)
else
  jobs=1
fi
logs=$(mktemp -d "${TMPDIR:-/tmp}/velumo-e2e-logs.XXXXXX")
trap 'rm -rf "$logs"' EXIT

run_suite() { # FILE
  local file=$1 log status start
  log="$logs/$(basename "$file").log"
  start=$(date +%s)
  if [ ${#isolate[@]} -gt 0 ]; then
    "${isolate[@]}" bash -c 'ip link set lo up && exec node --test --test-concurrency=1 "$1"' _ "$file" >"$log" 2>&1
  else
    node --test --test-concurrency=1 "$file" >"$log" 2>&1
  fi
  status=$?
  printf '=== %s (%ss, %s)\n' "$file" "$(( $(date +%s) - start ))" "$([ $status -eq 0 ] && echo passed || echo "FAILED: $status")" >"$log.head"
  cat "$log.head" "$log"
  echo "$status" >"$log.status"
  return $status
}
export -f run_suite; export logs; export isolate_cmd="${isolate[*]}"
# Arrays do not cross into the child shells xargs starts; rebuild from the exported text.
run_each() { read -r -a isolate <<<"$isolate_cmd"; run_suite "$1"; }
export -f run_each

printf '%s\n' "$@" | xargs -P "$jobs" -I{} bash -c 'run_each "$@"' _ {}
failed=0
for f in "$@"; do
  s=$(cat "$logs/$(basename "$f").log.status" 2>/dev/null || echo missing)
  [ "$s" = 0 ] || { echo "e2e: $f failed ($s)"; failed=1; }
done
echo "e2e: $# suites, $( [ $failed -eq 0 ] && echo 'all passed' || echo 'some failed')"
exit $failed
