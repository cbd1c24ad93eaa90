#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test, run the demo
# and package. Safe to run again: packages already present are skipped.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git clang libclang-rt-14-dev
  # libraries
  libgtkmm-3.0-dev libsoup-3.0-dev nlohmann-json3-dev libcanberra-gtk3-dev
  libsecret-1-dev libgnutls28-dev libglib2.0-dev libglib2.0-bin glib-networking
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev libssl-dev python3 xvfb xauth xdotool x11-utils
  dbus dbus-x11 gsettings-desktop-schemas openssl procps psmisc
  # the benchmarks' window watcher: X damage events, XTest taps
  libx11-dev libxdamage-dev libxtst-dev
  # the Wayland tests: a headless compositor, its screenshooter, the clipboard tools
  weston wl-clipboard
  # end-to-end tests: the accessibility bus and its Python client, private
  # network namespaces (ip, unshare)
  at-spi2-core python3-pyatspi python3-gi iproute2 util-linux
  # stand-in proxy core for tests and the demo
  v2ray
  # assets: fonts and flags are built from pinned npm packages
  nodejs librsvg2-bin woff2 fonts-noto-color-emoji fontconfig
  # packaging: build flags and dependencies, checks, the install test's root
  dpkg-dev binutils lintian appstream desktop-file-utils debootstrap
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}"
