#!/usr/bin/env bash
# Builds the Debian package build-package/quorvel_<version>-<build>_<arch>.deb.
#
#   make package                          the client without the proxy core
#   make package QUORVEL_CORE_DIR=DIR     with the core: DIR holds xray,
#                                         geoip.dat and geosite.dat
#
# Only what goes into the package is built, in the release configuration
# (the service's mirror domains, the system's trust store, no development
# settings), with Debian's hardening flags. The package is checked with
# lintian where it is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=build-package
jobs=${JOBS:-$(nproc)}
core_dir=${QUORVEL_CORE_DIR:-}
app_id=net.quorvel.Quorvel

fail() { echo "package: $*" >&2; exit 1; }

# The core, when one is given, must be the real thing: the stand-in of the
# demo and the tests (a launcher script over v2ray) never goes into a package.
if [ -n "$core_dir" ]; then
  [ -d "$core_dir" ] || fail "QUORVEL_CORE_DIR=$core_dir is not a folder"
  for f in xray geoip.dat geosite.dat; do
    [ -f "$core_dir/$f" ] || fail "QUORVEL_CORE_DIR has no $f"
  done
  [ "$(head -c 4 "$core_dir/xray" | od -An -c | tr -d ' ')" = '177ELF' ] ||
    fail "$core_dir/xray is not a program (the stand-in core of the tests cannot be packaged)"
fi

# Debian's hardening flags (fortify, stack protector, relro, bind now).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
# Every setting a development build may change is given its release value,
# so an old cache in the build folder cannot carry one into the package.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_BENCH=OFF \
  -DQUORVEL_MIRRORS="quorvel.net;quorvel.org;quorvel-vpn.com" -DQUORVEL_API_PORT=443 \
  -DQUORVEL_CA_FILE= -DQUORVEL_CORE_DIR= -DQUORVEL_PROBE_TARGETS= -DQUORVEL_CONFIG_DIR= \
  -DQUORVEL_CRASH_REPORTING=OFF \
  -DCMAKE_CXX_FLAGS="$cflags" -DCMAKE_C_FLAGS="$cflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$build" -j "$jobs" --target quorvel quorvel_app quorvel_assets quorvel_icons

