#!/usr/bin/env bash
# The layer check against small trees, so that none of its rules can stop working unseen:
# each case writes a tree of one-line files into a fresh folder, runs the check on it and
# compares its whole output and its exit status. Run by CTest (layers_self_test).
# Usage: check_layers_test.sh [tools/check_layers.sh]
set -u
check="${1:-$(cd "$(dirname "$0")/../../tools" && pwd)/check_layers.sh}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
ok="layers: every include goes down; only the backends include system headers"
port=": outside src/backends/ the system is reached through a port (src/ports/)"

# case NAME EXPECTED_STATUS EXPECTED_OUTPUT FILE=LINE...
# Each FILE (relative to src/) holds LINE and nothing else; "\n" in LINE starts a new line.
case_of() {
  local name=$1 status=$2 expected=$3
  shift 3
  local tree="$work/$name"
  mkdir -p "$tree"
  for spec in "$@"; do
    mkdir -p "$tree/$(dirname "${spec%%=*}")"
    printf '%b\n' "${spec#*=}" >"$tree/${spec%%=*}"
  done
  local output actual
  output=$(bash "$check" "$tree" 2>&1)
  actual=$?
  if [ "$actual" != "$status" ] || [ "$output" != "$expected" ]; then
    printf 'FAIL %s\n  status %s, expected %s\n  output:\n%s\n  expected:\n%s\n' \
      "$name" "$actual" "$status" "$output" "$expected"
    failures=$((failures + 1))
  fi
}

# The standard library and the portable libraries anywhere; system headers in a backend.
case_of clean 0 "$ok" \
  'core/a.cpp=#include <vector>\n#include <cstdio>\n#include <stdlib.h>\n#include <sodium.h>\n#include <zip.h>\n#include <nlohmann/json.hpp>' \
  'services/fs/b.cpp=#include "core/a.h"\n#include "ports/file_system.h"\n#include <brotli/decode.h>' \
  'backends/linux/posix/c.cpp=#include <unistd.h>\n#include <sys/stat.h>\n#include <pthread.h>\n#include "ports/file_system.h"' \
  'backends/linux/gtk/d.cpp=#include <gtk/gtk.h>\n#include <webkit2/webkit2.h>\n#include <libsecret/secret.h>\n#include <gio/gio.h>' \
  'backends/linux/curl/e.cpp=#include <curl/curl.h>' \
  'backends/windows/f.cpp=#include <windows.h>\n#include <winhttp.h>\n#include <WebView2.h>' \
  'core/commented.cpp=// #include <unistd.h>\n/* #include <windows.h> */'

# One line for every offending include, each with its family; every layer above the
# backends, the top files included.
case_of posix 1 "core/random.cpp:1: includes <sys/random.h>, a POSIX system header$port
lib.cpp:2: includes <signal.h>, a POSIX system header$port
services/fs/io.cpp:1: includes <unistd.h>, a POSIX system header$port
services/fs/io.cpp:2: includes <fcntl.h>, a POSIX system header$port
services/fs/io.cpp:4: includes <dirent.h>, a POSIX system header$port
services/process/run.cpp:1: includes <spawn.h>, a POSIX system header$port
services/process/run.cpp:2: includes <poll.h>, a POSIX system header$port
services/process/run.cpp:3: includes <pthread.h>, a POSIX system header$port" \
  'services/fs/io.cpp=#include <unistd.h>\n#include <fcntl.h>\n#include <string>\n  #  include <dirent.h>  // listing' \
  'services/process/run.cpp=#include <spawn.h>\n#include <poll.h>\n#include<pthread.h>' \
  'core/random.cpp=#include <sys/random.h>' \
  'lib.cpp=#include <cstdio>\n#include <signal.h>'

case_of win32 1 "app/start.cpp:1: includes <windows.h>, a Win32 header$port
app/start.cpp:2: includes <Windows.h>, a Win32 header$port
ports/shell.h:1: includes <WebView2.h>, a Win32 header$port
services/desktop/show.cpp:1: includes <shlobj.h>, a Win32 header$port
services/updater/http.cpp:1: includes <winhttp.h>, a Win32 header$port
services/updater/http.cpp:2: includes <wrl/client.h>, a Win32 header$port" \
  'app/start.cpp=#include <windows.h>\n#include <Windows.h>' \
  'ports/shell.h=#include <WebView2.h>' \
  'services/desktop/show.cpp=#include <shlobj.h>' \
  'services/updater/http.cpp=#include <winhttp.h>\n#include <wrl/client.h>'

case_of toolkit 1 "bridge/a.cpp:1: includes <glib.h>, a toolkit header$port
model/b.h:1: includes <gdk/gdk.h>, a toolkit header$port
ports/c.h:1: includes <gtk/gtk.h>, a toolkit header$port
ports/c.h:2: includes <webkit2/webkit2.h>, a toolkit header$port
services/host/d.cpp:1: includes <libsecret/secret.h>, a toolkit header$port
services/updater/e.cpp:1: includes <curl/curl.h>, a toolkit header$port
services/updater/e.cpp:2: includes <gio/gio.h>, a toolkit header$port" \
  'bridge/a.cpp=#include <glib.h>' \
  'model/b.h=#include <gdk/gdk.h>' \
  'ports/c.h=#include <gtk/gtk.h>\n#include <webkit2/webkit2.h>' \
  'services/host/d.cpp=#include <libsecret/secret.h>' \
  'services/updater/e.cpp=#include <curl/curl.h>\n#include <gio/gio.h>'

# The include rules that were there before it.
# (Files in no layer are named first.)
case_of includes 1 "extra/w.cpp: in no layer (add its folder to tools/check_layers.sh)
app/x.cpp:1: includes the adapter header \"backends/linux/gtk/gtk_shell.h\" outside a backend's folder
backends/windows/y.cpp:1: includes \"backends/linux/posix/posix_walk.h\" of another backend
core/z.cpp:1: includes \"services/fs/fs_service.h\" from a higher layer (5 > 0)
core/z.cpp:2: includes \"nowhere/a.h\", which is in no layer" \
  'app/x.cpp=#include "backends/linux/gtk/gtk_shell.h"' \
  'backends/windows/y.cpp=#include "backends/linux/posix/posix_walk.h"' \
  'core/z.cpp=#include "services/fs/fs_service.h"\n#include "nowhere/a.h"' \
  'extra/w.cpp=#include <unistd.h>'

if [ "$failures" -gt 0 ]; then
  echo "check_layers_test: $failures case(s) failed"
  exit 1
fi
echo "check_layers_test: every case as expected"
