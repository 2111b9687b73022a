# Shared by the package checks.
# shellcheck shell=bash

# Fails with the Debian package to install when the tool $1 is missing.
need() {
  command -v "$1" >/dev/null || {
    echo "$1 not found: apt-get install $2" >&2
    exit 1
  }
}

# The options a --help text on standard input lists at the start of its lines, one a line, both
# spellings of "-h, --help" included.
options_of_help() {
  grep -oE '^ +(-[A-Za-z], ?)?--[A-Za-z0-9][-A-Za-z0-9]*' | tr -d ' ' | tr ',' '\n' | sort -u
}
