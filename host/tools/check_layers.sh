#!/usr/bin/env bash
# Checks that every #include "..." in host/src goes to the same layer or a lower one, that
# no file outside a backend's folder includes an adapter header, and that no backend
# includes another's. Prints every
# offending line and exits 1 when there is one. Usage: check_layers.sh [host/src folder]
#
# Layers, lowest first (a file may include its own layer and those below it):
#   0 core      primitives (and the generated velumo/ constants)
#   1 model     value types the ports and the services share (images, menus, window settings)
#   2 assets    serving the embedded page
#   3 bridge    call types, dispatcher, gate, argument readers, channels
#   4 ports     ports/*.h (+ their helpers ports/*.cpp): interfaces, no toolkit
#   5 services  services/<name>/
#   6 backends  backends/<backend>/: the adapters and the backend's make_ports (linux, windows)
#   7 app       app/: configuration context, services wired to ports, the window's run
#   8 top       main.cpp, lib.cpp, lib.h
set -u
src="${1:-$(cd "$(dirname "$0")/../src" && pwd)}"
cd "$src" || exit 2

# The layer of a path relative to src/ (a file, or the target of an include), into $layer.
# A variable, not a command substitution: this runs for every include, and a subshell each
# time made the check take seconds.
layer_of() {
  case "$1" in
    velumo/*|core/*) layer=0 ;;
    model/*) layer=1 ;;
    assets/*) layer=2 ;;
    bridge/*) layer=3 ;;
    backends/linux/*|backends/windows/*) layer=6 ;;
    ports/*/*) layer=unknown ;;
    ports/*) layer=4 ;;
    services/*) layer=5 ;;
    app/*) layer=7 ;;
    main.cpp|lib.cpp|lib.h) layer=8 ;;
    *) layer=unknown ;;
  esac
}

is_backend() {
  case "$1" in backends/*) return 0 ;; esac
  return 1
}

# The backend folder of a path ("backends/linux"), into $backend; empty outside one.
backend_of() {
  backend=""
  [[ $1 =~ ^(backends/[^/]+)/ ]] && backend=${BASH_REMATCH[1]}
}

status=0
while IFS= read -r file; do
  file="${file#./}"
  layer_of "$file"; from=$layer
  if [ "$from" = unknown ]; then
    echo "$file: in no layer (add its folder to tools/check_layers.sh)"
    status=1
    continue
  fi
  while IFS= read -r line; do
    number="${line%%:*}"
    [[ $line =~ ^[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]+\"([^\"]+)\" ]] && target=${BASH_REMATCH[1]}
    layer_of "$target"; to=$layer
    if [ "$to" = unknown ]; then
      echo "$file:$number: includes \"$target\", which is in no layer"
      status=1
    elif [ "$to" -gt "$from" ]; then
      echo "$file:$number: includes \"$target\" from a higher layer ($to > $from)"
      status=1
    elif is_backend "$target" && ! is_backend "$file"; then
      echo "$file:$number: includes the adapter header \"$target\" outside a backend's folder"
      status=1
    elif is_backend "$target"; then
      backend_of "$file"; mine=$backend
      backend_of "$target"
      if [ "$backend" != "$mine" ]; then
        echo "$file:$number: includes \"$target\" of another backend"
        status=1
      fi
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"' "$file")
done < <(find . -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

[ "$status" -eq 0 ] && echo "layers: every include goes down"
exit "$status"
