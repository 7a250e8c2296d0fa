#!/usr/bin/env bash
# Undoes what scripts/dev-trust.sh did to this machine: every Velumo dev CA leaves the
# system trust store. The build folder's certificates and keys are left for `make clean`.
set -euo pipefail
store=/usr/local/share/ca-certificates
SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
shopt -s nullglob
found=("$store"/velumo-dev-ca-*.crt)
if [ ${#found[@]} -eq 0 ]; then
  echo "No Velumo dev CA is trusted on this machine."
  exit 0
fi
$SUDO rm -f "${found[@]}"
$SUDO update-ca-certificates --fresh >/dev/null 2>&1
printf 'Removed from the trust store: %s\n' "${found[@]}"
