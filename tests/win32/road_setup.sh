# The installer in a fresh Wine prefix: a silent install puts the program under the user's local
# programs folder with its Start menu entry, the wendra: scheme and the uninstall entry; the
# installed program runs and a second start hands its link over; a silent install while it runs
# closes it, replaces it whole and starts the new one; the silent uninstaller removes everything.
# Arguments: the suites' program folder, the build folder, the installer, the program file, the
# version, the fake web-view loader.
source "$(dirname "$0")/road_session.sh" "$1"
source "$(dirname "$0")/setup_prefix.sh" "$2"
build=$2 installer=$3 program=$4 version=$5 fake_loader=$6
[[ -f $installer ]] || fail "no installer at $installer"

run_setup install "$installer" /S
[[ $code == 0 ]] || fail "the silent install ended with $code"
cmp -s "$program" "$install_dir/Wendra.exe" || fail "the installed program is not the build's stripped one"
[[ -f $install_dir/uninstall.exe ]] || fail "no uninstaller beside the program"
cmp -s "$build/WebView2Loader.dll" "$install_dir/WebView2Loader.dll" ||
  fail "the build's web-view loader is not beside the installed program"
[[ -f $start_menu_entry ]] || fail "no Start menu entry"

expect_value() {
  local key=$1 name=$2 wanted=$3 got
  got=$(reg_value "$key" "$name") || fail "no value '$name' under $key"
  [[ $got == "$wanted" ]] || fail "$key '$name' is '$got', not '$wanted'"
}
expect_value "$scheme_key" "URL Protocol" ""
expect_value "$scheme_key\\shell\\open\\command" "" "\"$installed_program\" \"%1\""
expect_value "$uninstall_key" DisplayName Wendra
expect_value "$uninstall_key" DisplayVersion "$version"
expect_value "$uninstall_key" Publisher wendra
uninstaller="C:\\users\\$windows_user\\AppData\\Local\\Programs\\Wendra\\uninstall.exe"
expect_value "$uninstall_key" UninstallString "\"$uninstaller\""
expect_value "$uninstall_key" QuietUninstallString "\"$uninstaller\" /S"

# The installed program runs: the first start owns the instance, a second start with a link hands
# it over (nothing printed) and ends with 0. The WebView2 runtime does not run under Wine, so this
# start has the fake loader in place of the installed one (the reinstall below puts that back).
cp "$fake_loader" "$install_dir/WebView2Loader.dll"
start first "$installed_program"
wait_until "$start_limit" installed_processes_run
[[ -n $(installed_processes) ]] || fail "the installed program did not start"
sleep 2
start second "$installed_program" "wendra://auth?code=from-the-road"
wait_exit second "$start_limit"
[[ $code == 0 ]] || fail "the second start ended with $code"
[[ -z $(output second) ]] || fail "the second start said: $(output second)"
kill -0 "${pids[first]}" 2>/dev/null || fail "the first start did not run on"

# A silent install over the running program closes it first, then starts the new one.
run_setup reinstall "$installer" /S
[[ $code == 0 ]] || fail "the silent install over the running program ended with $code"
kill -0 "${pids[first]}" 2>/dev/null && fail "the running program was not closed"
cmp -s "$program" "$install_dir/Wendra.exe" || fail "the program was not replaced whole"
cmp -s "$build/WebView2Loader.dll" "$install_dir/WebView2Loader.dll" ||
  fail "the web-view loader was not replaced"
wait_until "$start_limit" installed_processes_run
[[ -n $(installed_processes) ]] || fail "the new program was not started after the install"

# The program's data folder with a session in it, as the web views leave it.
data_dir="$(dirname "$(dirname "$install_dir")")/com.wendra.app"
mkdir -p "$data_dir/EBWebView/Default" && echo session >"$data_dir/EBWebView/Default/Local Storage"

# The silent uninstaller (it runs on from a copy of itself) closes the program and removes it all.
run_setup uninstall "$install_dir/uninstall.exe" /S
[[ $code == 0 ]] || fail "the silent uninstaller ended with $code"
for _ in $(seq 600); do
  [[ ! -e $install_dir ]] && ! reg_key_exists "$uninstall_key" && break
  sleep 0.05
done
[[ ! -e $install_dir ]] || fail "the install folder is still there: $(ls "$install_dir")"
[[ ! -e $start_menu_entry ]] || fail "the Start menu entry is still there"
[[ ! -e $data_dir ]] || fail "the program's data folder (with the session) is still there"
reg_key_exists "$scheme_key" && fail "the wendra scheme key is still there"
reg_key_exists "$uninstall_key" && fail "the uninstall entry is still there"
[[ -z $(installed_processes) ]] || fail "the program still runs after the uninstall"
echo "installer: installed, ran, replaced while running and removed silently ($version)"
