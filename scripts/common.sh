# Shared by scripts/run and scripts/test: Debian packages and the build folder.
# shellcheck shell=bash

TAVO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
TAVO_BUILD=${TAVO_BUILD:-$TAVO_ROOT/build}

# Everything the program, its tests and benchmarks need, all from Debian.
TAVO_PACKAGES=(g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev
               qt6-base-dev libfann-dev)

tavo_missing_packages() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' ||
      printf '%s\n' "$p"
  done
}

# Installs what is missing (as root or through sudo); otherwise prints the apt-get line and fails.
tavo_ensure_packages() {
  local missing
  missing=$(tavo_missing_packages "$@" | tr '\n' ' ')
  missing=${missing% }
  [ -z "$missing" ] && return 0
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
      sudo="sudo"
    else
      echo "Missing Debian packages. Install them with:" >&2
      echo "  sudo apt-get install -y $missing" >&2
      return 1
    fi
  fi
  echo "Installing: $missing"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing \
    >/dev/null
}

# Configures the build folder once (again only when the CI setting changes), then builds.
tavo_build() {
  local werror=OFF
  [ -n "${CI:-}" ] && werror=ON
  if [ ! -f "$TAVO_BUILD/CMakeCache.txt" ] ||
     ! grep -q "^TAVO_WERROR:BOOL=$werror\$" "$TAVO_BUILD/CMakeCache.txt"; then
    cmake -S "$TAVO_ROOT" -B "$TAVO_BUILD" -G Ninja -DTAVO_WERROR=$werror >/dev/null
  fi
  cmake --build "$TAVO_BUILD" "$@" | grep -v '^ninja: no work to do' || true
  return "${PIPESTATUS[0]}"
}
