#!/usr/bin/env bash
# Writes a release's entry into the release feed (latest.json): signs FILE with
# tools/sign-release.sh (trusted comment "wendra <version> <platform>") and sets the feed's
# "version", "pub_date" and platforms.<PLATFORM> = {url, signature}. Entries of other platforms
# are kept when the feed already describes the same version; a feed of another version starts
# afresh. NOTES in the environment become the feed's "notes".
#
#   tools/make-feed.sh SECRET_KEY FILE VERSION PLATFORM URL [FEED]
#   tools/make-feed.sh release.key build-windows/Wendra-Setup-0.2.0.exe 0.2.0 windows-x86_64 \
#     https://…/Wendra-Setup-0.2.0.exe latest.json
set -euo pipefail

if (($# < 5 || $# > 6)); then
  echo "usage: $0 SECRET_KEY FILE VERSION PLATFORM URL [FEED]" >&2
  exit 2
fi
key=$1 file=$2 version=$3 platform=$4 url=$5 feed=${6:-latest.json}
case $url in
  https://*) ;;
  *)
    echo "$0: the updater downloads over HTTPS only, not '$url'" >&2
    exit 2
    ;;
esac

signature=$("$(dirname "$0")/sign-release.sh" "$key" "$file" "$version" "$platform")
previous='{}'
if [[ -s $feed ]]; then
  previous=$(jq -c --arg version "$version" 'if .version == $version then . else {} end' "$feed")
fi
jq -n --argjson previous "$previous" --arg version "$version" --arg platform "$platform" --arg url "$url" \
  --arg signature "$signature" --arg notes "${NOTES:-}" --arg date "$(date -u +%Y-%m-%dT%H:%M:%SZ)" '
  $previous + {version: $version, pub_date: $date}
  + (if $notes != "" then {notes: $notes} else {} end)
  + {platforms: (($previous.platforms // {}) + {($platform): {url: $url, signature: $signature}})}' >"$feed.new"
mv "$feed.new" "$feed"
echo "$feed: $platform $version -> $url" >&2
