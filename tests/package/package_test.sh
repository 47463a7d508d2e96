#!/usr/bin/env bash
# package_test.sh <wendra_*.deb> <wendra-devservice>: installs the Debian package with apt-get,
# checks what it puts in place and registers, signs in through the browser road with the
# installed /usr/bin/wendra (the page's "Entrar com Google" opens a stand-in browser, the test
# plays the service's sign-in page and hands its wendra://auth link over with xdg-open, and the
# page's sign-in reaches the program), then purges the package and checks that nothing is left.
# Needs root and apt-get (CI runs as root); otherwise it says so in one line and passes.
# Prints "package: N passed, M failed".
set -u
deb=$(realpath -e "${1:?usage: package_test.sh <deb> <devservice>}") || exit 1
devservice=$(realpath -e "${2:?usage: package_test.sh <deb> <devservice>}") || exit 1
here=$(dirname "$(realpath "$0")")

if [[ $(id -u) -ne 0 ]] || ! command -v apt-get >/dev/null || ! command -v dpkg-query >/dev/null; then
  echo "package: skipped (installing the package needs root and apt-get)"
  exit 0
fi
for tool in Xvfb openbox xdotool curl; do
  command -v $tool >/dev/null || { echo "package: 0 passed, 1 failed ($tool is missing)"; exit 1; }
done

passed=0
failed=0
check() {  # check <description> <command...>
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL: $what"
  fi
}

export DEBIAN_FRONTEND=noninteractive
installed_files=$(mktemp)
trap 'rm -f "$installed_files"' EXIT

# ---- the package as Debian's checker sees it: no errors
if command -v lintian >/dev/null; then
  lintian_log=$(mktemp)
  if lintian --fail-on error "$deb" >"$lintian_log" 2>&1; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL: lintian reports errors"
    grep -E '^E: ' "$lintian_log" || tail -n 20 "$lintian_log"
  fi
  rm -f "$lintian_log"
fi

# ---- the machine's package database is shared: another checkout's run of this suite installs and
# purges the same package, so each run holds a machine-wide lock from its install to its last check.
lock_file=/run/lock/wendra-package-suite.lock
[[ -d /run/lock ]] || lock_file=/tmp/wendra-package-suite.lock
exec 9>>"$lock_file"
if ! flock -n 9; then
  echo "package: waiting for another run of this suite to finish with the system's wendra package"
  if ! flock -w 1800 9; then
    echo "package: $passed passed, $((failed + 1)) failed (another run held $lock_file for 30 minutes)"
    exit 1
  fi
fi
if dpkg-query -W -f='${Status}' wendra 2>/dev/null | grep -q 'install ok installed'; then
  echo "note: a wendra package was installed before; this suite replaces it and purges it"
fi

# ---- install
apt_log=$(mktemp)
if apt-get install -y "$deb" >"$apt_log" 2>&1; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
  echo "FAIL: apt-get install $deb"
  tail -n 30 "$apt_log"
fi
rm -f "$apt_log"
dpkg-query -L wendra >"$installed_files" 2>/dev/null

lists() { grep -qxF "$1" "$installed_files"; }
for file in /usr/bin/wendra /usr/share/applications/wendra.desktop /usr/share/metainfo/com.wendra.app.metainfo.xml \
  /usr/share/icons/hicolor/32x32/apps/wendra.png /usr/share/icons/hicolor/128x128/apps/wendra.png \
  /usr/share/icons/hicolor/256x256/apps/wendra.png /usr/share/doc/wendra/copyright; do
  check "the package installs $file" lists "$file"
  check "$file is in place" test -e "$file"
done
scheme_cached() { grep -qE '^x-scheme-handler/wendra=(.*;)?wendra\.desktop;' /usr/share/applications/mimeinfo.cache; }
check "the desktop cache names wendra.desktop as the handler of wendra: links" scheme_cached

# ---- the hand-over road, on a private display, home and (where it can be had) network
road_log=$(mktemp)
# A network of its own: the stand-in service gets the page's port 3000 whatever else runs here.
if "$here/../support/own_network.sh" "$here/hand_over_road.sh" /usr/bin/wendra "$devservice" >"$road_log" 2>&1; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
  echo "FAIL: the wendra://auth link handed over with xdg-open reaches the installed program's page"
  cat "$road_log"
fi
rm -f "$road_log"

# ---- purge: nothing of the package is left
purge_log=$(mktemp)
if apt-get purge -y wendra >"$purge_log" 2>&1; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
  echo "FAIL: apt-get purge wendra"
  tail -n 30 "$purge_log"
fi
rm -f "$purge_log"
not_known() { ! dpkg-query -L wendra >/dev/null 2>&1 && ! dpkg-query -W -f='${Status}' wendra 2>/dev/null | grep -q installed; }
check "dpkg knows no wendra package after the purge" not_known
left=()
while read -r path; do
  [[ -f $path || -L $path ]] && left+=("$path")
done <"$installed_files"
check "no installed file is left (left: ${left[*]:-none})" test ${#left[@]} -eq 0
check "the program is gone" test ! -e /usr/bin/wendra
check "the desktop cache no longer names wendra.desktop" \
  sh -c '! grep -q "wendra\.desktop" /usr/share/applications/mimeinfo.cache 2>/dev/null'
check "no mimeapps.list of the system names wendra.desktop" \
  sh -c '! grep -qs "wendra\.desktop" /etc/xdg/mimeapps.list /usr/share/applications/mimeapps.list'
check "the hicolor icon cache no longer names the icon" \
  sh -c '! grep -aqs "wendra" /usr/share/icons/hicolor/icon-theme.cache'

echo "package: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
