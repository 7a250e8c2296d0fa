#!/usr/bin/env bash
# Makes this machine trust the dev service's local CA (and only that one extra CA):
# WebKit (GnuTLS) and libcurl then validate the dev service's certificate as usual,
# without any switch that turns validation off. The file is named after the CA's
# fingerprint, so several checkouts on one machine each keep their own CA trusted.
#
# The CA is name-constrained to localhost, 127.0.0.1 and ::1 (devservice/setup.sh), so its
# key, which sits in the build folder, cannot vouch for any other site. Dev CAs that are not
# constrained that way (made by older set-ups) or that have run out are taken out of the
# store here. `scripts/dev-untrust.sh` (make dev-untrust) removes every one of them.
set -euo pipefail
ca="$1"
store=/usr/local/share/ca-certificates
SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo

constrained() { # CRT
  openssl x509 -in "$1" -noout -ext nameConstraints 2>/dev/null | grep -q 'DNS:localhost' &&
    openssl x509 -in "$1" -noout -checkend 0 >/dev/null 2>&1
}

if ! constrained "$ca"; then
  echo "dev-trust: $ca is not a name-constrained, current dev CA; not trusting it" >&2
  exit 1
fi

changed=0
for old in "$store"/velumo-dev-ca-*.crt; do
  [ -e "$old" ] || continue
  if ! constrained "$old"; then
    $SUDO rm -f "$old"
    echo "Removed an unconstrained or expired dev CA from the trust store ($old)"
    changed=1
  fi
done

fingerprint=$(openssl x509 -in "$ca" -noout -fingerprint -sha256 | sed 's/.*=//; s/://g' | cut -c1-16)
target="$store/velumo-dev-ca-${fingerprint}.crt"
if ! { [ -f "$target" ] && cmp -s "$ca" "$target"; }; then
  $SUDO install -m 0644 "$ca" "$target"
  echo "Trusted the dev service CA ($target)"
  changed=1
fi
[ "$changed" -eq 0 ] || $SUDO update-ca-certificates --fresh >/dev/null 2>&1
