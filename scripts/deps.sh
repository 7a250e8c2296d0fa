#!/usr/bin/env bash
# Installs the Debian packages the project needs, when any is missing. Idempotent and
# quiet when everything is present. Needs root (or sudo) only when installing.
set -euo pipefail
packages=(
  build-essential cmake pkg-config            # C++ toolchain
  ccache mold                                  # compiler cache (~/.cache/ccache) and a fast linker
  libgtk-3-dev libwebkit2gtk-4.1-dev           # window shell and embedded web view
  libsecret-1-dev gnome-keyring dbus dbus-x11  # protected token store (Secret Service)
  libcurl4-openssl-dev                         # update check and download over HTTPS
  libsodium-dev minisign                       # minisign signatures (verify; sign test packages)
  libbrotli-dev brotli                         # UI bundle compression
  libzip-dev zip                               # update packages
  libpng-dev librsvg2-bin                      # window icon at build time
  nlohmann-json3-dev                           # JSON
  libgtest-dev libgmock-dev                    # unit tests
  clang-16 libclang-rt-16-dev                  # fuzz targets (libFuzzer, sanitizers)
  nodejs npm                                   # UI build, devservice, page and end-to-end test runners
  chromium                                     # page tests (headless)
  xvfb xdotool imagemagick x11-apps            # real-window tests, screenshots
  iproute2                                     # loopback up in each real-window suite's network namespace
  xclip                                        # real-window test of the clipboard copy
  weston                                       # a Wayland compositor for the real-window suites run on Wayland
  wl-clipboard                                 # wl-paste: the copy test reads the Wayland clipboard
  webkit2gtk-driver                            # WebDriver for the real window
  openssl ca-certificates                      # local CA for the dev service
  dpkg-dev desktop-file-utils                  # .deb packaging (dpkg-shlibdeps) and its test
  lintian appstream man-db                     # the package test: Debian policy, AppStream metadata, manual page
  at-spi2-core gir1.2-atspi-2.0 python3-gi     # the accessibility tree of the real window (AT-SPI) in its test
  fonts-noto-color-emoji                       # the page's emoji (💾, 🖼️) in the real window and demo shots
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node may come from outside Debian (e.g. a preinstalled toolchain); accept it when usable.
if command -v node >/dev/null && command -v npm >/dev/null; then
  missing=("${missing[@]/nodejs}"); missing=("${missing[@]/npm}")
fi
read -r -a missing <<<"${missing[*]}"
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing Debian packages: ${missing[*]}"
SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
