#!/usr/bin/env bash
# Builds the Debian package build-package/quorvel_<version>-<build>_<arch>.deb:
# the client in /opt/quorvel, a menu entry and /usr/bin/quorvel.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-package
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_BENCH=OFF
cmake --build "$build" -j "$(nproc)"
stage="$build/stage"
rm -rf "$stage"
DESTDIR="$stage" cmake --install "$build" --prefix /opt/quorvel
install -D -m 0644 packaging/quorvel.desktop "$stage/usr/share/applications/quorvel.desktop"
mkdir -p "$stage/usr/bin"
ln -sf /opt/quorvel/quorvel "$stage/usr/bin/quorvel"
version=$(sed -n 's/^project(quorvel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
build_number=$(sed -n 's/.*QUORVEL_BUILD_NUMBER:STRING=\(.*\)/\1/p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
mkdir -p "$stage/DEBIAN"
sed -e "s/@VERSION@/$version/" -e "s/@BUILD@/$build_number/" -e "s/@ARCH@/$arch/" packaging/control.in >"$stage/DEBIAN/control"
fakeroot dpkg-deb --build "$stage" "$build/quorvel_${version}-${build_number}_${arch}.deb"
echo "package: $build/quorvel_${version}-${build_number}_${arch}.deb"
echo "The proxy core is not part of this package: place the xray binary and its geoip.dat/geosite.dat in /opt/quorvel/xray/."
