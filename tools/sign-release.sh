#!/bin/sh
# Signs a release file for the updater with minisign. The signature's trusted comment names the
# product, the version and the platform, "wendra <version> <platform>" (for example
# "wendra 0.2.0 linux-x86_64"): the updater installs a file only when that comment names the
# feed entry it came with, the feed's "version" text exactly and the entry's platform key.
# Writes FILE.minisig and prints its Base64, the feed entry's "signature".
#
#   tools/sign-release.sh SECRET_KEY FILE VERSION PLATFORM
set -eu

if [ $# -ne 4 ]; then
  echo "usage: $0 SECRET_KEY FILE VERSION PLATFORM" >&2
  exit 2
fi
key=$1
file=$2
version=$3
platform=$4
# One line of plain words: the comment is compared byte for byte.
for word in "$version" "$platform"; do
  case $word in
    '' | *[!A-Za-z0-9.+_-]*)
      echo "$0: '$word' is not a version or platform key" >&2
      exit 2
      ;;
  esac
done

minisign -S -s "$key" -m "$file" -x "$file.minisig" -t "wendra $version $platform" >&2
base64 -w0 "$file.minisig"
echo
