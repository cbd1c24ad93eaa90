#!/usr/bin/env bash
# `make package-test`: installs the newest build-package/quorvel_*.deb into a
# throwaway Debian 12 root and back out.
#
# The first run makes a minimal root with debootstrap and keeps it in
# build-package/install-test/base; every run works on an overlay of it in a
# private mount namespace, so the base stays as debootstrap left it. Steps:
#   1. install the package's dependencies and recommendations from Debian;
#   2. note every file of the root; install the package with apt-get;
#   3. check that its files, the group and the hand-off folder are in place
#      and that both binaries find every library;
#   4. start /usr/bin/quorvel (the menu entry's program) under a private Xvfb
#      and D-Bus session, without network, and check through its
#      accessibility tree that it shows the sign-in page; check the
#      conditions of self-update support there;
#   5. purge the package and check that the root is as in step 2.
# Needs root: debootstrap, chroot and mounts.
set -euo pipefail
cd "$(dirname "$0")/.."
root_dir=$PWD

if [ "${1:-}" != --inside ]; then
  [ "$(id -u)" = 0 ] || { echo "package-test: run as root (chroot and mounts)" >&2; exit 1; }
  deb=$(ls -t build-package/quorvel_*.deb 2>/dev/null | head -1)
  [ -n "$deb" ] || { echo "package-test: no package; run make package first" >&2; exit 1; }
  base=build-package/install-test/base
  if [ ! -f "$base/.complete" ]; then
    rm -rf "$base"
    mkdir -p "$(dirname "$base")"
    debootstrap --variant=minbase bookworm "$base" http://deb.debian.org/debian
    touch "$base/.complete"
  fi
  exec unshare --mount --propagation private --fork "$0" --inside "$root_dir/$deb" "$root_dir/$base"
fi

deb=$2
base=$3
step() { printf '\n== %s\n' "$*"; }
fail() { echo "package-test: FAILED: $*" >&2; exit 1; }

tmp=$(mktemp -d /tmp/quorvel-package-test.XXXXXX)
mount -t tmpfs quorvel-package-test "$tmp"
mkdir "$tmp/upper" "$tmp/work" "$tmp/root" "$tmp/rt"
root=$tmp/root
mount -t overlay overlay -o "lowerdir=$base,upperdir=$tmp/upper,workdir=$tmp/work" "$root"
mount -t sysfs sysfs "$root/sys"
mount --rbind /dev "$root/dev"
mount --make-rslave "$root/dev"
mount -t tmpfs tmpfs "$root/run"
mount -t tmpfs tmpfs "$root/tmp"
mount -t proc proc "$root/proc"
cp /etc/resolv.conf "$root/etc/resolv.conf"

in_root() {
  chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
}
# Every file outside the package manager's own records and caches, with its
# type, mode, owner and, for files, size; the user and group files by
# checksum. The "-" backups that the group tools leave are not compared:
# they hold whatever came before the last change.
snapshot() {
  in_root sh -c 'find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /run -o -path /tmp \
      -o -path /var/lib/dpkg -o -path /var/lib/apt -o -path /var/cache -o -path /var/log \
      -o -path /etc/group- -o -path /etc/gshadow- -o -path /etc/passwd- -o -path /etc/shadow- \) -prune \
      -o -type f -printf "%y %m %u:%g %s %p\n" -o -printf "%y %m %u:%g %p\n" | LC_ALL=C sort' >"$1"
  in_root sh -c 'md5sum /etc/passwd /etc/group /etc/shadow /etc/gshadow 2>/dev/null' >>"$1"
}

step "dependencies from Debian"
in_root apt-get update -q
needs="$(dpkg-deb -f "$deb" Depends)"
recommends="$(dpkg-deb -f "$deb" Recommends)"
in_root apt-get satisfy -y -q --no-install-recommends "$needs${recommends:+, $recommends}"

snapshot "$tmp/before"
step "install $(basename "$deb")"
cp "$deb" "$root/tmp/quorvel.deb"
in_root apt-get install -y -q --no-install-recommends /tmp/quorvel.deb

step "files in place"
for f in /opt/quorvel/quorvel /opt/quorvel/lib/libquorvel_app.so \
  /usr/share/applications/net.quorvel.Quorvel.desktop \
  /usr/share/metainfo/net.quorvel.Quorvel.metainfo.xml \
  /usr/share/icons/hicolor/scalable/apps/net.quorvel.Quorvel.svg \
  /usr/share/doc/quorvel/copyright /usr/share/doc/quorvel/changelog.Debian.gz /usr/share/doc/quorvel/README.tun \
  /usr/share/man/man1/quorvel.1.gz /usr/lib/tmpfiles.d/quorvel.conf /usr/lib/sysusers.d/quorvel.conf \
  /lib/systemd/system-generators/quorvel-tun-generator /opt/quorvel/tun/quorvel-tun.service \
  /opt/quorvel/tun/quorvel-tun.path /opt/quorvel/tun/quorvel-tun-stop.path \
  /opt/quorvel/tun/quorvel-tun-stop.service /opt/quorvel/tun/quorvel-tun-config; do
  [ -f "$root$f" ] || fail "$f is missing"
