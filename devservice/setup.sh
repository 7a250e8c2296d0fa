#!/usr/bin/env bash
# Makes the TLS material and the update-signing key the devservice and the
# tests use, in OUTDIR (a build folder; its secrets are never committed):
#   ca.crt ca.key                      local CA the tests and `make run` trust; name-
#                                      constrained to localhost, 127.0.0.1 and ::1
#   localhost.crt localhost.key        server certificate signed by that CA
#   untrusted-ca.crt untrusted-ca.key  a second, unrelated CA ...
#   untrusted-localhost.crt/.key       ... and a localhost certificate it signed
#   update.pub update.key              minisign key pair (no password)
# Idempotent: material that exists and is still valid is kept, so a trusted CA
# or a public key built into the program stays the same across runs.
set -euo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: $0 OUTDIR" >&2
  exit 2
fi
out=$1
mkdir -p "$out"
umask 077
# Several test runs may set up the same folder at once.
exec 9>"$out/.setup.lock"
flock 9
MINISIGN=${MINISIGN:-/usr/bin/minisign}
# Certificates must stay valid at least this long, else they are remade.
MIN_SECONDS_LEFT=$((7 * 24 * 3600))
# The trusted CA lives in the system store, and whoever reads its key in the build folder
# can sign with it: it is limited to the names the dev service answers on and lives only a
# few months (remade, and trusted again by scripts/dev-trust.sh, when it runs out).
CA_DAYS=90
LEAF_DAYS=60
NAME_CONSTRAINTS="critical,permitted;DNS:localhost,permitted;IP:127.0.0.1/255.255.255.255,permitted;IP:::1/ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"

ca_valid() { # NAME
  local crt="$out/$1.crt" key="$out/$1.key"
  [[ -s $crt && -s $key ]] || return 1
  openssl x509 -in "$crt" -noout -checkend "$MIN_SECONDS_LEFT" >/dev/null 2>&1 || return 1
  openssl x509 -in "$crt" -noout -ext basicConstraints 2>/dev/null | grep -q 'CA:TRUE' || return 1
  # A CA made before the names were constrained, or living longer, is replaced.
  openssl x509 -in "$crt" -noout -ext nameConstraints 2>/dev/null | grep -q 'DNS:localhost' || return 1
  openssl x509 -in "$crt" -noout -checkend $(((CA_DAYS + 1) * 24 * 3600)) >/dev/null 2>&1 && return 1
  key_matches "$crt" "$key"
}

key_matches() { # CRT KEY
  local a b
  a=$(openssl x509 -in "$1" -noout -pubkey 2>/dev/null) || return 1
  b=$(openssl pkey -in "$2" -pubout 2>/dev/null) || return 1
  [[ -n $a && $a == "$b" ]]
}

leaf_valid() { # CA_NAME LEAF_NAME
  local crt="$out/$2.crt" key="$out/$2.key"
  [[ -s $crt && -s $key ]] || return 1
  openssl verify -CAfile "$out/$1.crt" -purpose sslserver "$crt" >/dev/null 2>&1 || return 1
  openssl x509 -in "$crt" -noout -checkend "$MIN_SECONDS_LEFT" >/dev/null 2>&1 || return 1
  openssl x509 -in "$crt" -noout -checkhost localhost 2>/dev/null | grep -q 'does match' || return 1
  openssl x509 -in "$crt" -noout -checkip 127.0.0.1 2>/dev/null | grep -q 'does match' || return 1
  key_matches "$crt" "$key"
}

make_ca() { # NAME COMMON_NAME
  local tmp
  tmp=$(mktemp -d)
  openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$tmp/key" 2>/dev/null
  openssl req -x509 -new -key "$tmp/key" -sha256 -days "$CA_DAYS" -subj "/O=Velumo development/CN=$2" \
    -addext "basicConstraints=critical,CA:TRUE,pathlen:0" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -addext "nameConstraints=$NAME_CONSTRAINTS" \
    -addext "subjectKeyIdentifier=hash" \
    -out "$tmp/crt"
  mv "$tmp/key" "$out/$1.key"
  mv "$tmp/crt" "$out/$1.crt"
  rm -rf "$tmp"
  echo "setup: made CA $out/$1.crt" >&2
}

make_leaf() { # CA_NAME LEAF_NAME
  local tmp
  tmp=$(mktemp -d)
  openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$tmp/key" 2>/dev/null
  openssl req -new -key "$tmp/key" -subj "/O=Velumo development/CN=localhost" -out "$tmp/csr"
  cat >"$tmp/ext" <<'EXT'
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=serverAuth
subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1
subjectKeyIdentifier=hash
authorityKeyIdentifier=keyid
EXT
  # Shorter than the CA's life, so that the leaf never outlives its issuer.
  openssl x509 -req -in "$tmp/csr" -CA "$out/$1.crt" -CAkey "$out/$1.key" -CAcreateserial \
    -CAserial "$tmp/srl" -sha256 -days "$LEAF_DAYS" -extfile "$tmp/ext" -out "$tmp/crt" 2>/dev/null
  mv "$tmp/key" "$out/$2.key"
  mv "$tmp/crt" "$out/$2.crt"
  rm -rf "$tmp"
  echo "setup: made server certificate $out/$2.crt" >&2
}

ensure_pair() { # CA_NAME CA_COMMON_NAME LEAF_NAME
  if ! ca_valid "$1"; then
    make_ca "$1" "$2"
    make_leaf "$1" "$3"
  elif ! leaf_valid "$1" "$3"; then
    make_leaf "$1" "$3"
  fi
}

ensure_pair ca "Velumo development CA" localhost
ensure_pair untrusted-ca "Velumo untrusted test CA" untrusted-localhost

update_key_valid() {
  [[ -s $out/update.pub && -s $out/update.key ]] || return 1
  # Second line of a minisign public key: base64 of "Ed" + 8-byte id + 32-byte key.
  local line
  line=$(sed -n 2p "$out/update.pub")
  [[ ${#line} -eq 56 ]] && [[ $(printf '%s' "$line" | base64 -d 2>/dev/null | head -c 2) == Ed ]]
}

if ! update_key_valid; then
  if [[ ! -x $MINISIGN ]]; then
    echo "setup: waiting for $MINISIGN to be installed..." >&2
    for _ in $(seq 1 120); do
      [[ -x $MINISIGN ]] && break
      sleep 5
    done
    [[ -x $MINISIGN ]] || { echo "setup: $MINISIGN not found (apt-get install minisign)" >&2; exit 1; }
  fi
  rm -f "$out/update.pub" "$out/update.key"
  "$MINISIGN" -G -W -p "$out/update.pub" -s "$out/update.key" >/dev/null
  echo "setup: made update signing key $out/update.pub" >&2
fi

chmod 600 "$out"/*.key
chmod 644 "$out"/*.crt "$out/update.pub"