version=$(sed -n 's/^project(quorvel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
build_number=$(sed -n 's/^QUORVEL_BUILD_NUMBER:STRING=\(.*\)/\1/p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
full_version="$version-$build_number"
date_rfc=$(date -R -u -d "@${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}")
date_iso=$(date -u -d "$date_rfc" +%F)

stage="$build/stage"
rm -rf "$stage"
umask 022

# /opt/quorvel: the executable, lib/ with the module, assets/.
DESTDIR="$stage" cmake --install "$build" --prefix /opt/quorvel >/dev/null
opt="$stage/opt/quorvel"
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$opt/quorvel" "$opt/lib/libquorvel_app.so"
chmod 0644 "$opt/lib/libquorvel_app.so"

# /opt/quorvel/xray: the core, or a note that this package comes without it.
mkdir -p "$opt/xray"
if [ -n "$core_dir" ]; then
  install -m 0755 "$core_dir/xray" "$opt/xray/xray"
  install -m 0644 "$core_dir/geoip.dat" "$core_dir/geosite.dat" "$opt/xray/"
  for f in "$core_dir"/LICENSE*; do [ -f "$f" ] && install -m 0644 "$f" "$opt/xray/"; done
  core_note=""
else
  cat >"$opt/xray/CORE-NOT-INCLUDED" <<'EOF'
This package was built without the proxy core.
Place the xray program with its geoip.dat and geosite.dat in this folder.
Пакет собран без VPN-ядра: положите в эту папку программу xray
и файлы geoip.dat и geosite.dat.
EOF
  chmod 0644 "$opt/xray/CORE-NOT-INCLUDED"
  core_note=" .
 This build comes without the Xray proxy core: place xray, geoip.dat and
 geosite.dat in /opt/quorvel/xray/ to connect."
fi

# The full-tunnel service's units (made known to systemd by the generator
# once the tunnel program is in place), the hand-off folder and the group.
install -m 0644 -t "$opt/tun" -D packaging/tun/*.service packaging/tun/*.path
install -m 0755 packaging/tun/quorvel-tun-config "$opt/tun/quorvel-tun-config"
install -D -m 0755 packaging/tun/quorvel-tun-generator "$stage/lib/systemd/system-generators/quorvel-tun-generator"
install -D -m 0644 packaging/tun/tmpfiles.conf "$stage/usr/lib/tmpfiles.d/quorvel.conf"
install -D -m 0644 packaging/tun/sysusers.conf "$stage/usr/lib/sysusers.d/quorvel.conf"

# Desktop integration: launcher, menu entry, icons, AppStream data.
mkdir -p "$stage/usr/bin"
ln -s /opt/quorvel/quorvel "$stage/usr/bin/quorvel"
install -D -m 0644 "packaging/$app_id.desktop" "$stage/usr/share/applications/$app_id.desktop"
mkdir -p "$stage/usr/share/icons"
cp -r "$build/share/icons/hicolor" "$stage/usr/share/icons/"
install -d "$stage/usr/share/metainfo"
sed -e "s/@VERSION@/$version/" -e "s/@DATE@/$date_iso/" "packaging/$app_id.metainfo.xml" \
  >"$stage/usr/share/metainfo/$app_id.metainfo.xml"

desktop-file-validate "$stage/usr/share/applications/$app_id.desktop"
appstreamcli validate --no-net "$stage/usr/share/metainfo/$app_id.metainfo.xml" >/dev/null ||
  appstreamcli validate --no-net "$stage/usr/share/metainfo/$app_id.metainfo.xml"

# Documentation: copyright, changelog, the tunnel notes, the manual page.
doc="$stage/usr/share/doc/quorvel"
install -d "$doc" "$stage/usr/share/man/man1"
install -m 0644 packaging/tun/README.tun "$doc/README.tun"
sed -e "s/@VERSION@/$version/g" -e "s/@BUILD@/$build_number/g" -e "s/@DATE@/$date_rfc/" packaging/changelog |
  gzip -9n >"$doc/changelog.Debian.gz"
gzip -9n <packaging/quorvel.1 >"$stage/usr/share/man/man1/quorvel.1.gz"
bash packaging/copyright.sh "$opt" ${core_dir:+--with-core} >"$doc/copyright"
install -D -m 0644 packaging/lintian-overrides "$stage/usr/share/lintian/overrides/quorvel"

find "$stage" -type d -exec chmod 0755 {} +
installed_size=$(du -sk --apparent-size "$stage" | cut -f1)

# Dependencies from the libraries the two binaries link (versions included),
# plus the programs the client runs by name.
shlib_work=$(mktemp -d)
trap 'rm -rf "$shlib_work"' EXIT
mkdir -p "$shlib_work/debian"
printf 'Source: quorvel\n\nPackage: quorvel\nArchitecture: any\n' >"$shlib_work/debian/control"
shlibs=$(cd "$shlib_work" && dpkg-shlibdeps -O -l"$root/$opt/lib" \
  -e"$root/$opt/quorvel" -e"$root/$opt/lib/libquorvel_app.so" 2>"$shlib_work/warnings")
grep -v -e 'no dependency information found for .*libquorvel_app.so' -e 'should already be installed in their package' -e "can't extract name and version from library name 'libquorvel_app.so'" "$shlib_work/warnings" >&2 || true
shlibs=${shlibs#shlibs:Depends=}
[ -n "$shlibs" ] || fail "dpkg-shlibdeps found no dependencies"

mkdir -p "$stage/DEBIAN"
{
  sed -e "s/@VERSION@/$version/" -e "s/@BUILD@/$build_number/" -e "s/@ARCH@/$arch/" \
      -e "s/@INSTALLED_SIZE@/$installed_size/" -e "s/@SHLIBS_DEPENDS@/$shlibs/" packaging/control.in |
    grep -v '^@CORE_NOTE@$'
  [ -z "$core_note" ] || printf '%s\n' "$core_note"
} >"$stage/DEBIAN/control"
for script in postinst prerm postrm; do install -m 0755 "packaging/$script" "$stage/DEBIAN/$script"; done
(cd "$stage" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | LC_ALL=C sort -z |
  xargs -0 md5sum >DEBIAN/md5sums)
chmod 0644 "$stage/DEBIAN/md5sums" "$stage/DEBIAN/control"

deb="$build/quorvel_${full_version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "package: $deb"
[ -n "$core_dir" ] || echo "Built without the proxy core: give QUORVEL_CORE_DIR=DIR (xray, geoip.dat, geosite.dat) to include it."

if command -v lintian >/dev/null; then
  lintian --fail-on error,warning --display-info --info "$deb"
fi
