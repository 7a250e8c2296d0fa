#!/usr/bin/env bash
# The Windows toolchain and third-party libraries of the 64-bit Windows build (mingw-w64,
# posix threads, static runtime). The Debian packages go to the system; what is built or
# fetched goes to the user's cache folder, one folder per set of versions,
# ${XDG_CACHE_HOME:-~/.cache}/velumo/windows-<key> (the key hashes the versions below), so that
# a clean clone of the project (CI clones afresh each run) and every other checkout on the
# machine find it made, and a change of any version makes a new one:
#   deps/     one prefix of static libraries cross-built from Debian's source packages
#             (libsodium, libzip, brotli; GoogleTest/GoogleMock from /usr/src/googletest), with
#             their pkg-config files and CMake packages; nlohmann-json's headers linked in
#   src/      the source packages as `apt-get source` fetched them (apt checks their hashes)
#   nuget/    the WebView2 SDK restored by NuGet (version pinned in webview2-sdk.csproj)
#   wine/     the Wine prefix the Windows programs and tests run in (scripts/windows/wine.sh)
#   stamps/   one file per step, named after the versions it was made from (a step that was
#             interrupted is done again by the next run)
#   versions  what the key was made from, one line each
#   setup-times.tsv  step, seconds, date: how long each step took when it last ran
# The key: the installed versions of the cross compiler, mingw-w64's zlib, Wine, Debian's
# GoogleTest and nlohmann-json, the source packages' versions apt lists, the pinned WebView2
# SDK, and RECIPE below (bumped when a build recipe changes).
# The checkout's build/windows/ links deps, nuget, wine and setup-times.tsv to that folder
# (build/windows/cache is the folder itself); its own build folders (program/, tools/, smoke/)
# stay in the checkout, since a CMake build folder belongs to one source tree. Cache folders
# of other keys that no set-up has used for 14 days are deleted.
# Idempotent and quiet when everything is there: a second run only compares versions.
# Needs root (or sudo) only to install packages and to add the deb-src entry.
set -euo pipefail
shopt -s inherit_errexit
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
CACHE=${XDG_CACHE_HOME:-$HOME/.cache}/velumo
CHECKOUT=$root/build/windows
# Set once the key is known (below): the cache folder, its prefix and its stamps.
W="" PREFIX="" STAMPS=""
TRIPLE=x86_64-w64-mingw32
JOBS=${JOBS:-2}
NICE=(nice -n 10)
SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
APT=($SUDO env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 -qq)
# Bumped when a library's build recipe below changes, so that it is built again (in a new
# cache folder: the recipes are part of its key).
declare -A RECIPE=([libsodium]=1 [libzip]=2 [brotli]=1 [googletest]=1)

packages=(
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix  # the cross compiler, posix thread model
  libz-mingw-w64-dev                                     # zlib for Windows (libzip needs it)
  wine64 wine libgnutls30                                # 64-bit Wine 8 (TLS of WinHTTP through GnuTLS)
  nsis wixl                                              # installers: NSIS, MSI
  cmake make pkg-config autoconf automake libtool        # the cross-builds
  dpkg-dev                                               # dpkg-source, to unpack source packages
  libgtest-dev libgmock-dev                              # /usr/src/googletest, built for Windows too
  nlohmann-json3-dev                                     # header-only JSON, shared by both builds
  openssl ca-certificates                                # the WinHTTP check of scripts/windows/smoke.sh
)
sources=(libsodium libzip brotli)

# One set-up at a time on the machine: they share the cache folders.
mkdir -p "$CACHE"
exec 9>"$CACHE/windows-setup.lock"
flock 9

