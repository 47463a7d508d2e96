# tools/make-feed.sh: the entry it writes verifies with the release key and names the release in
# its trusted comment; a second platform of the same version joins the feed, a newer version
# starts it afresh, and an address that is not HTTPS is refused without touching the feed.
set -euo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAILED: $*"
  exit 1
}
minisign -G -W -f -p "$work/key.pub" -s "$work/key" </dev/null >/dev/null 2>&1
printf 'installer bytes' >"$work/setup.exe"
printf 'program bytes' >"$work/wendra"
feed=$work/latest.json

"$script" "$work/key" "$work/setup.exe" 0.2.0 windows-x86_64 https://example.test/setup.exe "$feed" 2>/dev/null
[[ $(jq -r .version "$feed") == 0.2.0 ]] || fail "version: $(cat "$feed")"
[[ $(jq -r '.platforms["windows-x86_64"].url' "$feed") == https://example.test/setup.exe ]] || fail "url"
jq -r '.platforms["windows-x86_64"].signature' "$feed" | base64 -d >"$work/setup.sig"
minisign -V -p "$work/key.pub" -m "$work/setup.exe" -x "$work/setup.sig" >"$work/verified" 2>&1 ||
  fail "the signature does not verify: $(cat "$work/verified")"
grep -qx "Trusted comment: wendra 0.2.0 windows-x86_64" "$work/verified" || fail "comment: $(cat "$work/verified")"

NOTES="Fixes" "$script" "$work/key" "$work/wendra" 0.2.0 linux-x86_64 https://example.test/wendra "$feed" 2>/dev/null
[[ $(jq -r '.platforms | keys | join(",")' "$feed") == linux-x86_64,windows-x86_64 ]] ||
  fail "the same version's platforms: $(cat "$feed")"
[[ $(jq -r .notes "$feed") == Fixes ]] || fail "notes"

"$script" "$work/key" "$work/setup.exe" 0.3.0 windows-x86_64 https://example.test/setup-3.exe "$feed" 2>/dev/null
[[ $(jq -r '.version + " " + (.platforms | keys | join(","))' "$feed") == "0.3.0 windows-x86_64" ]] ||
  fail "a newer version kept older entries: $(cat "$feed")"

cp "$feed" "$work/before.json"
if "$script" "$work/key" "$work/setup.exe" 0.4.0 windows-x86_64 http://example.test/setup.exe "$feed" 2>/dev/null; then
  fail "a plain-HTTP address was taken"
fi
cmp -s "$feed" "$work/before.json" || fail "a refused entry changed the feed"
echo "make-feed: signed entries, platforms of one version together, HTTPS only"
