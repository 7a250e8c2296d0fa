#!/usr/bin/env bash
# `make test`: every check of the project, in timed phases; a table of phase and seconds at
# the end (kept in build/phases.tsv).
#
# The program is compiled for it as:
#   - the sanitizer build (AddressSanitizer + UndefinedBehaviorSanitizer): the unit tests
#     (with LeakSanitizer) and every real-window suite run on it, so each suite runs once;
#   - the plain program that WebDriver may drive (build/plain): the suites whose memory
#     bounds hold only without the sanitizers run once more on it ("plain:" in the list);
#   - the release build: `make package`; the package checks and the update road install
#     and start that plain program in a real window;
#   - the clang build of the core for the fuzz targets;
# all through ccache. The page and dev-service tests need no native build: they run beside
# the builds. Real-window suites run two at a time (E2E_JOBS, each in namespaces of its own:
# scripts/e2e.sh), the update road among them. A build that fails stops the run;
# a failing test phase does not, so one run shows every failure.
set -uo pipefail
cd "$(dirname "$0")/.."
phases=build/phases.tsv
mkdir -p build && rm -f "$phases"
make=(make --no-print-directory)
failed=()
phase() { scripts/phase.sh "$phases" "$@" || failed+=("$1"); }
finish() {
  scripts/phase.sh "$phases" --table
  if [ ${#failed[@]} -gt 0 ]; then printf 'make test: failed: %s\n' "${failed[*]}"; exit 1; fi
  echo "make test: every phase passed"
}
stop_if_failed() { [ ${#failed[@]} -eq 0 ] || { [ -z "${pages:-}" ] || kill "$pages" 2>/dev/null; finish; }; }

phase "set-up" "${make[@]}" setup
stop_if_failed

# Beside the builds: the page and dev-service tests (headless Chromium and Node) need no
# native build. They run at a lower priority than the tests, higher than the builds.
page_log=build/page-tests.log
scripts/phase.sh "$phases" "page and dev-service tests" nice -n 5 "${make[@]}" page-test >"$page_log" 2>&1 &
pages=$!

phase "sanitizer build" nice -n 10 "${make[@]}" asan-build
stop_if_failed
phase "unit tests (sanitizers)" "${make[@]}" asan-unit-test
phase "fuzz build" nice -n 10 "${make[@]}" fuzz-build
stop_if_failed
# The fuzz smoke is a fixed number of executions per target (host/fuzz/smoke_runs), so that
# it checks as much beside the page tests as alone.
phase "fuzz smoke" "${make[@]}" fuzz-smoke
phase "release build and .deb" nice -n 10 "${make[@]}" package
# After the release build: most of its objects are the plain program's too (ccache).
phase "plain program build" nice -n 10 "${make[@]}" plain-build
stop_if_failed

# The real-window suites have the machine to themselves, two at a time: beside the page
# tests and the fuzz smoke they missed time limits.
wait "$pages" || failed+=("page and dev-service tests")
pages=
tail -n 12 "$page_log"
phase "real-window suites and the update road" env E2E_JOBS="${E2E_JOBS:-2}" "${make[@]}" e2e-suites
finish
