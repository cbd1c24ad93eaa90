#!/usr/bin/python3
"""End-to-end tests of the quorvel program, driven as a screen reader user
would: controls are found by their accessible names and roles in the AT-SPI
tree and used through their actions, their text interface or a click at the
place the tree reports.

Runs inside tests/e2e/sandbox.sh (private network, mount and process
namespaces). Each run starts its own Xvfb, D-Bus session (with the
accessibility bus behind it), a private system bus with a stand-in logind
that the test makes announce sleep and wake, the stand-in core (a loopback
VLESS server and the connectivity check on 127.0.0.1:18204), the local
backend on port 18443, and the client program built for them. The namespace
gets a default route, so the client's network monitor sees a network; the
test takes it away and gives it back with `ip`.

Usage: quorvel_e2e.py --build BUILD --client PROGRAM --run RUN_DIR CASE
"""

import argparse
import http.server
import os
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.request

ARGS = None
API_PORT = 18443
CHECK_PORT = 18204
TARGET_PORT = 18300
HTTP_PROXY_PORT = 10809
# The stand-in VLESS server's address (quorvel-demo-core).
SERVER_ADDRESS = "127.0.0.2"
# How long the client waits for a network that went away (AppState).
NETWORK_WAIT = 30
EMAIL = "user@quorvel.test"
# Generous watchdogs: the tests wait for events, these only stop a hang.
STEP_TIMEOUT = 60
CONNECT_TIMEOUT = 90


def wait_until(what, check, timeout=STEP_TIMEOUT, interval=0.1):
    """Polls `check` until it yields a true value, which is returned."""
    deadline = time.monotonic() + timeout
    last_error = None
    while time.monotonic() < deadline:
        try:
            value = check()
            if value:
                return value
        except Exception as e:  # the tree changes under us while pages switch
            last_error = e
        time.sleep(interval)
    raise AssertionError(f"timed out waiting for {what}" + (f" (last error: {last_error})" if last_error else ""))


def wait_for_accessibility_bus(env):
    """The accessibility bus starts on the first request for its address.
    pyatspi asks with a 25-second limit and ends the process when that runs
    out, which a loaded machine can reach: ask first, patiently, before
    pyatspi is imported."""
    wait_until("the accessibility bus", lambda: subprocess.run(
        ["gdbus", "call", "--session", "--timeout", "120", "--dest", "org.a11y.Bus",
         "--object-path", "/org/a11y/bus", "--method", "org.a11y.Bus.GetAddress"],
        env=env, capture_output=True).returncode == 0, timeout=240, interval=1)


def registry_answers(env):
    """True when the session's accessibility registry lists the desktop."""
    code = ("import sys, pyatspi\n"
            "sys.exit(0 if pyatspi.Registry.getDesktop(0).getRoleName() == 'desktop frame' else 1)")
    try:
        return subprocess.run([sys.executable, "-c", code], env=env, capture_output=True,
                              timeout=30).returncode == 0
    except subprocess.TimeoutExpired:
        return False


class Recorder(http.server.BaseHTTPRequestHandler):
    """The destination of the test's own traffic: answers 204 and notes
    where each request came from."""
    peers = []

    def do_GET(self):
        Recorder.peers.append(self.client_address[0])
        self.send_response(204)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def log_message(self, *args):
        pass


