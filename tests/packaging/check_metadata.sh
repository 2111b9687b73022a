#!/usr/bin/env bash
# check_metadata.sh ENTRY METAINFO...: desktop-file-validate on the menu entry and appstreamcli
# (offline) on each metadata file must find nothing to note, not even a hint or an information.
set -euo pipefail
source "$(dirname "$0")/common.sh"
need desktop-file-validate desktop-file-utils
need appstreamcli appstream

entry=$1
shift
said=$(desktop-file-validate "$entry" 2>&1) || { printf '%s\n' "$said"; exit 1; }
if [ -n "$said" ]; then
  printf 'desktop-file-validate %s:\n%s\n' "$entry" "$said"
  exit 1
fi
for metainfo in "$@"; do
  said=$(appstreamcli validate --no-net --no-color "$metainfo" 2>&1) || {
    printf '%s\n' "$said"
    exit 1
  }
  # Errors, warnings and information notes each start a line with E:, W: or I:; the pedantic
  # notes that only --pedantic shows are only counted.
  if grep -qE '^[EWI]: ' <<<"$said" || ! grep -q 'Validation was successful' <<<"$said"; then
    printf 'appstreamcli validate %s:\n%s\n' "$metainfo" "$said"
    exit 1
  fi
done
echo "menu entry and $# metadata files valid"
