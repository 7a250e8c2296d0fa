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
# and the Linux packages (real Debian packages, built with dpkg-deb):
#   velumo-VERSION.deb                  prehashed signature; the package "velumo-update-demo"
#                                       (one documentation file), or a copy of DEB when given
#   velumo-VERSION-legacy.deb           the same, plain signature
#   velumo-VERSION-deb.zip              a zip holding a readme and velumo_VERSION_all.deb
#   velumo-VERSION-tampered.deb         changed after it was signed
#   velumo-VERSION-otherkey.deb         signed with a throwaway key, not the update key
#   velumo-VERSION-missing.deb          only its signature exists (the download answers 404)
#   manifest-linux.json                 the static manifest offering velumo-VERSION.deb under
#                                       the keys linux-x86_64-deb and linux-x86_64, with
#                                       URLs under BASE (default https://localhost:8443/packages)
# Usage: make-packages.sh OUTDIR KEYDIR [VERSION [DEB]]   (KEYDIR holds update.key from setup.sh)
set -euo pipefail

if [[ $# -lt 2 || $# -gt 4 ]]; then
  echo "usage: $0 OUTDIR KEYDIR [VERSION [DEB]]" >&2
  exit 2
fi
out=$1
key=$2/update.key
version=${3:-1.0.2}
deb=${4:-}
base=${BASE:-https://localhost:8443/packages}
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

# --- Linux ---------------------------------------------------------------------
debian() { # FILE LABEL: a Debian package that installs one documentation file
  local root=$tmp/deb-$2
  mkdir -p "$root/DEBIAN" "$root/usr/share/doc/velumo-update-demo"
  cat >"$root/DEBIAN/control" <<CONTROL
Package: velumo-update-demo
Version: $version
Architecture: all
Maintainer: Velumo developers <velumo@qov.cz>
Description: update package of the Velumo development service ($2)
 Stands in for a Velumo update in tests and demonstrations.
CONTROL
  printf 'Velumo %s update package (%s)\n' "$version" "$2" >"$root/usr/share/doc/velumo-update-demo/README"
  dpkg-deb --root-owner-group -Zxz --build "$root" "$1" >/dev/null
}
if [[ -n $deb ]]; then
  cp "$deb" "$p.deb"
else
  debian "$p.deb" prehashed
fi
sign "$p.deb"

cp "$p.deb" "$p-legacy.deb"
sign "$p-legacy.deb" -l

mkdir -p "$tmp/debzip"
debian "$tmp/debzip/velumo_${version}_all.deb" zipped
printf 'Velumo %s\n' "$version" >"$tmp/debzip/readme.txt"
rm -f "$p-deb.zip"
(cd "$tmp/debzip" && zip -q -X "$tmp/deb.zip" readme.txt "velumo_${version}_all.deb")
mv "$tmp/deb.zip" "$p-deb.zip"
sign "$p-deb.zip"

debian "$p-tampered.deb" tampered
sign "$p-tampered.deb"
printf 'X' | dd of="$p-tampered.deb" bs=1 seek=$(( $(stat -c %s "$p-tampered.deb") - 10 )) conv=notrunc status=none

debian "$p-otherkey.deb" otherkey
"$MINISIGN" -S -s "$tmp/other.key" -m "$p-otherkey.deb" >/dev/null

debian "$tmp/missing.deb" missing
"$MINISIGN" -S -s "$key" -m "$tmp/missing.deb" -x "$p-missing.deb.minisig" >/dev/null
rm -f "$p-missing.deb"

signature=$(base64 -w0 "$p.deb.minisig")
entry="{\"url\": \"$base/velumo-$version.deb\", \"signature\": \"$signature\"}"
printf '{"version": "%s", "notes": "Velumo %s", "platforms": {"linux-x86_64-deb": %s, "linux-x86_64": %s}}\n' \
  "$version" "$version" "$entry" "$entry" >"$out/manifest-linux.json"

echo "make-packages: $out" >&2
