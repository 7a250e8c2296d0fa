#!/usr/bin/env bash
# Runs every fuzz target for a while: run.sh BUILD_DIR SECONDS [JOBS] [TARGET...]
# Each target starts from its committed seeds (host/fuzz/corpus/<target>, read only) plus
# a working corpus in BUILD_DIR/corpus/<target> that grows between runs. Findings are
# saved to BUILD_DIR/findings/<target>/. Prints one line per target with its executions;
# exits non-zero when any target found something. With FUZZ_RUNS_FILE (lines "TARGET RUNS")
# a listed target stops after that many executions, SECONDS being only its upper bound: one
# that reaches the bound first has checked less than its amount, and fails. Such a run (the
# smoke of `make test`) starts from the committed seeds with an empty working corpus, as on
# a clean clone: the working corpus that `make fuzz` grows drifts towards long inputs that
# cost far more per execution (glob patterns of 2 KiB take 0.3-0.5 s each), and an amount
# of executions from it would take any time at all.
set -uo pipefail
build=${1:?build folder}; seconds=${2:?seconds}; jobs=${3:-2}; shift $(( $# < 3 ? $# : 3 ))
here=$(cd "$(dirname "$0")" && pwd)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=($(ls "$here"/corpus))
mkdir -p "$build/logs"
# The file-system targets write into scratch folders: a memory file system keeps them fast.
[ -w /dev/shm ] && export TMPDIR=${TMPDIR:-/dev/shm}

run_one() {
  local t=$1 work="$build/corpus/$1" findings="$build/findings/$1/" runs=()
  rm -f "$build/logs/$t.short"
  if [ -n "${FUZZ_RUNS_FILE:-}" ]; then
    local n; n=$(awk -v t="$t" '$1 == t { print $2 }' "$FUZZ_RUNS_FILE")
    if [ -z "$n" ]; then
      # Without an amount the target would run for the whole bound (ten minutes in the smoke).
      printf 'fuzz %-18s NO AMOUNT: add a line "%s RUNS" to %s\n' "$t" "$t" "$FUZZ_RUNS_FILE"
      echo "no amount" >"$build/logs/$t.short"
      return 1
    fi
    runs=(-runs="$n")
    work="$build/smoke-corpus/$t"
    rm -rf "$work"
  fi
  mkdir -p "$work" "$findings"
  # -timeout: one input taking this long is a finding (a hang); -rss_limit_mb: so is memory.
  nice -n 15 "$build/fuzz_$t" "${runs[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
    -print_final_stats=1 -artifact_prefix="$findings" "$work" "$here/corpus/$t" >"$build/logs/$t.log" 2>&1
  local rc=$? execs
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$t.log" | tail -1)
  if [ $rc -eq 0 ]; then
    local how="in ${seconds}s at most"
    if [ ${#runs[@]} -gt 0 ]; then
      if [ "${execs:-0}" -ge "${runs[0]#-runs=}" ]; then how="(the smoke's amount)"
      else
        printf 'fuzz %-18s SHORT   %12s executions: the time limit of %ss came before the amount, %s\n' \
          "$t" "${execs:-?}" "$seconds" "${runs[0]#-runs=}"
        echo "short" >"$build/logs/$t.short"
        return 1
      fi
    fi
    printf 'fuzz %-18s ok      %12s executions %s\n' "$t" "${execs:-?}" "$how"
  else
    printf 'fuzz %-18s FOUND   %12s executions; see %s and %s\n' "$t" "${execs:-?}" "$build/logs/$t.log" "$findings"
    grep -m3 -E 'ERROR|property failed|runtime error' "$build/logs/$t.log" | sed 's/^/    /'
  fi
  return $rc
}
export -f run_one; export build seconds here FUZZ_RUNS_FILE

printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {}
status=$?
passed=0; failed=0
for t in "${targets[@]}"; do
  if [ ! -e "$build/logs/$t.short" ] && grep -q '^stat::number_of_executed_units' "$build/logs/$t.log" \
    && ! grep -qE '^==[0-9]+==ERROR|property failed|runtime error|^SUMMARY' "$build/logs/$t.log"; then
    passed=$((passed + 1)); else failed=$((failed + 1)); fi
done
echo "fuzz: $passed passed, $failed failed"
exit $(( status != 0 || failed != 0 ))
