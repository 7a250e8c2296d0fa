#!/usr/bin/env bash
# `make check`: the short loop while developing. Builds the sanitizer build incrementally,
# runs the unit tests and, beside them, the page tests, then the real-window suites that
# cover what changed (those with memory bounds also on the plain program), matched against
# the table below: the files that differ from the upstream branch (committed or not);
# without an upstream, the uncommitted changes, or when there are none, the last commit's.
# `make check E2E="menus tray"` names the suites instead; E2E=none runs none. The whole set
# stays `make test`.
set -uo pipefail
cd "$(dirname "$0")/.."

# Changed path (extended regular expression) → real-window suites (tests/e2e/<name>.test.mjs).
# A change no row matches runs `session` (start-up, sign-in, a generation) as a smoke test.
table=(
  'services/menus/|backends/linux/gtk/gtk_menu|bridge/page/menus'    'menus'
  'services/tray/|backends/linux/dbus/|backends/linux/gtk/gdbus_tray|e2e/tray_' 'tray'
  'services/desktop/|gtk_clipboard|gdbus_notifier'                   'desktop'
  'services/desktop/(drag|desktop_service)|gtk_picture_drag|ui/drag' 'drag'
  'services/desktop/show_saved|gdbus_file_manager|saved_file'        'save'
  'services/window/|gtk_window|gtk_shell'                            'window window-queries'
  'services/(events|paths|images|fs)/|folder_environment|pixbuf'     'granted'
  'ports/file_system|backends/linux/posix/posix_(file_system|walk|descriptor)' 'granted save drag update'
  'ports/stack_thread|posix_stack_thread|core/random'                'session'
  'services/dialog/|gtk_dialogs|ui/.*save'                           'save'
  'services/updater/|backends/linux/curl/|devservice/'               'update update-server'
  'services/process/|packaging/|installer/'                          'update'
  'host/src/bridge/|bridge/page/'                                    'bridge messages'
  'host/src/assets/|hardening|hostile'                               'hostile'
  'libsecret|host_operations|ui/session|ui/bridge/'                  'session'
  '^ui/|^index.html'                                                 'session a11y'
  'tests/e2e/harness'                                                'session'
  'services/pictures/|ui/picture-library|ui/library|ui/history|ui/bridge/pictures' 'pictures'
  'menu_budget|image_(budget|calls|decoder)|images_service|event_bus|gtk_menu_widgets|dbus/menu_layout|gtk_clipboard|pixbuf_image|e2e/tray_' 'bounds'
)

if [ $# -gt 0 ]; then
  suites=("$@")
else
  if ! base=$(git merge-base HEAD '@{upstream}' 2>/dev/null); then
    base=HEAD
    [ -n "$(git status --porcelain)" ] || base=HEAD~1
  fi
  changed=$( { git diff --name-only "$base"; git ls-files --others --exclude-standard; } | sort -u)
  suites=()
  for ((i = 0; i < ${#table[@]}; i += 2)); do
    grep -qE "${table[i]}" <<<"$changed" && suites+=(${table[i + 1]})
  done
  # A changed suite runs itself.
  for f in $(grep -E '^tests/e2e/.*\.test\.mjs$' <<<"$changed"); do suites+=("$(basename "$f" .test.mjs)"); done
  [ ${#suites[@]} -gt 0 ] || suites=(session)
fi
read -r -a suites <<<"$(printf '%s\n' "${suites[@]}" | grep -vx none | sort -u | tr '\n' ' ')"
files=()
for s in "${suites[@]}"; do
  f=tests/e2e/$s.test.mjs
  [ -f "$f" ] || { echo "make check: no real-window suite named '$s' (tests/e2e/*.test.mjs)" >&2; exit 2; }
  files+=("$f")
done

phases=build/check-phases.tsv
rm -f "$phases"
failed=()
phase() { scripts/phase.sh "$phases" "$@" || failed+=("$1"); }
make=(make --no-print-directory)
# The page tests wait on headless Chromium more than they compute: they run beside the rest,
# two files at a time, and their output is printed when they end.
page_log=build/check-page-tests.log
mkdir -p build
scripts/phase.sh "$phases" "page tests (beside)" "${make[@]}" page-test PAGE_SUITES='tests/ui/*.test.mjs' PAGE_JOBS=2 \
  >"$page_log" 2>&1 &
pages=$!
phase "sanitizer build" "${make[@]}" asan-build
if [ ${#failed[@]} -eq 0 ]; then
  phase "unit tests (sanitizers)" "${make[@]}" asan-unit-test
  if [ ${#files[@]} -gt 0 ]; then
    # Suites with memory bounds (they read ASAN_OPTIONS) hold them on the plain program only.
    plain=($(grep -l ASAN_OPTIONS "${files[@]}" | sed 's/^/plain:/'))
    [ ${#plain[@]} -eq 0 ] || phase "plain program build" "${make[@]}" plain-build
    echo "make check: real-window suites: ${suites[*]}"
    phase "real-window: ${suites[*]}" "${make[@]}" e2e-run SUITES="${files[*]} ${plain[*]}"
  fi
fi
wait "$pages" || failed+=("page tests")
tail -n 12 "$page_log"
scripts/phase.sh "$phases" --table
[ ${#failed[@]} -eq 0 ] || { printf 'make check: failed: %s\n' "${failed[*]}"; exit 1; }
