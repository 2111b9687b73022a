#!/usr/bin/env bash
# check_pages.sh PROGRAM PAGE.gz...: each manual page exists, man reads it without a warning, and
# every option that PROGRAM's --help lists is in it. Run with pairs: PROGRAM PAGE PROGRAM PAGE...
set -euo pipefail
source "$(dirname "$0")/common.sh"
need man man-db
warnings=$(mktemp)
trap 'rm -f "$warnings"' EXIT

while [ $# -ge 2 ]; do
  program=$1 page=$2
  shift 2
  [ -f "$page" ] || { echo "no manual page: $page" >&2; exit 1; }
  # Rendered wide and without hyphenation, so that no option is broken across lines.
  text=$(MANWIDTH=200 LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l --nh --nj "$page" 2>"$warnings")
  if [ -s "$warnings" ]; then
    echo "man warns about $page:" >&2
    cat "$warnings" >&2
    exit 1
  fi
  help=$("$program" --help)
  options=$(printf '%s\n' "$help" | options_of_help)
  [ -n "$options" ] || { echo "no options found in $program --help" >&2; exit 1; }
  missing=""
  for option in $options; do
    grep -qE -- "(^|[^-A-Za-z0-9])$option([^-A-Za-z0-9]|\$)" <<<"$text" || missing+=" $option"
  done
  if [ -n "$missing" ]; then
    echo "$page lacks options of $program --help:$missing" >&2
    exit 1
  fi
  echo "$page: all $(wc -w <<<"$options") options of --help"
done
