#!/usr/bin/env bash
# Packs a program folder as a release archive, signs it with minisign and writes the update
# manifest (latest.json) that the host's updater reads.
#
#   scripts/sign-release.sh --program-dir DIR --version X.Y.Z --secret-key FILE \
#       --base-url https://host/downloads/desktop --out-dir OUT [--notes TEXT] [--target linux-x86_64]
#
# The archive is a gzip tarball of the folder's contents (the `vesmoro` executable at its top).
# The version goes into minisign's signed trusted comment, which the updater requires to match
# the manifest's version. minisign asks for the key's password when the key has one.
set -euo pipefail

program_dir="" version="" secret_key="" base_url="" out_dir="" notes="" target=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --program-dir) program_dir="$2"; shift 2 ;;
    --version) version="$2"; shift 2 ;;
    --secret-key) secret_key="$2"; shift 2 ;;
    --base-url) base_url="$2"; shift 2 ;;
    --out-dir) out_dir="$2"; shift 2 ;;
    --notes) notes="$2"; shift 2 ;;
    --target) target="$2"; shift 2 ;;
    *) echo "sign-release: unknown argument: $1" >&2; exit 2 ;;
  esac
done

if [[ -z "$program_dir" || -z "$version" || -z "$secret_key" || -z "$base_url" || -z "$out_dir" ]]; then
  echo "usage: $0 --program-dir DIR --version X.Y.Z --secret-key FILE --base-url URL --out-dir OUT [--notes TEXT] [--target T]" >&2
  exit 2
fi
if [[ ! "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+(-[0-9A-Za-z.-]+)?$ ]]; then
  echo "sign-release: not a semantic version: $version" >&2
  exit 2
fi
if [[ ! -x "$program_dir/vesmoro" ]]; then
  echo "sign-release: $program_dir holds no executable named vesmoro" >&2
  exit 2
fi
if [[ -z "$target" ]]; then
  target="linux-$(uname -m)"
fi

mkdir -p "$out_dir"
name="vesmoro-${version}-${target}.tar.gz"
archive="$out_dir/$name"
tar -C "$program_dir" -czf "$archive" .
minisign -S -s "$secret_key" -m "$archive" -x "$archive.minisig" \
  -t "version:${version} file:${name}" >/dev/null

pub_date="$(date -u +%Y-%m-%dT%H:%M:%SZ)"
signature="$(base64 -w0 "$archive.minisig")"
jq -n --arg version "$version" --arg notes "$notes" --arg pub_date "$pub_date" \
  --arg target "$target" --arg url "${base_url%/}/$name" --arg signature "$signature" \
  '{version: $version, notes: (if $notes == "" then null else $notes end), pub_date: $pub_date,
    platforms: {($target): {url: $url, signature: $signature}}}' >"$out_dir/latest.json"
echo "$archive"
