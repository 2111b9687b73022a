#!/usr/bin/env bash
# check_metadata.sh ENTRY METAINFO...: desktop-file-validate on the menu entry and appstreamcli
# (offline) on each metadata file must say nothing but that they are valid.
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
  # Success is one line; any error, warning or information note adds lines before it.
  if [ "$(printf '%s\n' "$said" | wc -l)" -ne 1 ]; then
    printf 'appstreamcli validate %s:\n%s\n' "$metainfo" "$said"
    exit 1
  fi
done
echo "menu entry and $# metadata files valid"
