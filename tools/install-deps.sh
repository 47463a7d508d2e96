#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Wendra need, when any is missing.
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config make
  libgtk-3-dev libwebkit2gtk-4.1-dev libx11-dev libxtst-dev libxfixes-dev
  libcurl4-openssl-dev libssl-dev nlohmann-json3-dev libicu-dev libsodium-dev libbrotli-dev libcpp-httplib-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  minisign openssl curl libpng-dev
  clang-format-14 clang-tidy-14
  xvfb xdotool xclip openbox trayer dbus-x11 x11-xkb-utils x11-utils imagemagick webkit2gtk-driver
  nodejs npm chromium
)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
# Node.js may come from elsewhere than Debian; only ask for it when there is none.
if command -v node >/dev/null && command -v npm >/dev/null; then
  missing=("${missing[@]/nodejs}"); missing=("${missing[@]/npm}")
fi
missing=($(printf '%s\n' "${missing[@]}" | grep -v '^$' || true))
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""; [[ $(id -u) -eq 0 ]] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
