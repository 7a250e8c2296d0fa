#!/usr/bin/env bash
# Builds the update packages that the devservice offers in tests and `make run`,
# each signed with Debian's minisign and the update key made by setup.sh:
#   velumo-VERSION-setup.exe            NSIS-like installer ("MZ"), prehashed signature ("ED")
#   velumo-VERSION-legacy-setup.exe     the same kind, plain signature ("Ed", minisign -l)
#   velumo-VERSION.zip                  a zip holding Velumo_VERSION_x64-setup.exe and a readme
#   velumo-VERSION-tampered-setup.exe   changed after it was signed
#   velumo-VERSION-otherkey-setup.exe   signed with a throwaway key, not the update key
#   velumo-VERSION-missing-setup.exe    only its signature exists (the download answers 404)
#   velumo-VERSION-script.sh            a signed file of no installer kind
# Usage: make-packages.sh OUTDIR KEYDIR [VERSION]   (KEYDIR holds update.key from setup.sh)
set -euo pipefail

if [[ $# -lt 2 || $# -gt 3 ]]; then
  echo "usage: $0 OUTDIR KEYDIR [VERSION]" >&2
  exit 2
fi
out=$1
key=$2/update.key
version=${3:-1.0.2}
MINISIGN=${MINISIGN:-/usr/bin/minisign}
[[ -s $key ]] || { echo "make-packages: $key not found (run devservice/setup.sh $2)" >&2; exit 1; }
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

sign() { # FILE [minisign options]
  local file=$1
  shift
  "$MINISIGN" -S -s "$key" -m "$file" -t "velumo $version $(basename "$file")" "$@" >/dev/null
}

installer() { # FILE LABEL: "MZ" and an NSIS-like body of about 64 KiB
  { printf 'MZ\x90\x00\x03\x00\x00\x00'; printf 'Velumo %s installer (%s)\n' "$version" "$2"; head -c 65536 /dev/urandom; } >"$1"
}

p=$out/velumo-$version
installer "$p-setup.exe" prehashed
sign "$p-setup.exe"

installer "$p-legacy-setup.exe" legacy
sign "$p-legacy-setup.exe" -l

mkdir -p "$tmp/zip"
installer "$tmp/zip/Velumo_${version}_x64-setup.exe" zipped
printf 'Velumo %s\n' "$version" >"$tmp/zip/readme.txt"
rm -f "$p.zip"
(cd "$tmp/zip" && zip -q -X "$tmp/pkg.zip" readme.txt "Velumo_${version}_x64-setup.exe")
mv "$tmp/pkg.zip" "$p.zip"
sign "$p.zip"

installer "$p-tampered-setup.exe" tampered
sign "$p-tampered-setup.exe"
printf 'X' | dd of="$p-tampered-setup.exe" bs=1 seek=100 conv=notrunc status=none

installer "$p-otherkey-setup.exe" otherkey
"$MINISIGN" -G -W -p "$tmp/other.pub" -s "$tmp/other.key" >/dev/null
"$MINISIGN" -S -s "$tmp/other.key" -m "$p-otherkey-setup.exe" >/dev/null

installer "$tmp/missing-setup.exe" missing
"$MINISIGN" -S -s "$key" -m "$tmp/missing-setup.exe" -x "$p-missing-setup.exe.minisig" >/dev/null
rm -f "$p-missing-setup.exe"

printf '#!/bin/sh\necho velumo %s\n' "$version" >"$p-script.sh"
sign "$p-script.sh"

echo "make-packages: $out" >&2
