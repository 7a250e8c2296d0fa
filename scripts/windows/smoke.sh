#!/usr/bin/env bash
# Proof of the Windows toolchain (scripts/windows/setup.sh must have run: `make windows-smoke`):
# 1. builds scripts/windows/smoke with host/cmake/mingw-w64-x86_64.cmake into
#    build/windows/smoke and runs its GoogleTest program under Wine through ctest;
# 2. checks how WinHTTP under Wine trusts a certificate authority of the host: a throwaway CA,
#    name-constrained like the dev service's (devservice/setup.sh), signs a localhost
#    certificate that `openssl s_server` presents, and winhttp_get.exe fetches from it with the
#    CA absent from the host's store, then added to /usr/local/share/ca-certificates, then
#    removed again (needs root; skipped otherwise). What it shows: each Wine process's crypt32
#    reads the host's store as update-ca-certificates writes it (the bundle
#    /etc/ssl/certs/ca-certificates.crt; a file in /usr/local/share/ca-certificates alone is not
#    enough) and adds its certificates to the Root store's registry keys, volatile ones that
#    live as long as the wineserver and never reach the prefix's files. So a CA added to the
#    host's store is trusted by the next Wine program at once; a removed one stays trusted until
#    the wineserver ends (`wineserver -k`, or a few seconds after the last Wine program).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$root/build/windows/smoke
wine=$here/wine.sh

nice -n 10 cmake -S "$here/smoke" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/host/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
nice -n 10 cmake --build "$build" -j2 -- --no-print-directory >/dev/null
(cd "$build" && ctest --output-on-failure)

[ "$(id -u)" -eq 0 ] || { echo "smoke: the certificate check needs root (it changes the system trust store); skipped"; exit 0; }
tmp=$(mktemp -d)
store_cert=/usr/local/share/ca-certificates/velumo-wine-check.crt
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null
  if [ -f "$store_cert" ]; then
    rm -f "$store_cert"
    update-ca-certificates >/dev/null 2>&1 || true
  fi
  "$wine" --tool wineserver -k 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

constraints="critical,permitted;DNS:localhost,permitted;IP:127.0.0.1/255.255.255.255,permitted;IP:::1/ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$tmp/ca.key" 2>/dev/null
openssl req -x509 -new -key "$tmp/ca.key" -sha256 -days 1 -subj "/O=Velumo development/CN=Velumo Wine check CA" \
  -addext "basicConstraints=critical,CA:TRUE,pathlen:0" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -addext "nameConstraints=$constraints" -addext "subjectKeyIdentifier=hash" -out "$tmp/ca.crt" 2>/dev/null
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$tmp/leaf.key" 2>/dev/null
openssl req -new -key "$tmp/leaf.key" -subj "/CN=localhost" -out "$tmp/leaf.csr" 2>/dev/null
printf '%s\n' "basicConstraints=critical,CA:FALSE" "keyUsage=critical,digitalSignature" "extendedKeyUsage=serverAuth" \
  "subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1" >"$tmp/leaf.ext"
openssl x509 -req -in "$tmp/leaf.csr" -CA "$tmp/ca.crt" -CAkey "$tmp/ca.key" -CAcreateserial -days 1 -sha256 \
  -extfile "$tmp/leaf.ext" -out "$tmp/leaf.crt" 2>/dev/null

# -HTTP serves files that hold their own headers: a body with a length (a body that ends with
# the connection, as -www sends, stalls Wine's WinHTTP after its first 4 KiB).
printf 'HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 3\r\n\r\nok\n' >"$tmp/ok"
port=$((20000 + RANDOM % 20000))
(cd "$tmp" && exec openssl s_server -quiet -HTTP -accept "$port" -cert leaf.crt -key leaf.key >/dev/null 2>&1) &
server=$!
for _ in $(seq 50); do
  openssl s_client -connect "localhost:$port" </dev/null >/dev/null 2>&1 && break
  sleep 0.1
done

get() { # LABEL: one GET from the local server under Wine, its answer printed
  local answer
  answer=$("$wine" "$build/winhttp_get.exe" "https://localhost:$port/ok" | tr -d '\r') || true
  printf '  %-58s %s\n' "$1" "$answer"
  last=$answer
}
# A new wineserver, kept running until the next one (not only while a program runs).
restart_wine() {
  "$wine" --tool wineserver -k 2>/dev/null || true
  "$wine" --tool wineserver -p
}
fail=0
expect() { # PATTERN
  [[ $last == $1 ]] || { echo "    expected: $1"; fail=1; }
}

# Untrusted: Windows fails the request with ERROR_WINHTTP_SECURE_FAILURE (12175); Wine 8's
# WinHTTP logs the chain's ERROR_WINHTTP_SECURE_INVALID_CA and fails with
# ERROR_WINHTTP_SECURE_CHANNEL_ERROR (12157), without the secure-failure callback.
untrusted="error 121[57][57] *"
echo "WinHTTP under Wine, https://localhost:$port/ (CA name-constrained to localhost, 127.0.0.1, ::1):"
restart_wine
get "CA not in the host's store"
expect "$untrusted"
cp "$tmp/ca.crt" "$store_cert"
restart_wine
get "CA file added without update-ca-certificates"
expect "$untrusted"
update-ca-certificates >/dev/null 2>&1
get "CA added (update-ca-certificates), same wineserver"
expect "status 200, body 3 bytes"
restart_wine
get "CA added, new wineserver"
expect "status 200, body 3 bytes"
rm -f "$store_cert"
update-ca-certificates >/dev/null 2>&1
get "CA removed (update-ca-certificates), same wineserver"
expect "status 200, body 3 bytes"
restart_wine
get "CA removed, new wineserver"
expect "$untrusted"
if grep -q "velumo-wine-check\|Velumo Wine check" "$root/build/windows/wine/system.reg"; then
  echo "  the CA was written to the prefix's registry file"; fail=1
fi
exit $fail
