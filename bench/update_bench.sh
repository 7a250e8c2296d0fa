#!/usr/bin/env bash
# Makes a 100 MiB NSIS-like package, signs it (prehashed) with the dev update key, serves
# it over HTTPS on a free local port and runs velumo_bench_update against it. The server is
# the devservice (default) or, with SERVER=openssl, `openssl s_server -WWW`, a static
# server that sends no Content-Length (so the array grows as the body arrives).
# Usage: bench/update_bench.sh BUILD_DIR [SIZE_MIB]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/test}
size=${2:-100}
certs=$root/build/devcerts
tmp=$(mktemp -d)
svc=
cleanup() { [[ -n $svc ]] && kill "$svc" 2>/dev/null; rm -rf "$tmp"; }
trap cleanup EXIT

mkdir -p "$tmp/packages"
pkg=$tmp/packages/velumo-bench-setup.exe
{ printf 'MZ'; head -c $((size * 1024 * 1024 - 2)) /dev/urandom; } >"$pkg"
minisign -S -s "$certs/update.key" -m "$pkg" >/dev/null
if [[ ${SERVER:-devservice} == openssl ]]; then
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  (cd "$tmp/packages" && exec openssl s_server -WWW -quiet -accept "127.0.0.1:$port" \
    -cert "$certs/localhost.crt" -key "$certs/localhost.key" >/dev/null 2>&1) &
  svc=$!
  for _ in $(seq 1 100); do curl -sf -o /dev/null -r 0-0 "https://localhost:$port/velumo-bench-setup.exe.minisig" && break; sleep 0.1; done
  echo "update_bench: openssl s_server -WWW on https://localhost:$port"
  "$build/velumo_bench_update" "https://localhost:$port/velumo-bench-setup.exe" "$pkg" "$pkg.minisig" "$certs/update.pub" 3
  exit 0
fi
cat >"$tmp/config.json" <<JSON
{"model": "bench", "tokenLifetimeSeconds": 60, "allowedOrigins": [], "users": [], "release": null, "packagesDir": "packages"}
JSON
node "$root/devservice/server.mjs" --config "$tmp/config.json" --certs "$certs" --port 0 --quiet >"$tmp/svc.out" &
svc=$!
for _ in $(seq 1 100); do grep -q 'listening on' "$tmp/svc.out" && break; sleep 0.1; done
base=$(sed -n 's/.*listening on //p' "$tmp/svc.out")
[[ -n $base ]] || { echo "update_bench: the devservice did not start" >&2; exit 1; }
echo "update_bench: devservice on $base"
"$build/velumo_bench_update" "$base/packages/velumo-bench-setup.exe" "$pkg" "$pkg.minisig" "$certs/update.pub" 3
