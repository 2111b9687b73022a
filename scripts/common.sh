# Shared by scripts/run, scripts/test and scripts/fuzz: Debian packages and the build folders.
# shellcheck shell=bash

TAVO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
TAVO_BUILD=${TAVO_BUILD:-$TAVO_ROOT/build}
# The tests again with AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzz targets.
TAVO_ASAN_BUILD=${TAVO_ASAN_BUILD:-$TAVO_ROOT/build-asan}
TAVO_FUZZ_BUILD=${TAVO_FUZZ_BUILD:-$TAVO_ROOT/build-fuzz}
# The core, the run and the command line built for 64-bit ARM, whose tests run under qemu.
TAVO_ARM_BUILD=${TAVO_ARM_BUILD:-$TAVO_ROOT/build-aarch64}
# The core and the run built to WebAssembly, whose tests run under node.
TAVO_WASM_BUILD=${TAVO_WASM_BUILD:-$TAVO_ROOT/build-wasm}
# The web edition: its module (wasm/) and the site built from it (site/).
TAVO_WEB_BUILD=${TAVO_WEB_BUILD:-$TAVO_ROOT/build-web}

# Everything the program, its tests, benchmarks and Debian package need, all from Debian.
# Liberation Sans keeps the window's captions at the size it was laid out for; Qt SVG writes the
# network view's pictures as SVG; Qt's translations make its own dialogs and menus Czech; locales
# gives the tests a decimal-comma locale; dpkg-dev and file let cpack work out the package's
# dependencies; help2man makes the manual pages, and lintian, appstream, desktop-file-utils,
# man-db and bash-completion check the package; python3-onnx checks the exported network and
# nodejs runs it in ONNX Runtime (npm, see tavo_ensure_onnx_runtime); protobuf-compiler and
# python3-protobuf read tavomove-train's TensorBoard event files back in the tests.
# gettext checks the English catalogue (po/en.po) against the texts of the program.
# Qt Charts' CMake files need the OpenGL development files, which its package does not bring.
# fast_float and Dragonbox (header-only) convert numbers where a standard library cannot.
# libqrencode draws the QR code of a lesson's link in the window's "Vytvořit úlohu…".
TAVO_PACKAGES=(g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev
               qt6-base-dev qt6-charts-dev qt6-svg-dev libqt6opengl6-dev libcli11-dev
               fonts-liberation qt6-translations-l10n libfann-dev clang-14 libclang-rt-14-dev
               locales desktop-file-utils dpkg-dev file help2man lintian appstream man-db
               bash-completion python3-onnx nodejs libfast-float-dev libdragonbox-dev
               protobuf-compiler python3-protobuf gettext libqrencode-dev)
# The ARM build's cross compiler and emulator; it compiles GoogleTest from googletest's sources.
TAVO_ARM_PACKAGES=(g++-aarch64-linux-gnu qemu-user googletest)
# The WebAssembly build's compiler (which brings node) and GoogleTest's sources.
TAVO_WASM_PACKAGES=(emscripten googletest)
# The one-node Slurm on which scripts/slurm-test runs a sweep through scripts/slurm-sweep.
TAVO_SLURM_PACKAGES=(slurm-wlm munge)
# The web edition: its module's compiler, the font it carries, and the browsers its tests drive:
# Chromium, Firefox ESR, and WebKitGTK through its WebDriver in an Xvfb (node and npm for its
# TypeScript, bundler and test drivers are on the machine already; the npm packages come pinned by
# web/package-lock.json).
TAVO_WEB_PACKAGES=(emscripten fonts-liberation)
TAVO_BROWSER_PACKAGES=(chromium firefox-esr webkit2gtk-driver xvfb)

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
  $sudo apt-get update -qq || return
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing \
    >/dev/null
}

