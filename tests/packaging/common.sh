# Shared by the package checks.
# shellcheck shell=bash

# Fails with the Debian package to install when the tool $1 is missing.
need() {
  command -v "$1" >/dev/null || {
    echo "$1 not found: apt-get install $2" >&2
    exit 1
  }
}

# The options a --help text on standard input lists, one a line, both spellings of "-h, --help"
# included: those that start a line indented by a few spaces, as an option's own line is, where a
# description's wrapped lines are indented to its column.
options_of_help() {
  grep -oE '^ {1,8}(-[A-Za-z], ?)?--[A-Za-z0-9][-A-Za-z0-9]*' | tr -d ' ' | tr ',' '\n' | sort -u
}