SYSTEM_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
"""


class StandInLogind:
    """Owns logind's name on the private system bus and announces sleep and
    wake as logind does: PrepareForSleep(true) before, (false) after."""

    def __init__(self, address):
        from gi.repository import Gio, GLib
        self.GLib = GLib
        self.bus = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        reply = self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                   "RequestName", GLib.Variant("(su)", ("org.freedesktop.login1", 4)),
                                   GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, 10000, None)
        assert reply.unpack() == (1,), "the stand-in logind did not get its name"

    def prepare_for_sleep(self, sleeping):
        self.bus.emit_signal(None, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
                             self.GLib.Variant("(b)", (sleeping,)))
        self.bus.flush_sync(None)


def ip(*args):
    subprocess.run(["ip", *args], check=True)


class Desktop:
    """Xvfb, a D-Bus session, a system bus, the stand-in services and the
    client."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="quorvel-e2e-")
        self.procs = []
        self.env = dict(os.environ)
        runtime = os.path.join(self.dir, "runtime")
        os.mkdir(runtime, 0o700)
        bin_dir = os.path.join(self.dir, "bin")
        os.mkdir(bin_dir)
        # No systemd here: the full-tunnel service is not installed, as
        # "systemctl cat" on a desktop without it says.
        with open(os.path.join(bin_dir, "systemctl"), "w") as f:
            f.write("#!/bin/sh\nexit 1\n")
        os.chmod(os.path.join(bin_dir, "systemctl"), 0o755)
        self.env.update({
            "XDG_RUNTIME_DIR": runtime,
            "XDG_CONFIG_HOME": os.path.join(self.dir, "config"),
            "HOME": self.dir,
            "GSETTINGS_BACKEND": "keyfile",
            "QUORVEL_NO_KEYRING": "1",
            "PATH": bin_dir + ":" + os.environ["PATH"],
            "LANG": "C.UTF-8",
        })
        for name in ("NO_AT_BRIDGE", "WAYLAND_DISPLAY", "GDK_BACKEND", "GDK_GL", "DBUS_SESSION_BUS_ADDRESS",
                     "AT_SPI_BUS_ADDRESS", "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY"):
            self.env.pop(name, None)

    # -- processes ---------------------------------------------------------

    def start(self, argv, log, **kw):
        out = open(os.path.join(self.dir, log), "w")
        p = subprocess.Popen(argv, env=self.env, stdout=out, stderr=subprocess.STDOUT, **kw)
        self.procs.append(p)
        return p

    def log(self, name):
        with open(os.path.join(self.dir, name), errors="replace") as f:
            return f.read()

    def line(self, log, pattern, timeout=STEP_TIMEOUT):
        return wait_until(f"/{pattern}/ in {log}", lambda: re.search(pattern, self.log(log), re.M), timeout)

    def start_display(self):
        r, w = os.pipe()
        p = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                             pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(p)
        os.close(w)
        with os.fdopen(r) as f:
            number = f.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.env["DISPLAY"] = ":" + number
        # Now and then the accessibility registry of a fresh session never
        # answers (seen on a loaded machine); pyatspi binds to the first
        # session it meets, so the registry is asked from a child process and
        # a silent one is replaced by a new session before the test imports it.
        for attempt in range(3):
            bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                   env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
            wait_for_accessibility_bus(self.env)
            try:
                wait_until("the accessibility registry", lambda: registry_answers(self.env), timeout=90, interval=1)
                self.procs.append(bus)
                break
            except AssertionError:
                if attempt == 2:
                    self.procs.append(bus)
                    raise
                print("the accessibility registry did not answer: a new session", file=sys.stderr)
                bus.terminate()
                bus.wait(10)
        # pyatspi finds the accessibility bus through this session.
        for key in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"):
            os.environ[key] = self.env[key]

    def start_system_bus(self, with_bus=True):
        """A private system bus with the stand-in logind on it; without
        one, an address where no bus answers. Never the machine's own."""
        socket = os.path.join(self.dir, "system_bus_socket")
        self.env["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=" + socket
        self.logind = None
        if not with_bus:
            return
        config = os.path.join(self.dir, "system-bus.conf")
        with open(config, "w") as f:
            f.write(SYSTEM_BUS_CONFIG.format(socket=socket))
        bus = subprocess.Popen(["dbus-daemon", "--config-file", config, "--nofork", "--print-address=1"],
                               env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.procs.append(bus)
        bus.stdout.readline()
        self.logind = StandInLogind(self.env["DBUS_SYSTEM_BUS_ADDRESS"])

    # -- the network ---------------------------------------------------------

    @staticmethod
    def network(up):
        """A default route makes a network for the client's network
        monitor; without it, and with the stand-in server's address
        unreachable, the network is gone."""
        if up:
            ip("route", "del", "unreachable", SERVER_ADDRESS + "/32", "table", "local")
            ip("route", "add", "default", "dev", "lo")
        else:
            ip("route", "del", "default")
            ip("route", "add", "unreachable", SERVER_ADDRESS + "/32", "table", "local")

    def start_services(self):
        self.start([os.path.join(ARGS.build, "quorvel-demo-core"), os.path.join(ARGS.run, "core"), str(CHECK_PORT)],
                   "core.log")
        link = self.line("core.log", r"^link (\S+)").group(1)
        self.backend = self.start([os.path.join(ARGS.build, "tools", "devserver", "quorvel-devserver"),
                                   "--port", str(API_PORT), "--state-dir", os.path.join(ARGS.run, "devserver"),
                                   "--extra-link", link], "backend.log")
        self.line("backend.log", r"^ready ")
        self.target = http.server.HTTPServer(("127.0.0.1", TARGET_PORT), Recorder)
        threading.Thread(target=self.target.serve_forever, daemon=True).start()

    def start_client(self):
        self.client = self.start([ARGS.client], "client.log")
        return self.client

    def stop(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()

    # -- the desktop's state -------------------------------------------------

    def gsettings(self, schema, key):
        return subprocess.run(["gsettings", "get", schema, key], env=self.env, capture_output=True,
                              text=True).stdout.strip()

    def cores(self):
        out = subprocess.run(["pgrep", "-f", "quorvel-xray.json"], capture_output=True, text=True).stdout
        return [int(pid) for pid in out.split()]

    @staticmethod
    def environment_of(pid):
        with open(f"/proc/{pid}/environ", "rb") as f:
            pairs = [item.split(b"=", 1) for item in f.read().split(b"\0") if b"=" in item]
        return {k.decode(): v.decode(errors="replace") for k, v in pairs}

    def fetch_through_proxy(self):
        """A request to the test's own server through the client's HTTP
        proxy port; yields the address the server saw it come from."""
        Recorder.peers.clear()
        opener = urllib.request.build_opener(
            urllib.request.ProxyHandler({"http": f"http://127.0.0.1:{HTTP_PROXY_PORT}"}))
        with opener.open(f"http://127.0.0.1:{TARGET_PORT}/through-the-vpn", timeout=20) as r:
            status = r.status
        return status, list(Recorder.peers)

    def sign_in_code(self):
        return self.line("backend.log", r"^code for " + re.escape(EMAIL) + r": (\d{6})$").group(1)


class Tree:
    """The client's accessibility tree."""

    def __init__(self, pyatspi, pid):
        self.a = pyatspi
        self.pid = pid

    def app(self):
        desktop = self.a.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.get_process_id() == self.pid:
                return app
        return None

    def _showing(self, node):
        states = node.getState()
        return states.contains(self.a.STATE_SHOWING) and states.contains(self.a.STATE_VISIBLE)

    def all(self, role=None, name=None):
        """Showing nodes with the role name and accessible name given."""
        app = self.app()
        found = []
        if app is None:
            return found
        stack = [app]
        while stack:
            node = stack.pop()
            if node is None:
                continue
            try:
                if node.getRole() != self.a.ROLE_APPLICATION and not self._showing(node):
                    continue
                if (role is None or node.getRoleName() == role) and (name is None or node.name == name):
                    found.append(node)
                stack.extend(node.getChildAtIndex(i) for i in range(node.childCount))
            except Exception:
                continue
        return found

    def wait(self, role, name, timeout=STEP_TIMEOUT):
        return wait_until(f"{role} '{name}'", lambda: (self.all(role, name) or [None])[0], timeout)

    CONTROL_ROLES = ("push button", "toggle button", "check box", "radio button", "text", "password text",
                     "combo box", "menu item", "page tab", "slider", "spin button", "link")

    def unnamed_controls(self):
        """Showing controls that a screen reader could only call by their role."""
        return [n.getRoleName() for n in self.all() if n.getRoleName() in self.CONTROL_ROLES and not n.name.strip()]

    def names(self, role):
        return sorted({n.name for n in self.all(role)})

    def press(self, node):
        """The node's own action where it has one, else a click in the middle
        of the place the tree reports for it."""
        try:
            action = node.queryAction()
            if action.nActions > 0:
                action.doAction(0)
                return
        except NotImplementedError:
            pass
        x, y, w, h = node.queryComponent().getExtents(self.a.DESKTOP_COORDS)
        assert w > 0 and h > 0, f"'{node.name}' has no place on the screen"
        subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "1"], check=True)

    def type_into(self, node, text):
        node.queryEditableText().setTextContents(text)

    def key(self, keysym_name):
        subprocess.run(["xdotool", "key", keysym_name], check=True)


class EndToEnd(unittest.TestCase):

    def setUp(self):
        self.desk = Desktop()
        self.addCleanup(self.report_logs_on_failure)
        self.addCleanup(self.desk.stop)
        ip("route", "add", "default", "dev", "lo")
        self.desk.start_system_bus(with_bus=getattr(self, "with_system_bus", True))
        self.desk.start_display()
        import pyatspi  # connects to the session bus started above
        # The accessibility bus and its registry come up on first use; the
        # client registers with them as it starts, so they must answer first.
        wait_until("the accessibility registry",
                   lambda: pyatspi.Registry.getDesktop(0).getRoleName() == "desktop frame")
        self.desk.start_services()
        self.client = self.desk.start_client()
        self.tree = Tree(pyatspi, self.client.pid)

    def report_logs_on_failure(self):
        outcome = getattr(self, "_outcome", None)
        errors = getattr(getattr(outcome, "result", None), "errors", []) + \
            getattr(getattr(outcome, "result", None), "failures", [])
        if errors:
            try:
                desktop = self.tree.a.Registry.getDesktop(0)
                apps = [(desktop[i].name, desktop[i].get_process_id()) for i in range(desktop.childCount)]
                print(f"----- accessible applications {apps}, client pid {self.client.pid}", file=sys.stderr)
            except Exception as e:
                print(f"----- no accessible applications: {e}", file=sys.stderr)
            for name in ("client.log", "backend.log", "core.log"):
                try:
                    print(f"----- {name}\n{self.desk.log(name)[-4000:]}", file=sys.stderr)
                except OSError:
                    pass

    # -- steps shared by the cases ---------------------------------------------

    def sign_in(self):
        t = self.tree
        email = t.wait("text", "Email")
        self.assertEqual(t.unnamed_controls(), [], "sign-in page")
        t.type_into(email, EMAIL)
        t.press(t.wait("push button", "Получить код"))
        code = self.desk.sign_in_code()
        field = t.wait("text", "Код из письма")
        t.type_into(field, code)
        # Enter in the code field submits, as on the keyboard.
        field.queryComponent().grabFocus()
        wait_until("focus in the code field", lambda: field.getState().contains(t.a.STATE_FOCUSED))
        t.key("Return")
        ring = t.wait("toggle button", "Не подключено")
        t.wait("push button", "Настройки")
        t.wait("toggle button", "Обход белых списков")
        wait_until("the server card",
                   lambda: [n for n in t.all("push button") if n.name.startswith("Сервер · автовыбор: ")])
        self.assertEqual(t.unnamed_controls(), [], "home page")
        # A new installation is offered the guided tour once, over the whole
        # page; skipping it gives the page back to the pointer.
        t.press(t.wait("push button", "Пропустить"))
        wait_until("the tour closed", lambda: not t.all("push button", "Пропустить"))
        self.assertEqual(t.unnamed_controls(), [], "home page after the tour")
        return ring

    def connect(self):
        ring = self.sign_in()
        self.tree.press(ring)
        ring = self.tree.wait("toggle button", "Защищено", CONNECT_TIMEOUT)
        # The title bar's status chip says the same.
        self.tree.wait("label", "Защищено")
        return ring

    def assert_proxy_on(self):
        d = self.desk
        self.assertEqual(d.gsettings("org.gnome.system.proxy", "mode"), "'manual'")
        self.assertEqual(d.gsettings("org.gnome.system.proxy.http", "host"), "'127.0.0.1'")
        self.assertEqual(d.gsettings("org.gnome.system.proxy.http", "port"), str(HTTP_PROXY_PORT))
        self.assertEqual(d.gsettings("org.gnome.system.proxy.socks", "port"), "10808")

    def wait_proxy_off(self):
        wait_until("the system proxy switched off",
                   lambda: self.desk.gsettings("org.gnome.system.proxy", "mode") == "'none'")

    # -- cases ---------------------------------------------------------------

    def test_SignInConnectSeeProxyAndTrafficThenDisconnect(self):
        t = self.tree
        # The window's own title bar is usable by name.
        for name in ("Свернуть", "Развернуть", "Закрыть"):
            t.wait("push button", name)
        self.assertEqual(self.desk.gsettings("org.gnome.system.proxy", "mode"), "'none'")

        ring = self.connect()
        self.assert_proxy_on()
        # What the client sets up for GTK's start is its own: the core it
        # started sees the session's environment unchanged. And the client
        # never loads the GL driver it does not draw with.
        for pid in self.desk.cores():
            env = self.desk.environment_of(pid)
            self.assertNotIn("GDK_GL", env)
            self.assertEqual(env.get("XDG_CONFIG_DIRS"), self.desk.env.get("XDG_CONFIG_DIRS"))
        with open(f"/proc/{self.client.pid}/maps") as f:
            gl = {line.split()[-1] for line in f if "/libGL" in line}
        self.assertEqual(gl, set())
        # Traffic through the HTTP proxy port crosses the VLESS server, whose
        # connections leave from 127.0.0.3.
        status, peers = self.desk.fetch_through_proxy()
        self.assertEqual(status, 204)
        self.assertEqual(peers, ["127.0.0.3"])

        t.press(ring)
        t.wait("toggle button", "Не подключено")
        t.wait("label", "Не подключено")
        self.wait_proxy_off()
        wait_until("the core ended", lambda: not self.desk.cores())
        with self.assertRaises(OSError):
            self.desk.fetch_through_proxy()

    def test_ClosingTheWindowWhileConnectedDisconnectsFirst(self):
        self.connect()
        self.tree.press(self.tree.wait("push button", "Закрыть"))
        code = wait_until("the client's exit", lambda: self.client.poll() is not None or None)
        self.assertEqual(self.client.returncode, 0)
        self.assertEqual(self.desk.gsettings("org.gnome.system.proxy", "mode"), "'none'")
        wait_until("the core ended", lambda: not self.desk.cores())

    def test_SettingsSwitchesStartAtLoginAndConnectAtStart(self):
        t = self.tree
        self.sign_in()
        t.press(t.wait("push button", "Настройки"))
        login = t.wait("toggle button", "Запускать при входе")
        self.assertEqual(t.unnamed_controls(), [], "settings page")
        entry = os.path.join(self.desk.env["XDG_CONFIG_HOME"], "autostart", "net.quorvel.Quorvel.desktop")
        self.assertFalse(os.path.exists(entry))
        t.press(login)
        wait_until("the autostart entry", lambda: os.path.exists(entry))
        with open(entry) as f:
            self.assertIn("Exec=" + os.path.realpath(ARGS.client) + "\n", f.read())
        t.press(login)
        wait_until("the autostart entry removed", lambda: not os.path.exists(entry))
        # Connect at start: switched on here, seen at the next start.
        at_start = t.wait("toggle button", "Подключать при запуске")
        self.assertFalse(at_start.getState().contains(t.a.STATE_CHECKED))
        t.press(at_start)
        wait_until("the switch on", lambda: at_start.getState().contains(t.a.STATE_CHECKED))
        t.press(t.wait("push button", "Закрыть"))
        wait_until("the client's exit", lambda: self.client.poll() is not None or None)
        self.client = self.desk.start_client()
        self.tree = Tree(t.a, self.client.pid)
        self.tree.wait("toggle button", "Защищено", CONNECT_TIMEOUT)
        self.assert_proxy_on()


# -- staying connected through sleep, network changes and drops ---------------
#
# One fixture (the connected client above), a table of cases: each case is a
# list of steps, run in order. A step is a method name of Recovery and its
# arguments.

RECOVERY_CASES = {
    # Sleep and wake with nothing wrong: checked, left alone, no flicker.
    "WakeWithAHealthyTunnelChangesNothing": [
        ("sleep",), ("log", r"VPN: система засыпает — туннель оставляю как есть"), ("wake",),
        ("log", r"VPN: туннель пропускает трафик — оставляю как есть"),
        ("same_core",), ("connects", 1), ("ring", "Защищено"), ("traffic",)],
    # The upstream stopped answering while asleep: the core still takes
    # requests on its ports and carries nothing. A reconnect through the same
    # server, once the upstream answers again.
    "WakeWithADeadUpstreamReconnects": [
        ("sleep",), ("upstream", False), ("wake",),
        ("log", r"VPN: туннель не пропускает трафик — переподключаюсь к "),
        ("upstream", True), ("connects", 2), ("ring", "Защищено"), ("new_core",), ("traffic",),
        ("proxy_on",)],
    # The network goes and comes back: nothing torn down, checked on return.
    "NetworkGoneThenBackKeepsTheTunnel": [
        ("network", False), ("ring", "Подключение…"), ("log", r"VPN: жду сеть до 30 с"), ("proxy_on",),
        ("network", True), ("log", r"VPN: туннель пропускает трафик"), ("ring", "Защищено"), ("same_core",),
        ("traffic",)],
    # Past the wait's limit: the status and sentence of a failed connect.
    "NetworkGoneLongerThanTheLimitEndsAsAFailedConnect": [
        ("network", False), ("ring", "Подключение…"),
        ("ring", "Не подключено", NETWORK_WAIT + 30), ("label", "Не удалось подключиться — нажмите ещё раз"),
        ("proxy_off",), ("no_core",), ("network", True), ("log", r"VPN: сеть вернулась"), ("quiet", 3),
        ("ring", "Не подключено"), ("no_core",)],
    # The person's disconnect wins over a recovery waiting for the network.
    "DisconnectDuringTheRecoveryWins": [
        ("network", False), ("ring", "Подключение…"), ("press_ring",), ("ring", "Не подключено"),
        ("proxy_off",), ("no_core",), ("network", True), ("log", r"VPN: сеть вернулась"), ("quiet", 3),
        ("ring", "Не подключено"), ("no_core",), ("connects", 1)],
    # A core that ends by itself is brought back once.
    "CoreKilledOnceIsReconnected": [
        ("kill_core",), ("log", r"VPN: туннель пропал — переподключаюсь"), ("connects", 2),
        ("ring", "Защищено"), ("proxy_on",), ("traffic",)],
    # A second drop within the minute stays a drop, and connecting by hand
    # still works.
    "CoreKilledTwiceWithinAMinuteStaysDown": [
        ("kill_core",), ("connects", 2), ("ring", "Защищено"), ("kill_core",),
        ("log", r"VPN: туннель пропал снова меньше чем за минуту — не переподключаюсь"),
        ("ring", "Не подключено"), ("proxy_off",), ("no_core",), ("quiet", 3), ("connects", 2),
        ("press_ring",), ("ring", "Защищено", CONNECT_TIMEOUT), ("proxy_on",), ("traffic",)],
    # No system bus at all: no sleep and wake, the rest as usual.
    "NoSystemBusStillConnectsAndFollowsTheNetwork": [
        ("log", r"VPN: системной шины нет — сон и пробуждение не слышу"), ("traffic",),
        ("network", False), ("ring", "Подключение…"), ("network", True), ("ring", "Защищено"), ("traffic",)],
}
WITHOUT_SYSTEM_BUS = {"NoSystemBusStillConnectsAndFollowsTheNetwork"}


class Recovery(EndToEnd):
    """The connected client, then the steps of one case."""

    def run_case(self, name):
        self.connect()
        self.first_cores = set(self.desk.cores())
        self.assertTrue(self.first_cores)
        for step in RECOVERY_CASES[name]:
            getattr(self, "step_" + step[0])(*step[1:])

    # -- what the test does --------------------------------------------------

    def step_sleep(self):
        self.desk.logind.prepare_for_sleep(True)

    def step_wake(self):
        self.desk.logind.prepare_for_sleep(False)

    def step_network(self, up):
        self.desk.network(up)

    def step_upstream(self, answering):
        """The stand-in VLESS server frozen or running again: no route
        changes, so the client hears nothing of it but what its check sees."""
        pids = [int(p) for p in subprocess.run(["pgrep", "-f", "server.json"], capture_output=True,
                                               text=True).stdout.split()]
        self.assertTrue(pids)
        for pid in pids:
            os.kill(pid, signal.SIGCONT if answering else signal.SIGSTOP)

    def step_kill_core(self):
        cores = self.desk.cores()
        self.assertTrue(cores)
        for pid in cores:
            os.kill(pid, signal.SIGKILL)
        wait_until("the core ended", lambda: not set(cores) & set(self.desk.cores()))

    def step_press_ring(self):
        self.tree.press(self.tree.wait("toggle button", self.ring_name()))

    def step_quiet(self, seconds):
        time.sleep(seconds)

    # -- what the test expects -----------------------------------------------

    def ring_name(self):
        return next(n.name for n in self.tree.all("toggle button") if n.name in
                    ("Защищено", "Подключение…", "Не подключено"))

    def step_ring(self, name, timeout=CONNECT_TIMEOUT):
        self.tree.wait("toggle button", name, timeout)

    def step_label(self, text):
        self.tree.wait("label", text)

    def step_log(self, pattern):
        self.desk.line("client.log", pattern, CONNECT_TIMEOUT)

    def step_connects(self, count):
        """How many connects the client brought up in this run."""
        wait_until(f"{count} connects", lambda: len(re.findall(
            r"^VPN: защищено: туннель поднят$", self.desk.log("client.log"), re.M)) >= count, CONNECT_TIMEOUT)
        self.assertEqual(len(re.findall(r"^VPN: защищено: туннель поднят$", self.desk.log("client.log"), re.M)),
                         count)

    def step_same_core(self):
        self.assertEqual(set(self.desk.cores()), self.first_cores)

    def step_new_core(self):
        cores = wait_until("a core", self.desk.cores)
        self.assertFalse(set(cores) & self.first_cores)

    def step_no_core(self):
        wait_until("the core ended", lambda: not self.desk.cores())

    def step_proxy_on(self):
        self.assert_proxy_on()

    def step_proxy_off(self):
        self.wait_proxy_off()

    def step_traffic(self):
        status, peers = wait_until("traffic through the tunnel", self.try_traffic, CONNECT_TIMEOUT)
        self.assertEqual(status, 204)
        self.assertEqual(peers, ["127.0.0.3"])

    def try_traffic(self):
        try:
            return self.desk.fetch_through_proxy()
        except OSError:
            return None


for _case in RECOVERY_CASES:
    def _test(self, name=_case):
        self.run_case(name)
    setattr(Recovery, "test_" + _case, _test)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--client", required=True)
    parser.add_argument("--run", required=True)
    parser.add_argument("case")
    ARGS = parser.parse_args()
    case = Recovery if ARGS.case in RECOVERY_CASES else EndToEnd
    test = case("test_" + ARGS.case)
    test.with_system_bus = ARGS.case not in WITHOUT_SYSTEM_BUS
    suite = unittest.TestSuite([test])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
