#!/usr/bin/env bash
# Builds the libraries of the Windows program (libsodium, ICU, brotli, curl with Schannel) as static
# mingw-w64 libraries from Debian's source packages, once per set of package versions.
#
# The result goes to a cache outside the work tree, $WENDRA_WINDOWS_DEPS_CACHE/<key>/ (default
# /var/cache/wendra-windows), where <key> names the source versions and the compiler; a second run
# with the same versions only prints the folder. Prints the prefix folder as its last line.
set -euo pipefail

cache_root=${WENDRA_WINDOWS_DEPS_CACHE:-/var/cache/wendra-windows}
jobs=${JOBS:-4}
host=x86_64-w64-mingw32
script_dir=$(cd "$(dirname "$0")" && pwd)

# The source versions are those of the Linux build's own libraries, so both builds use the same code.
source_version() { dpkg-query -W -f '${source:Version}' "$1"; }
sodium_version=$(source_version libsodium-dev)
icu_version=$(source_version libicu-dev)
curl_version=$(source_version libcurl4-openssl-dev)
brotli_version=$(source_version libbrotli-dev)
compiler_version=$(dpkg-query -W -f '${Version}' g++-mingw-w64-x86-64-posix)
recipe_digest=$(sha256sum "$script_dir/build-windows-deps.sh" | cut -c1-12)
key=$(printf '%s\n' "sodium-$sodium_version" "icu-$icu_version" "curl-$curl_version" \
  "brotli-$brotli_version" "gcc-$compiler_version" "recipe-$recipe_digest" | sha256sum | cut -c1-16)
prefix=$cache_root/$key

if [[ -f $prefix/.complete ]]; then
  echo "$prefix"
  exit 0
fi

# Two checkouts building at once would remove each other's work folder: the second waits for the
# first and then finds its result.
mkdir -p "$cache_root"
exec 9>"$cache_root/.lock-$key"
flock 9
if [[ -f $prefix/.complete ]]; then
  echo "$prefix"
  exit 0
fi

echo "Building the Windows libraries into $prefix (libsodium $sodium_version, ICU $icu_version," \
  "curl $curl_version, brotli $brotli_version)" >&2
work=$cache_root/work-$key
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix"
cd "$work"

# The exact version; when an index names it but its pool lacks the files (a security mirror can), the
# suite whose index holds that version.
fetch() { # package version folder
  local dsc="$1_${2#*:}.dsc" suite
  if ! apt-get source -qq --download-only "$1=$2" >/dev/null 2>&1; then
    for suite in $(apt-get indextargets --format '$(RELEASE)' 'Created-By: Sources' | sort -u); do
      apt-get source --print-uris -qq "$1/$suite" 2>/dev/null | grep -qF " $dsc " || continue
      apt-get source -qq --download-only "$1/$suite" >/dev/null 2>&1 && break
    done
  fi
  [[ -f $dsc ]] || {
    echo "apt-get source $1=$2 failed: are deb-src entries configured (tools/install-deps.sh)?" >&2
    exit 1
  }
  dpkg-source -x "$dsc" "$3" >/dev/null 2>&1
}
fetch libsodium "$sodium_version" libsodium
fetch icu "$icu_version" icu
fetch curl "$curl_version" curl
fetch brotli "$brotli_version" brotli

toolchain=$work/toolchain.cmake
cat >"$toolchain" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $host-gcc-posix)
set(CMAKE_CXX_COMPILER $host-g++-posix)
set(CMAKE_RC_COMPILER $host-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$host $prefix)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
EOF
export CC=$host-gcc-posix CXX=$host-g++-posix AR=$host-ar RANLIB=$host-ranlib
log() { echo "  $1" >&2; }

log "libsodium"
(cd libsodium && autoreconf -fi && ./configure -q --host=$host --prefix="$prefix" --disable-shared --enable-static \
  && make -s -j"$jobs" && make -s install) >"$work/libsodium.log" 2>&1 || { tail -30 "$work/libsodium.log" >&2; exit 1; }

log "brotli"
(cmake -S brotli -B brotli-build -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DBROTLI_DISABLE_TESTS=ON \
  && cmake --build brotli-build -j"$jobs" && cmake --install brotli-build) >"$work/brotli.log" 2>&1 \
  || { tail -30 "$work/brotli.log" >&2; exit 1; }
# brotli builds shared and static libraries side by side; keep only the static ones under the plain names.
for lib in brotlicommon brotlidec brotlienc; do
  mv "$prefix/lib/lib$lib-static.a" "$prefix/lib/lib$lib.a"
  rm -f "$prefix/lib/lib$lib.dll.a" "$prefix/bin/lib$lib.dll"
done

log "ICU (common library with stub data)"
# A configured native tree gives the cross build its tool settings; with stub data no data is built,
# so neither tree needs ICU's tools.
(mkdir -p icu-host && cd icu-host && CC=gcc CXX=g++ AR=ar RANLIB=ranlib "$work/icu/source/configure" -q \
  --disable-tests --disable-samples --disable-extras && make -s config/icucross.mk config/icucross.inc) \
  >"$work/icu-host.log" 2>&1 || { tail -30 "$work/icu-host.log" >&2; exit 1; }
(mkdir -p icu-mingw/lib icu-mingw/bin && cd icu-mingw && "$work/icu/source/configure" -q --host=$host --prefix="$prefix" \
  --with-cross-build="$work/icu-host" --disable-shared --enable-static --disable-tools --disable-tests \
  --disable-samples --disable-extras --disable-icuio --disable-layoutex \
  && make -s -j"$jobs" -C stubdata && make -s -j"$jobs" -C common \
  && make -s -C stubdata install && make -s -C common install) >"$work/icu.log" 2>&1 \
  || { tail -30 "$work/icu.log" >&2; exit 1; }

log "curl (Schannel, brotli)"
(cmake -S curl -B curl-build -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
  -DHTTP_ONLY=ON -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF \
  -DCURL_ZLIB=OFF -DCURL_BROTLI=ON -DBROTLI_INCLUDE_DIR="$prefix/include" \
  -DBROTLICOMMON_LIBRARY="$prefix/lib/libbrotlicommon.a" -DBROTLIDEC_LIBRARY="$prefix/lib/libbrotlidec.a" \
  -DENABLE_UNICODE=ON -DCURL_DISABLE_LDAP=ON \
  && cmake --build curl-build -j"$jobs" && cmake --install curl-build) >"$work/curl.log" 2>&1 \
  || { tail -30 "$work/curl.log" >&2; exit 1; }

rm -rf "$work"
touch "$prefix/.complete"
echo "$prefix"
