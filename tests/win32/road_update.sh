# The update road with the real installer, in a fresh Wine prefix: the installed version is
# offered a newer one by a feed that tools/make-feed.sh wrote, served over HTTPS on the loopback;
# the updater downloads the newer installer, verifies its signature, hands it off silently and
# ends with 0; the installer puts the new version in place (with the web-view loader the new
# build has) and starts it.
# Arguments: the suites' program folder, the build folder, the installer, the version, makensis,
# the installer script, the version header, the program file.
source "$(dirname "$0")/road_session.sh" "$1"
source "$(dirname "$0")/setup_prefix.sh" "$2"
installer=$3 version=$4 makensis=$5 script=$6 version_header=$7 program=$8
tools=$(cd "$(dirname "$0")/../../tools" && pwd)
[[ -f $installer ]] || fail "no installer at $installer"
newer=9.8.7

run_setup install "$installer" /S
[[ $code == 0 ]] || fail "the silent install ended with $code"
[[ $(reg_value "$uninstall_key" DisplayVersion) == "$version" ]] || fail "version $version is not installed"

cmp -s "$(dirname "$program")/WebView2Loader.dll" "$install_dir/WebView2Loader.dll" ||
  fail "the build's web-view loader was not installed"

# The newer release: the same program, now with another (stand-in) web-view loader beside it, in an
# installer of a later version, signed into a feed.
printf 'stand-in loader' >"$work/WebView2Loader.dll"
"$makensis" -V1 -INPUTCHARSET UTF8 -DPROGRAM="$program" -DVERSION_HEADER="$version_header" -DVERSION=$newer \
  -DWEBVIEW2_LOADER="$work/WebView2Loader.dll" -DOUTFILE="$work/Wendra-Setup-$newer.exe" "$script" \
  >"$work/makensis.out" 2>&1 ||
  fail "makensis: $(cat "$work/makensis.out")"
minisign -G -W -f -p "$work/release.pub" -s "$work/release.key" </dev/null >/dev/null 2>&1 || fail "minisign -G"
mkdir -p "$work/www"
mv "$work/Wendra-Setup-$newer.exe" "$work/www/"

# RSA keys: Wine's crypt32 rejects an ECDSA certificate signature whose r or s is shorter than the
# curve's size (about one signature in 128), which fails the chain with "signature not valid";
# RSA signatures have a fixed length.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=Wendra Test CA' \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
  -keyout "$work/ca.key" -out "$work/ca.pem" >/dev/null 2>&1 || fail "the test authority"
printf '%s\n' basicConstraints=critical,CA:FALSE keyUsage=critical,digitalSignature,keyEncipherment \
  extendedKeyUsage=serverAuth subjectAltName=IP:127.0.0.1,DNS:127.0.0.1 >"$work/server.ext"
openssl req -newkey rsa:2048 -nodes -subj /CN=localhost \
  -keyout "$work/server.key" -out "$work/server.csr" >/dev/null 2>&1 &&
  openssl x509 -req -days 2 -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial \
    -extfile "$work/server.ext" -out "$work/server.pem" >/dev/null 2>&1 || fail "the server certificate"

# A free loopback port for the feed server.
port=""
for candidate in $(shuf -i 20000-60000 -n 50); do
  (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null || { port=$candidate; break; }
done
[[ -n $port ]] || fail "no free loopback port"
"$tools/make-feed.sh" "$work/release.key" "$work/www/Wendra-Setup-$newer.exe" $newer windows-x86_64 \
  "https://127.0.0.1:$port/Wendra-Setup-$newer.exe" "$work/www/latest.json" </dev/null >/dev/null 2>&1 ||
  fail "tools/make-feed.sh could not write the feed"
# openssl's own file server answers each request with the file it names, over TLS; in its -HTTP
# form each file is the whole answer, so these carry their length (the updater would otherwise
# read to the connection's end, which Schannel under Wine does not report).
# (curl 7.88 with Schannel matches the DNS names of a certificate only, so the address is one too.)
mkdir -p "$work/answers"
for file in latest.json "Wendra-Setup-$newer.exe"; do
  {
    printf 'HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: %s\r\n\r\n' \
      "$(stat -c %s "$work/www/$file")"
    cat "$work/www/$file"
  } >"$work/answers/$file"
done
(cd "$work/answers" && exec openssl s_server -quiet -accept "127.0.0.1:$port" -cert "$work/server.pem" \
  -key "$work/server.key" -HTTP) >"$work/server.log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null; remove_prefix' EXIT
for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.05
done

start updater "$programs/update_probe.exe" "https://127.0.0.1:$port/latest.json" \
  "$(base64 -w0 "$work/release.pub")" "$(windows_path "$work/ca.pem")" "$version"
wait_exit updater "$start_limit"
wait_for updater "^Update available: $newer\$" 1 >/dev/null || fail "the update was not found: $(output updater)"
[[ $code == 0 ]] || fail "the updater ended with $code: $(output updater)"

for _ in $(seq 600); do
  [[ $(reg_value "$uninstall_key" DisplayVersion) == "$newer" ]] && break
  sleep 0.05
done
[[ $(reg_value "$uninstall_key" DisplayVersion) == "$newer" ]] || fail "version $newer was not installed"
cmp -s "$program" "$install_dir/Wendra.exe" || fail "the installed program is not whole"
cmp -s "$work/WebView2Loader.dll" "$install_dir/WebView2Loader.dll" || fail "the web-view loader was not installed"
wait_until "$start_limit" installed_processes_run
[[ -n $(installed_processes) ]] || fail "the new version was not started after the update"

run_setup uninstall "$install_dir/uninstall.exe" /S
for _ in $(seq 600); do
  [[ ! -e $install_dir ]] && break
  sleep 0.05
done
[[ ! -e $install_dir ]] || fail "the uninstaller left the install folder: $(ls "$install_dir")"
echo "update: $version found $newer in the feed, handed the verified installer off, $newer installed and started"