# Steps timed before the cache folder is known (packages, the deb-src entry) are kept here
# and moved into its setup-times.tsv once it is.
early_times=$CACHE/windows-setup-times.pending
timed() { # NAME COMMAND...: runs COMMAND, records its seconds in setup-times.tsv if it succeeds
  local name=$1 start end times; shift
  start=$(date +%s%N)
  "$@" || return
  end=$(date +%s%N)
  times=${W:+$W/setup-times.tsv}
  times=${times:-$early_times}
  { grep -v "^$name	" "$times" 2>/dev/null || true
    printf '%s\t%s\t%s\n' "$name" "$(((end - start) / 100000000))" "$(date -Iseconds)" |
      awk -F'\t' -v OFS='\t' '{ $2 = sprintf("%.1f", $2 / 10); print }'; } >"$times.new"
  mv "$times.new" "$times"
}

quietly() { # COMMAND...: output only when it fails
  local log
  log=$(mktemp)
  if ! "$@" >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    rm -f "$log"
    echo "windows setup: failed: $*" >&2
    return 1
  fi
  rm -f "$log"
}

# --- Debian packages -------------------------------------------------------------------------
# The installed version of each package of the list (one dpkg-query for all: it is slow).
declare -A installed=()
read_installed() {
  local package version want ok state
  installed=()
  while read -r package version want ok state; do
    [ "$state" = installed ] && installed[$package]=$version
  done < <(dpkg-query -W -f='${Package} ${Version} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
}

missing_packages() {
  local p
  for p in "${packages[@]}"; do
    [ -n "${installed[$p]:-}" ] || echo "$p"
  done
}

install_packages() { # PACKAGE...
  echo "windows setup: installing Debian packages: $*"
  "${APT[@]}" update
  "${APT[@]}" install -y --no-install-recommends "$@" >/dev/null
}

# --- deb-src entry for the release the machine runs, then the source packages ----------------
# Added when apt knows no source package of the list: the same archives, suites, components and
# keys as the machine's own Debian entries, for sources.
add_deb_src() {
  local src=/etc/apt/sources.list.d/debian.sources out=/etc/apt/sources.list.d/debian-src.sources
  if [ ! -f "$out" ] && [ ! -f "${out%.sources}.list" ]; then
    echo "windows setup: adding source package entries ($out)"
    if [ -f "$src" ]; then
      # deb822, Debian 12's own format.
      sed -E 's/^Types:.*/Types: deb-src/' "$src" | $SUDO tee "$out" >/dev/null
    else
      out=${out%.sources}.list
      grep -hE '^[[:space:]]*deb[[:space:]]' /etc/apt/sources.list | sed -E 's/^([[:space:]]*)deb /\1deb-src /' |
        $SUDO tee "$out" >/dev/null
    fi
  fi
  "${APT[@]}" update
}

# The versions of a source package that apt knows, newest first; remembered until apt's
# package lists change (outside any cache folder: they are part of the key).
source_versions() { # NAME
  local cache=$CACHE/apt-source-versions/$1
  mkdir -p "$CACHE/apt-source-versions"
  if [ "$cache" -nt /var/lib/apt/lists ] && [ -s "$cache" ]; then
    cat "$cache"
    return 0
  fi
  source_versions_now "$1" >"$cache.new" && mv "$cache.new" "$cache" && cat "$cache"
}

source_versions_now() { # NAME
  local v sorted=() i
  for v in $(apt-cache showsrc --only-source "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -u); do
    i=${#sorted[@]}
    while [ "$i" -gt 0 ] && dpkg --compare-versions "$v" gt "${sorted[i-1]}"; do
      sorted[i]=${sorted[i-1]}; i=$((i - 1))
    done
    sorted[i]=$v
  done
  printf '%s\n' "${sorted[@]}"
}

fetch_source() { # NAME VERSION: download (checksums verified by apt) and keep in src/
  local name=$1 version=$2 dir=$W/src/$1 log
  [ -f "$dir/${name}_${version#*:}.dsc" ] && return 0
  rm -rf "$dir" && mkdir -p "$dir"
  log=$(mktemp)
  if ! (cd "$dir" && apt-get -qq -o APT::Sandbox::User=root source --only-source --download-only "$name=$version") >"$log" 2>&1; then
    echo "windows setup: $name $version could not be fetched ($({ grep -m1 -oE '[0-9]{3} +[A-Z][A-Za-z ]*[a-z]' "$log" || grep -m1 '^E:' "$log"; } | tr -s ' '))" >&2
    rm -f "$log"
    rm -rf "$dir"
    return 1
  fi
  rm -f "$log"
}

unpack() { # NAME VERSION: a fresh tree in <cache folder>/work/NAME, Debian's patches applied
  local name=$1 version=$2 work=$W/work/$1
  rm -rf "$work" && mkdir -p "$W/work"
  quietly dpkg-source --no-check -x "$W/src/$name/${name}_${version#*:}.dsc" "$work"
  echo "$work"
}

# --- cross-builds ----------------------------------------------------------------------------
TOOLCHAIN=$root/host/cmake/mingw-w64-x86_64.cmake
cmake_cross() { # SOURCE_DIR BUILD_DIR CMAKE_ARGS...
  local src=$1 bld=$2; shift 2
  quietly cmake -S "$src" -B "$bld" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DVELUMO_WINDOWS_DEPS="$PREFIX" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" -DBUILD_SHARED_LIBS=OFF "$@"
  quietly "${NICE[@]}" cmake --build "$bld" -j"$JOBS"
  quietly cmake --install "$bld"
}

build_libsodium() { # SOURCE_DIR (Debian's is the git tree: no configure until autoreconf)
  (cd "$1" &&
    quietly autoreconf -fi &&
    quietly "${NICE[@]}" ./configure --host=$TRIPLE --prefix="$PREFIX" --disable-shared --enable-static \
      --disable-dependency-tracking CC=$TRIPLE-gcc-posix CFLAGS="-O2" &&
    quietly "${NICE[@]}" make -j"$JOBS" &&
    quietly make install &&
    rm -f "$PREFIX/lib/libsodium.la")
}

# Brotli's CMake project always builds DLLs too and names its static libraries *-static:
# only the static ones are built, and installed under the names their .pc files use.
build_brotli() { # SOURCE_DIR
  local src=$1 bld=$1/_build lib
  quietly cmake -S "$src" -B "$bld" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DVELUMO_WINDOWS_DEPS="$PREFIX" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" -DBROTLI_DISABLE_TESTS=ON
  quietly "${NICE[@]}" cmake --build "$bld" -j"$JOBS" --target brotlicommon-static brotlidec-static brotlienc-static
  mkdir -p "$PREFIX/include" "$PREFIX/lib/pkgconfig"
  cp -r "$src/c/include/brotli" "$PREFIX/include/"
  for lib in brotlicommon brotlidec brotlienc; do
    cp "$bld/lib$lib-static.a" "$PREFIX/lib/lib$lib.a"
    cp "$bld/lib$lib.pc" "$PREFIX/lib/pkgconfig/"
  done
}

build_libzip() { # SOURCE_DIR
  # zlib only: no bzip2, lzma or zstd for Windows in Debian, and no encryption (update
  # packages are signed with minisign, not zip-encrypted).
  cmake_cross "$1" "$1/_build" -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
    -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
    -DENABLE_WINDOWS_CRYPTO=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
  # zip.h declares its functions dllimport on Windows unless ZIP_STATIC is defined.
  sed -i -E '/^Cflags:/ { / -DZIP_STATIC/! s/$/ -DZIP_STATIC/ }' "$PREFIX/lib/pkgconfig/libzip.pc"
}

build_googletest() {
  local work=$W/work/googletest
  rm -rf "$work"
  cmake_cross /usr/src/googletest "$work" -DINSTALL_GTEST=ON -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=ON
  rm -rf "$work"
}

# GoogleTest and GoogleMock from Debian's own source in /usr/src/googletest (libgtest-dev).
build_googletest_once() {
  local version stamp
  version=${installed[libgtest-dev]}
  stamp=$STAMPS/googletest-$version-gcc$gcc_version-r${RECIPE[googletest]}
  [ -f "$stamp" ] && return 0
  rm -f "$STAMPS"/googletest-*
  timed "build googletest $version" build_googletest
  touch "$stamp"
}

# Builds the newest version of a source package that can be fetched; a version the archive
# lists but does not serve (seen: a security update whose source the mirror lacks) is
# remembered as such until apt's lists change, and the next older one is built, with a warning.
build_source_package() { # NAME
  local name=$1 version stamp work
  for version in $(source_versions "$name"); do
    stamp=$STAMPS/$name-${version#*:}-gcc${gcc_version}-r${RECIPE[$name]}
    [ -f "$stamp" ] && return 0
    # Tried again once apt's lists change (the archive may serve it by then).
    [ "$STAMPS/unavailable-$name-${version#*:}" -nt /var/lib/apt/lists ] && continue
    if ! timed "fetch $name $version" fetch_source "$name" "$version"; then
      touch "$STAMPS/unavailable-$name-${version#*:}"
      echo "windows setup: building an older version of $name" >&2
      continue
    fi
    rm -f "$STAMPS/$name"-[0-9]*
    work=$(unpack "$name" "$version")
    timed "build $name $version" "build_$name" "$work"
    rm -rf "$work" "$W/work/${name}_"*
    touch "$stamp"
    return 0
  done
  echo "windows setup: no version of the source package $name could be fetched" >&2
  return 1
}

# nlohmann-json is header-only and the same for both builds: the prefix links Debian's headers
# and CMake package files, so that find_package(nlohmann_json) inside the prefix finds them with
# include directories inside the prefix (never /usr/include, which is glibc's).
link_nlohmann_json() {
  local version stamp
  version=${installed[nlohmann-json3-dev]}
  stamp=$STAMPS/nlohmann-json-$version
  [ -f "$stamp" ] && return 0
  rm -f "$STAMPS"/nlohmann-json-*
  mkdir -p "$PREFIX/include" "$PREFIX/share/cmake/nlohmann_json" "$PREFIX/lib/pkgconfig"
  ln -sfn /usr/include/nlohmann "$PREFIX/include/nlohmann"
  rm -f "$PREFIX/share/cmake/nlohmann_json"/*
  ln -s /usr/share/cmake/nlohmann_json/*.cmake "$PREFIX/share/cmake/nlohmann_json/"
  sed -E "s|^prefix=.*|prefix=$PREFIX|" /usr/share/pkgconfig/nlohmann_json.pc >"$PREFIX/lib/pkgconfig/nlohmann_json.pc"
  touch "$stamp"
}

# --- WebView2 SDK through NuGet --------------------------------------------------------------
restore_webview2() {
  local csproj=$here/webview2-sdk.csproj version stamp tfm
  version=$(webview2_version)
  stamp=$STAMPS/webview2-$version
  [ -f "$stamp" ] && [ -f "$W/nuget/microsoft.web.webview2/$version/build/native/include/WebView2.h" ] && return 0
  command -v dotnet >/dev/null || { echo "windows setup: the .NET SDK (dotnet) is needed to restore the WebView2 SDK" >&2; return 1; }
  rm -f "$STAMPS"/webview2-*
  # The project names only the package; the target framework is the installed SDK's own, so
  # that the restore needs nothing else from NuGet.
  tfm=net$(dotnet --version | cut -d. -f1,2)
  timed "nuget restore WebView2 $version" quietly dotnet restore "$csproj" --packages "$W/nuget" \
    -p:TargetFramework="$tfm" -p:BaseIntermediateOutputPath="$W/nuget-obj/" -p:MSBuildProjectExtensionsPath="$W/nuget-obj/"
  ln -sfn "microsoft.web.webview2/$version" "$W/nuget/webview2"
  touch "$stamp"
}

# --- Wine prefix -----------------------------------------------------------------------------
make_wine_prefix() {
  local version stamp prefix=$W/wine
  version=${installed[wine64]}
  stamp=$STAMPS/wine-prefix-$version
  [ -f "$stamp" ] && [ -f "$prefix/system.reg" ] && return 0
  rm -f "$STAMPS"/wine-prefix-*
  rm -rf "$prefix"
  timed "wine prefix $version" make_wine_prefix_now "$prefix"
  touch "$stamp"
}

make_wine_prefix_now() { # PREFIX
  local prefix=$1 link
  # No display: wineboot creates the prefix without showing anything.
  quietly env -u DISPLAY -u WAYLAND_DISPLAY VELUMO_WINEPREFIX="$prefix" "$here/wine.sh" --tool wineboot -i
  quietly env VELUMO_WINEPREFIX="$prefix" "$here/wine.sh" --tool wineserver -w
  # Wine links the profile's Desktop, Documents, Downloads, ... to the user's own folders;
  # the prefix gets folders of its own, so that what a test writes stays inside it.
  for link in "$prefix"/drive_c/users/*/*; do
    [ -L "$link" ] || continue
    rm "$link" && mkdir "$link"
  done
}

# --- the cache folder and the checkout's links to it ----------------------------------------
webview2_version() {
  sed -nE 's/.*Include="Microsoft.Web.WebView2" Version="([^"]+)".*/\1/p' "$here/webview2-sdk.csproj"
}

# What the cache folder's key is made from, one line each.
key_inputs() {
  local p name
  for p in gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 libgtest-dev \
    nlohmann-json3-dev; do
    echo "package $p ${installed[$p]}"
  done
  for name in "${sources[@]}"; do
    echo "source $name $(source_versions "$name" | tr '\n' ' ')"
  done
  for name in $(printf '%s\n' "${!RECIPE[@]}" | sort); do
    echo "recipe $name ${RECIPE[$name]}"
  done
  echo "webview2 $(webview2_version)"
}

use_cache_folder() {
  local inputs key
  inputs=$(key_inputs)
  key=$(sha256sum <<<"$inputs" | cut -c1-16)
  W=$CACHE/windows-$key
  PREFIX=$W/deps
  STAMPS=$W/stamps
  mkdir -p "$STAMPS" "$PREFIX/lib/pkgconfig"
  printf '%s\n' "$inputs" >"$W/versions"
  if [ -f "$early_times" ]; then
    cat "$early_times" >>"$W/setup-times.tsv"
    rm -f "$early_times"
  fi
}

# build/windows/{deps,nuget,wine,setup-times.tsv} of this checkout, and build/windows/cache.
# An older checkout's build/windows that is itself a link (or holds these as folders of its
# own) is replaced: its contents were a cache like this one.
link_checkout() {
  local name
  if [ -L "$CHECKOUT" ]; then rm "$CHECKOUT"; fi
  mkdir -p "$CHECKOUT"
  for name in cache deps nuget wine setup-times.tsv; do
    if [ -e "$CHECKOUT/$name" ] && [ ! -L "$CHECKOUT/$name" ]; then rm -rf "${CHECKOUT:?}/$name"; fi
  done
  ln -sfn "$W" "$CHECKOUT/cache"
  for name in deps nuget wine setup-times.tsv; do
    ln -sfn "cache/$name" "$CHECKOUT/$name"
  done
}

# Cache folders of other keys (older versions, another branch's recipe) unused for 14 days.
prune_cache_folders() {
  local folder
  touch "$W/last-used"
  for folder in "$CACHE"/windows-*/; do
    folder=${folder%/}
    [ "$folder" = "$W" ] && continue
    [ -n "$(find "$folder/last-used" -mtime -14 2>/dev/null)" ] && continue
    rm -rf "$folder"
  done
}

read_installed
missing=$(missing_packages)
if [ -n "$missing" ]; then
  timed "install Debian packages" install_packages $missing
  read_installed
fi
[ -n "$(source_versions "${sources[0]}")" ] || timed "deb-src entry and apt update" add_deb_src
gcc_version=${installed[gcc-mingw-w64-x86-64-posix]}
use_cache_folder

for name in "${sources[@]}"; do
  build_source_package "$name"
done
build_googletest_once
link_nlohmann_json
restore_webview2
make_wine_prefix
link_checkout
prune_cache_folders
