#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Wendra need, when any is missing.
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config make
  libgtk-3-dev libwebkit2gtk-4.1-dev libx11-dev libxtst-dev libxfixes-dev libxi-dev
  libcurl4-openssl-dev libssl-dev nlohmann-json3-dev libicu-dev libsodium-dev libbrotli-dev libcpp-httplib-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  minisign openssl curl libpng-dev jq
  clang-format-14 clang-tidy-14
  xvfb xdotool xclip openbox trayer dbus-x11 x11-xkb-utils x11-utils imagemagick webkit2gtk-driver
  nodejs npm chromium
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools wine64 nsis
  dpkg-dev autoconf automake libtool lintian iproute2
)
# The Windows libraries are built from Debian's source packages (tools/build-windows-deps.sh):
# add deb-src entries for the Debian mirrors and suites the machine already uses (those signed with
# Debian's archive keys), when it has none.
ensure_source_entries() {
  local lists=(/etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources)
  grep -qsE '^(deb-src|Types:.*deb-src)' "${lists[@]}" && return 1
  local target=/etc/apt/sources.list.d/wendra-deb-src
  SUDO=""; [[ $(id -u) -eq 0 ]] || SUDO=sudo
  if compgen -G '/etc/apt/sources.list.d/*.sources' >/dev/null; then
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /(^|\n)Types:[^\n]*deb([ \n]|$)/ && /debian-archive-keyring/ { gsub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' \
      /etc/apt/sources.list.d/*.sources | $SUDO tee "$target.sources" >/dev/null
  fi
  if grep -qsE '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list; then
    grep -hsE '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list | sed 's/^deb /deb-src /' \
      | $SUDO tee "$target.list" >/dev/null
  fi
  return 0
}
added_sources=false
ensure_source_entries && added_sources=true

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
# Node.js may come from elsewhere than Debian; only ask for it when there is none.
if command -v node >/dev/null && command -v npm >/dev/null; then
  missing=("${missing[@]/nodejs}"); missing=("${missing[@]/npm}")
fi
missing=($(printf '%s\n' "${missing[@]}" | grep -v '^$' || true))
SUDO=""; [[ $(id -u) -eq 0 ]] || SUDO=sudo
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
elif $added_sources; then
  $SUDO apt-get update -qq
fi