# Installs ONNX Runtime for the storage tests from npm, as tests/storage/onnx/package-lock.json pins
# it, when it is missing or the lock file changed since. npm comes with Debian's package of that
# name, or with a nodejs that brings its own. Its install script is skipped: it only fetches GPU
# libraries from outside the registry, and the processor's library is in the package.
tavo_ensure_onnx_runtime() {
  local dir=$TAVO_ROOT/tests/storage/onnx
  if [ -d "$dir/node_modules/onnxruntime-node" ] &&
     [ "$dir/node_modules/.package-lock.json" -nt "$dir/package-lock.json" ]; then
    return 0
  fi
  command -v npm >/dev/null || tavo_ensure_packages npm || return
  echo "Installing ONNX Runtime from npm (tests/storage/onnx)"
  (cd "$dir" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
}

# Makes cs_CZ.UTF-8 when no locale with a decimal comma exists, so that the test of number texts
# under such a locale runs instead of being skipped; without root or sudo it says how and goes on.
tavo_ensure_comma_locale() {
  locale -a 2>/dev/null | grep -qiE '^(cs_CZ|de_DE|fr_FR)\.utf-?8$' && return 0
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
      sudo="sudo"
    else
      echo "No locale with a decimal comma, so one test is skipped. Make one with:" >&2
      echo "  sudo localedef -i cs_CZ -f UTF-8 cs_CZ.UTF-8" >&2
      return 0
    fi
  fi
  local log
  if ! log=$($sudo localedef -i cs_CZ -f UTF-8 cs_CZ.UTF-8 2>&1); then
    printf '%s\n' "$log" >&2
    echo "scripts/$(basename "$0"): could not make the locale cs_CZ.UTF-8" >&2
    return 1
  fi
}

# Configures the build folder once (again only when the CI setting changes), then builds.
tavo_build() {
  local werror=OFF
  [ -n "${CI:-}" ] && werror=ON
  if [ ! -f "$TAVO_BUILD/CMakeCache.txt" ] ||
     ! grep -q "^TAVO_WERROR:BOOL=$werror\$" "$TAVO_BUILD/CMakeCache.txt"; then
    cmake -S "$TAVO_ROOT" -B "$TAVO_BUILD" -G Ninja -DTAVO_WERROR=$werror >/dev/null || return
  fi
  # The braces keep grep's own status out of the pipeline's, so a failed build fails here.
  local status=0
  cmake --build "$TAVO_BUILD" "$@" | { grep -v '^ninja: no work to do' || true; } || status=$?
  if [ "$status" -ne 0 ]; then
    echo "scripts/$(basename "$0"): the build failed (in $TAVO_BUILD); see the messages above" >&2
  fi
  return "$status"
}

# Configures the folder $1 with the CMake options that follow (again whenever they or the CI
# setting change) and builds it, showing the build's output only when it fails. A command in
# TAVO_CONFIGURE (such as emcmake) runs cmake's configuring.
tavo_build_folder() {
  local dir=$1
  shift
  local werror=OFF
  [ -n "${CI:-}" ] && werror=ON
  local options=(-G Ninja "-DTAVO_WERROR=$werror" "$@")
  local log="$dir/tavo-build.log"
  if [ ! -f "$dir/CMakeCache.txt" ] || [ "$(cat "$dir/tavo-options" 2>/dev/null)" != "${options[*]}" ]; then
    mkdir -p "$dir"
    if ! ${TAVO_CONFIGURE:-} cmake -S "$TAVO_ROOT" -B "$dir" "${options[@]}" >"$log" 2>&1; then
      cat "$log" >&2
      return 1
    fi
    printf '%s' "${options[*]}" >"$dir/tavo-options"
  fi
  if ! cmake --build "$dir" >"$log" 2>&1; then
    cat "$log" >&2
    return 1
  fi
}

# Installs the web edition's npm packages from web/package-lock.json when web/node_modules is
# missing or older than the lockfile.
tavo_npm_ci() {
  local web=$TAVO_ROOT/web
  if [ -d "$web/node_modules" ] && [ "$web/node_modules" -nt "$web/package-lock.json" ]; then
    return 0
  fi
  if ! command -v npm >/dev/null; then
    echo "scripts/$(basename "$0"): npm is missing; the web edition needs node 20 and npm" >&2
    return 1
  fi
  echo "Installing the web edition's npm packages (web/package-lock.json)"
  (cd "$web" && npm ci --no-audit --no-fund --loglevel=error) >/dev/null || return
  touch "$web/node_modules"
}

# Builds the web edition: the run's module with emscripten (build-web/wasm), the page's
# TypeScript checked and bundled, and the site (build-web/site).
tavo_build_web() {
  tavo_npm_ci || return
  # emcc's optimiser needs Debian's node modules; emcmake's own emulator passes node a flag that
  # node 20 refuses.
  NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH} \
    CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2} TAVO_CONFIGURE=emcmake \
    tavo_build_folder "$TAVO_WEB_BUILD/wasm" -DCMAKE_BUILD_TYPE=Release -DTAVO_BUILD_APP=OFF \
    -DTAVO_BUILD_BENCH=OFF -DTAVO_BUILD_CLI=OFF -DTAVO_BUILD_TESTS=OFF || return
  (cd "$TAVO_ROOT/web" && ./node_modules/.bin/tsc --noEmit -p .) || return
  # The site, and the page as one file for file:// (build-web/tavomove.html).
  node "$TAVO_ROOT/web/build.mjs" --module "$TAVO_WEB_BUILD/wasm/web" --out "$TAVO_WEB_BUILD/site" \
    --single-file "$TAVO_WEB_BUILD/tavomove.html" >/dev/null
}