done
for size in 16 22 24 32 48 64 128 256 512; do
  [ -f "$root/usr/share/icons/hicolor/${size}x${size}/apps/net.quorvel.Quorvel.png" ] || fail "no ${size} px icon"
done
[ -x "$root/opt/quorvel/quorvel" ] || fail "the program is not executable"
[ "$(readlink "$root/usr/bin/quorvel")" = /opt/quorvel/quorvel ] || fail "/usr/bin/quorvel does not lead to /opt/quorvel/quorvel"
fonts=$(find "$root/opt/quorvel/assets/fonts" -name '*.ttf' | wc -l)
flags=$(find "$root/opt/quorvel/assets/flags" -name '*.png' | wc -l)
[ "$fonts" -gt 0 ] && [ "$flags" -gt 200 ] || fail "assets missing ($fonts fonts, $flags flags)"
[ -f "$root/opt/quorvel/xray/xray" ] || [ -f "$root/opt/quorvel/xray/CORE-NOT-INCLUDED" ] ||
  fail "/opt/quorvel/xray has neither the core nor the note that it is missing"
in_root getent group quorvel >/dev/null || fail "no group quorvel"
[ "$(in_root stat -c '%a %U:%G' /var/lib/quorvel/user)" = "2770 root:quorvel" ] ||
  fail "/var/lib/quorvel/user is $(in_root stat -c '%a %U:%G' /var/lib/quorvel/user)"
for binary in /opt/quorvel/quorvel /opt/quorvel/lib/libquorvel_app.so; do
  missing=$(in_root ldd "$binary" | grep 'not found' || true)
  [ -z "$missing" ] || fail "$binary: $missing"
done
echo "ok: files, icons, assets, group quorvel, /var/lib/quorvel/user 2770 root:quorvel, libraries"

step "the tunnel units appear only with the tunnel program"
in_root sh -c 'mkdir /tmp/gen && /lib/systemd/system-generators/quorvel-tun-generator /tmp/gen'
[ -z "$(ls -A "$root/tmp/gen")" ] || fail "tunnel units without the tunnel program: $(ls "$root/tmp/gen")"
in_root sh -c 'install -D -m 0755 /bin/true /opt/quorvel/sing-box/sing-box &&
  mkdir /tmp/gen2 && /lib/systemd/system-generators/quorvel-tun-generator /tmp/gen2'
for unit in quorvel-tun.service quorvel-tun-stop.service quorvel-tun.path quorvel-tun-stop.path \
  paths.target.wants/quorvel-tun.path paths.target.wants/quorvel-tun-stop.path; do
  in_root test -f "/tmp/gen2/$unit" || fail "the generator made no $unit"
done
in_root rm -r /opt/quorvel/sing-box
echo "ok: none without /opt/quorvel/sing-box/sing-box, all four with it"

step "the program starts and shows the sign-in page"
# A private network namespace: the release build never reaches the service
# from a test. Xvfb and the session bus run outside the root; the root sees
# the bus's folder at the same path and Xvfb's abstract socket.
mkdir -p "$root$tmp/rt"
mount --bind "$tmp/rt" "$root$tmp/rt"
unshare --net --pid --fork --mount-proc bash -s "$root" "$tmp/rt" "$root_dir" <<'RUN'
set -euo pipefail
root=$1 rt=$2 src=$3
ip link set lo up
mount -t proc proc "$root/proc"
exec 5< <(Xvfb -displayfd 6 -screen 0 1280x800x24 -nolisten tcp 6>&1 2>/dev/null)
read -r display <&5
# The accessibility bus, started by this session bus, puts its socket in
# XDG_RUNTIME_DIR: a folder the root sees too.
export DISPLAY=:$display DBUS_SESSION_BUS_ADDRESS=unix:path=$rt/bus XDG_RUNTIME_DIR=$rt
chmod 0700 "$rt"
dbus-daemon --session --address="unix:path=$rt/bus" --nofork --print-pid=1 >"$rt/bus.pid" 2>/dev/null &
for _ in $(seq 100); do [ -S "$rt/bus" ] && break; sleep 0.1; done
exec /usr/bin/python3 "$src/scripts/package-test-ui.py" "$root"
RUN

step "purge"
in_root apt-get purge -y -q quorvel
snapshot "$tmp/after"
if ! diff -u "$tmp/before" "$tmp/after" >"$tmp/left"; then
  cat "$tmp/left" >&2
  fail "the root differs after the purge"
fi
[ ! -e "$root/opt/quorvel" ] && [ ! -e "$root/var/lib/quorvel" ] || fail "/opt/quorvel or /var/lib/quorvel left behind"
in_root getent group quorvel >/dev/null && fail "the group quorvel is still there"
echo "ok: nothing left behind"
printf '\npackage-test: passed\n'
