#!/usr/bin/env bash
# Checks that every #include "..." in host/src goes to the same layer or a lower one, that
# no file outside a backend's folder includes an adapter header, that no backend includes
# another's, and that no file outside src/backends/ includes a system or toolkit header
# (#include <...>: POSIX, Win32, GTK/GLib/GIO/WebKit/libsecret/libcurl and the like; the
# standard library and the portable libraries the core links are fine). Prints one line
# for every offending include and exits 1 when there is one.
# Usage: check_layers.sh [host/src folder]   (tests/tools/check_layers_test.sh tests it)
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

# The family of a system or toolkit header named by #include <$1>, into $family; empty for
# the standard library and the portable libraries (nlohmann/json, libsodium, libzip, Brotli).
system_header_family() {
  family=""
  local name=${1,,}  # Win32's names come in any case (Windows.h, WebView2.h)
  case "$name" in
    unistd.h|fcntl.h|dirent.h|spawn.h|poll.h|signal.h|pthread.h|sched.h|semaphore.h|termios.h|pwd.h|grp.h|\
    dlfcn.h|syslog.h|netdb.h|ifaddrs.h|resolv.h|fnmatch.h|glob.h|wordexp.h|libgen.h|utime.h|utmp.h|utmpx.h|\
    mntent.h|ftw.h|aio.h|mqueue.h|err.h|execinfo.h|link.h|paths.h|ucontext.h|getopt.h|strings.h|malloc.h|\
    sys/*|netinet/*|arpa/*|net/*|linux/*|asm/*|bits/*)
      family="a POSIX system header" ;;
    windows.h|win*.h|windef.h|minwindef.h|ntdef.h|ntstatus.h|shlobj.h|shlobj_core.h|shellapi.h|shlwapi.h|\
    shobjidl.h|shobjidl_core.h|shtypes.h|knownfolders.h|objbase.h|combaseapi.h|unknwn.h|ole2.h|oleauto.h|\
    oaidl.h|objidl.h|propvarutil.h|propkey.h|commctrl.h|commdlg.h|dwmapi.h|uxtheme.h|bcrypt.h|ncrypt.h|\
    wincrypt.h|ws2tcpip.h|iphlpapi.h|tlhelp32.h|psapi.h|userenv.h|aclapi.h|accctrl.h|sddl.h|lmcons.h|\
    versionhelpers.h|fileapi.h|handleapi.h|processthreadsapi.h|synchapi.h|memoryapi.h|stringapiset.h|\
    errhandlingapi.h|libloaderapi.h|sysinfoapi.h|securitybaseapi.h|appmodel.h|roapi.h|initguid.h|guiddef.h|\
    rpc.h|rpcndr.h|comdef.h|comip.h|atlbase.h|dbghelp.h|mmsystem.h|tchar.h|io.h|direct.h|process.h|conio.h|\
    webview2.h|webview2environmentoptions.h|wrl.h|wrl/*|winrt/*|d2d1*.h|d3d*.h|dxgi*.h|wincodec.h)
      family="a Win32 header" ;;
    gtk/*|gdk/*|gdk-pixbuf/*|gdkx.h|glib.h|glib/*|glib-object.h|glib-unix.h|gobject/*|gio/*|gmodule.h|\
    webkit2/*|webkit/*|wpe/*|javascriptcore/*|jsc/*|libsecret/*|curl/*|libsoup/*|cairo.h|cairo/*|pango/*|\
    atk/*|x11/*|xcb/*|wayland-*|dbus/*|systemd/*|libnotify/*|appindicator*)
      family="a toolkit header" ;;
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
# Every source file has a layer. Every include line of them all comes from one grep (a
# process per file made the check take seconds), in file and line order.
sources=(-name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' -o -name '*.inl')
declare -A layered
while IFS= read -r file; do
  file="${file#./}"
  layer_of "$file"
  if [ "$layer" = unknown ]; then
    echo "$file: in no layer (add its folder to tools/check_layers.sh)"
    status=1
  else
    layered[$file]=$layer
  fi
done < <(find . -type f \( "${sources[@]}" \) | sort)

include='^[[:space:]]*#[[:space:]]*include[[:space:]]*'
while IFS= read -r line; do
  line="${line#./}"
  file="${line%%:*}"
  line="${line#*:}"
  number="${line%%:*}"
  text="${line#*:}"
  from=${layered[$file]-}
  [ -n "$from" ] || continue
  if [[ $text =~ $include\"([^\"]+)\" ]]; then
    target=${BASH_REMATCH[1]}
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
  elif [[ $text =~ $include\<[[:space:]]*([^\>[:space:]]+)[[:space:]]*\> ]] && ! is_backend "$file"; then
    # Above the backends the system is reached through the ports.
    header=${BASH_REMATCH[1]}
    system_header_family "$header"
    if [ -n "$family" ]; then
      echo "$file:$number: includes <$header>, $family: outside src/backends/ the system is reached through a port (src/ports/)"
      status=1
    fi
  fi
done < <(find . -type f \( "${sources[@]}" \) -exec grep -nHE "$include[\"<]" {} + | sort -t: -k1,1 -k2,2n)

[ "$status" -eq 0 ] && echo "layers: every include goes down; only the backends include system headers"
exit "$status"
