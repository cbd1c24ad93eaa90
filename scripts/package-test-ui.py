#!/usr/bin/python3
"""Part of scripts/package-test.sh: starts the installed program inside the
test root (DISPLAY, the session bus and XDG_RUNTIME_DIR come from the
caller) and checks it from outside through its accessibility tree.

Usage: package-test-ui.py ROOT
"""
import os
import signal
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from quorvel_e2e import Tree, wait_for_accessibility_bus, wait_until  # noqa: E402

root = sys.argv[1]


def in_root(*argv):
    return subprocess.run(["chroot", root, *argv], capture_output=True, text=True).stdout.strip()


wait_for_accessibility_bus(dict(os.environ))
import pyatspi  # noqa: E402  (after the caller's session bus is in the environment)

wait_until("the accessibility registry", lambda: pyatspi.Registry.getDesktop(0).getRoleName() == "desktop frame")
env = {
    "PATH": "/usr/sbin:/usr/bin:/sbin:/bin",
    "LANG": "C.UTF-8",
    "HOME": "/tmp/home",
    "XDG_CONFIG_HOME": "/tmp/home/.config",
    "XDG_CACHE_HOME": "/tmp/home/.cache",
    "GSETTINGS_BACKEND": "keyfile",
    "QUORVEL_NO_KEYRING": "1",
}
for key in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"):
    env[key] = os.environ[key]
log = open(os.path.join(os.environ["XDG_RUNTIME_DIR"], "client.log"), "w")
# The menu entry's program, as a person starts it.
client = subprocess.Popen(["chroot", root, "/usr/bin/quorvel"], env=env, stdout=log, stderr=subprocess.STDOUT)
ok = False
try:
    tree = Tree(pyatspi, client.pid)
    tree.wait("text", "Email")
    tree.wait("push button", "Получить код")
    for name in ("Свернуть", "Развернуть", "Закрыть"):
        tree.wait("push button", name)
    print("ok: the sign-in page, found by accessible names")

    # Self-update support: the running program resolves to
    # /opt/quorvel/quorvel, and pkexec and apt-get are where it looks.
    exe = in_root("readlink", "-f", f"/proc/{client.pid}/exe")
    assert exe == "/opt/quorvel/quorvel", f"the running program is {exe!r}"
    for tool in (("/usr/bin/pkexec", "/bin/pkexec"), ("/usr/bin/apt-get", "/bin/apt-get")):
        assert any(os.path.isfile(root + path) for path in tool), f"none of {tool} exists"
    print("ok: self-update is supported there (/opt/quorvel/quorvel, pkexec, apt-get)")

    # A termination request ends the program cleanly.
    client.send_signal(signal.SIGTERM)
    wait_until("the program's exit", lambda: client.poll() is not None, 30)
    assert client.returncode == 0, f"exit status {client.returncode}"
    print("ok: exits with 0 on a termination request")
    ok = True
finally:
    if client.poll() is None:
        client.kill()
    if not ok:
        log.flush()
        with open(log.name, errors="replace") as f:
            print("----- client output\n" + f.read()[-4000:], file=sys.stderr)
sys.exit(0 if ok else 1)
