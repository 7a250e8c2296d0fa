#!/usr/bin/env bash
# Runs a command (the HTTPS tests of the WinHTTP client, under Wine) beside the local dev
# service over HTTPS:
#   with_devservice.sh REPOSITORY COMMAND [ARGUMENT...]
# It starts, each on a free port of 127.0.0.1 and each gone when the command ends:
# - the dev service (devservice/server.mjs --control) with the certificate of
#   REPOSITORY/build/devcerts, whose CA the system trusts (make dev-setup; Wine's programs
#   read the host's store), serving a test package from a scratch release folder;
# - its untrusted twin: the same service presenting untrusted-localhost.crt;
# - redirector.mjs, which answers /to?url=U with a redirect to U;
# and tells the command where, in the environment: VELUMO_TEST_SERVICE,
# VELUMO_TEST_UNTRUSTED_SERVICE, VELUMO_TEST_REDIRECTOR (https://localhost:PORT each) and
# VELUMO_TEST_PACKAGE (the package's file name; byte i of its 3 MiB is (7i + 3) mod 251).
set -euo pipefail
repo=$(cd "$1" && pwd)
shift
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
certs=$repo/build/devcerts
for file in localhost.crt localhost.key untrusted-localhost.crt untrusted-localhost.key; do
  [ -f "$certs/$file" ] || { echo "with_devservice: $certs/$file is missing (make dev-setup makes it)" >&2; exit 1; }
done
command -v node >/dev/null || { echo "with_devservice: node is needed for the dev service" >&2; exit 1; }

scratch=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

mkdir -p "$scratch/packages" "$scratch/untrusted"
package=velumo-test-package.bin
node -e '
  const bytes = Buffer.alloc(3 * 1024 * 1024);
  for (let i = 0; i < bytes.length; ++i) bytes[i] = (7 * i + 3) % 251;
  require("fs").writeFileSync(process.argv[1], bytes);' "$scratch/packages/$package"
node -e '
  const [source, target, packages] = process.argv.slice(1);
  const config = JSON.parse(require("fs").readFileSync(source, "utf8"));
  config.packagesDir = packages;
  require("fs").writeFileSync(target, JSON.stringify(config));' \
  "$repo/devservice/config.json" "$scratch/config.json" "$scratch/packages"
cp "$certs/untrusted-localhost.crt" "$scratch/untrusted/localhost.crt"
cp "$certs/untrusted-localhost.key" "$scratch/untrusted/localhost.key"

# start NAME COMMAND...: runs it in the background (in this shell, so that its process is
# ours to stop) and sets `started` to the https URL its first line names.
start() {
  local name=$1
  shift
  "$@" >"$scratch/$name.out" 2>"$scratch/$name.err" &
  pids+=($!)
  for _ in $(seq 300); do
    if started=$(grep -o 'https://localhost:[0-9]*' "$scratch/$name.out" 2>/dev/null); then
      return 0
    fi
    kill -0 "${pids[-1]}" 2>/dev/null || break
    sleep 0.1
  done
  echo "with_devservice: $name did not start:" >&2
  cat "$scratch/$name.err" >&2
  return 1
}

started=""
start service node "$repo/devservice/server.mjs" --config "$scratch/config.json" --certs "$certs" --port 0 \
  --control --quiet
export VELUMO_TEST_SERVICE=$started
start untrusted node "$repo/devservice/server.mjs" --config "$scratch/config.json" --certs "$scratch/untrusted" \
  --port 0 --quiet
export VELUMO_TEST_UNTRUSTED_SERVICE=$started
start redirector node "$here/redirector.mjs" "$certs"
export VELUMO_TEST_REDIRECTOR=$started
export VELUMO_TEST_PACKAGE=$package
"$@"
