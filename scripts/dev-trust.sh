#!/usr/bin/env bash
# Makes this machine trust the dev service's local CA (and only that one extra CA):
# WebKit (GnuTLS) and libcurl then validate the dev service's certificate as usual,
# without any switch that turns validation off. The file is named after the CA's
# fingerprint, so several checkouts on one machine each keep their own CA trusted.
set -euo pipefail
ca="$1"
fingerprint=$(openssl x509 -in "$ca" -noout -fingerprint -sha256 | sed 's/.*=//; s/://g' | cut -c1-16)
target="/usr/local/share/ca-certificates/velumo-dev-ca-${fingerprint}.crt"
if [ -f "$target" ] && cmp -s "$ca" "$target"; then exit 0; fi
SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
$SUDO install -m 0644 "$ca" "$target"
$SUDO update-ca-certificates >/dev/null 2>&1
echo "Trusted the dev service CA ($target)"
