# Helpers of the installer roads: a fresh Wine prefix of their own inside the build folder, with a
# wineserver of its own, removed again when the road ends; what an installed Wendra leaves in it.
# Usage: source it after road_session.sh with the build folder as $1.
setup_build=$1
WINEPREFIX=$(mktemp -d "$setup_build/wine-setup-XXXXXX")
export WINEPREFIX
# Wine would otherwise copy Start menu entries and URL schemes into the desktop of the machine's
# own user (menus and MIME handlers under $HOME).
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winemenubuilder.exe=d"
# The installed program asks the release feed at start-up: through a proxy nobody listens on,
# that request ends at once on the loopback. The roads' own servers listen on the loopback itself.
export https_proxy=http://127.0.0.1:9 HTTPS_PROXY=http://127.0.0.1:9 no_proxy=127.0.0.1,localhost NO_PROXY=127.0.0.1,localhost

remove_prefix() {
  stop_all
  wineserver -k >/dev/null 2>&1
  rm -rf "$WINEPREFIX"
}
trap remove_prefix EXIT
wineserver -p </dev/null >/dev/null 2>&1
"$wine" wineboot --init </dev/null >/dev/null 2>&1 || fail "the fresh Wine prefix could not be made"

windows_user=$(id -un)
install_dir="$WINEPREFIX/drive_c/users/$windows_user/AppData/Local/Programs/Wendra"
installed_program="C:\\users\\$windows_user\\AppData\\Local\\Programs\\Wendra\\Wendra.exe"
start_menu_entry="$WINEPREFIX/drive_c/users/$windows_user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Wendra.lnk"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Wendra'
scheme_key='HKCU\Software\Classes\wendra'

# reg_value KEY NAME: the value's data as `reg query` prints it ("" for the default value);
# fails when the key or the value is missing.
reg_value() {
  local key=$1 name=$2 listing
  if [[ -z $name ]]; then
    listing=$("$wine" reg query "$key" /ve 2>/dev/null | tr -d '\r') || return 1
  else
    listing=$("$wine" reg query "$key" /v "$name" 2>/dev/null | tr -d '\r') || return 1
  fi
  printf '%s\n' "$listing" | sed -nE 's/^    .*    REG_[A-Z_]+( {4}|$)//p' | head -1
  printf '%s\n' "$listing" | grep -qE '    REG_[A-Z_]+'
}

reg_key_exists() { "$wine" reg query "$1" >/dev/null 2>&1; }

# run_setup NAME INSTALLER [ARGS...]: runs an installer to its end; its exit code is in $code.
run_setup() {
  local name=$1
  shift
  start "$name" "$@"
  wait_exit "$name" "$((start_limit > 60 ? start_limit : 60))"
}

# Processes of the installed program in this prefix (their ids): other Wine prefixes on the
# machine may run a program of the same Windows path.
installed_processes() {
  local pid
  for pid in $(pgrep -f -- 'AppData.Local.Programs.Wendra.Wendra\.exe'); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "$pid"
  done
  return 0
}
installed_processes_run() { [[ -n $(installed_processes) ]]; }
