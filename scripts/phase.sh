#!/usr/bin/env bash
# Runs one phase of `make test` and records how long it took:
#   phase.sh LOG NAME COMMAND...
# appends "NAME<TAB>SECONDS<TAB>STATUS<TAB>START<TAB>END" to LOG and exits with the
# command's status. `phase.sh LOG --table` prints the phases recorded so far as a table, and
# the wall-clock time from the first start to the last end (phases may overlap).
set -uo pipefail
log=$1; shift
if [ "${1:-}" = "--table" ]; then
  [ -f "$log" ] || exit 0
  awk -F'\t' 'BEGIN { printf "\n%-30s %8s\n", "phase", "seconds" }
    { printf "%-30s %8d  %s\n", $1, $2, ($3 == 0 ? "" : "FAILED (" $3 ")")
      if (first == "" || $4 < first) first = $4; if ($5 > last) last = $5 }
    END { printf "%-30s %8d\n", "wall clock, first to last", last - first }' "$log"
  exit 0
fi
name=$1; shift
mkdir -p "$(dirname "$log")"
start=$(date +%s)
"$@"
status=$?
end=$(date +%s)
printf '%s\t%s\t%s\t%s\t%s\n' "$name" "$((end - start))" "$status" "$start" "$end" >>"$log"
exit $status
