#!/usr/bin/env bash
# check_package.sh BUILD_DIR OUT_DIR: makes the Debian package of the build folder with cpack in
# OUT_DIR, and lintian must find nothing in it (no error, no warning); the package must hold the
# files the README promises.
set -euo pipefail
source "$(dirname "$0")/common.sh"
need cpack cmake
need dpkg-shlibdeps dpkg-dev
need lintian lintian

build=$1 out=$2
rm -rf "$out"
mkdir -p "$out"
if ! (cd "$build" && cpack -G DEB -B "$out") >"$out/cpack.log" 2>&1; then
  cat "$out/cpack.log"
  exit 1
fi
packages=("$out"/*.deb)
if [ ${#packages[@]} -ne 1 ] || [ ! -f "${packages[0]}" ]; then
  echo "cpack made no package, or several" >&2
  exit 1
fi
deb=${packages[0]}

# As root lintian says first that it would rather not run so; that is about this machine, not the
# package.
root_note='running with root privileges is not recommended!'
said=$(lintian "$deb" 2>&1 | { grep -vxF "$root_note" || true; })
if [ -n "$said" ]; then
  printf 'lintian %s:\n%s\n' "$(basename "$deb")" "$said"
  exit 1
fi

contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for path in usr/bin/tavomove usr/bin/tavomove-train \
    usr/share/man/man1/tavomove.1.gz usr/share/man/man1/tavomove-train.1.gz \
    usr/share/bash-completion/completions/tavomove-train \
    usr/share/applications/cz.tavomove.TavoMove.desktop \
    usr/share/metainfo/cz.tavomove.TavoMove.metainfo.xml \
    usr/share/icons/hicolor/scalable/apps/tavomove.svg \
    usr/share/icons/hicolor/48x48/apps/tavomove.png \
    usr/share/doc/tavomove/copyright usr/share/doc/tavomove/changelog.Debian.gz; do
  grep -qx "\./$path" <<<"$contents" || { echo "not in the package: /$path" >&2; exit 1; }
done
echo "$(basename "$deb"): lintian finds nothing"
