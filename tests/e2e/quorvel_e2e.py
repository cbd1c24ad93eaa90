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
import urllib.parse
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
# A server far down the picker's list, and a ticket's text (typed keys).
KEYBOARD_SERVER = "Нью-Йорк"
KEYBOARD_SERVER_ROW = "США, Нью-Йорк"
TICKET_TEXT = "Typed with the keyboard alone 42"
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
        self.demo_core = self.start([os.path.join(ARGS.build, "quorvel-demo-core"), os.path.join(ARGS.run, "core"),
                                     str(CHECK_PORT)], "core.log")
        link = self.line("core.log", r"^link (\S+)").group(1)
        self.backend = self.start([os.path.join(ARGS.build, "tools", "devserver", "quorvel-devserver"),
                                   "--port", str(API_PORT), "--state-dir", os.path.join(ARGS.run, "devserver"),
                                   "--extra-link", link], "backend.log")
        self.line("backend.log", r"^ready ")
        self.target = http.server.HTTPServer(("127.0.0.1", TARGET_PORT), Recorder)
        threading.Thread(target=self.target.serve_forever, daemon=True).start()

    def start_client(self, log="client.log"):
        self.client = self.start([ARGS.client], log)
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

    def prefs(self):
        """The client's settings file as it is on disk."""
        import json
        with open(os.path.join(self.env["XDG_CONFIG_HOME"], "quorvel", "prefs.json")) as f:
            return json.load(f)

    def backend_requests(self, method, path):
        """Bodies of the requests the local backend received for `path`."""
        import json
        import ssl
        context = ssl.create_default_context(cafile=os.path.join(ARGS.run, "devserver", "ca.pem"))
        url = f"https://127.0.0.1:{API_PORT}/__dev/requests?domain=m1.localhost"
        with urllib.request.urlopen(urllib.request.Request(url), context=context, timeout=20) as r:
            seen = json.load(r)["requests"]
        return [q["body"] for q in seen if q["method"] == method and q["path"] == path]

    def sign_in_code(self, email=EMAIL):
        return self.line("backend.log", r"^code for " + re.escape(email) + r": (\d{6})$").group(1)

    def criticals(self):
        """GTK, ATK and GLib critical warnings the client wrote."""
        return [line for line in self.log("client.log").splitlines() if re.search(r"-CRITICAL \*\*", line)]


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

    def all(self, role=None, name=None, root=None):
        """Showing nodes with the role name and accessible name given (under
        `root`, the whole application without it)."""
        app = root or self.app()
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

    def type_keys(self, text):
        """Text typed on the keyboard into the control that has the focus."""
        subprocess.run(["xdotool", "type", "--delay", "30", text], check=True)

    # -- the keyboard's focus ----------------------------------------------------

    def focused(self):
        """The control that has the keyboard, read from the tree; None while
        none has it."""
        app = self.app()
        if app is None:
            return None
        # One question to the application (its collection interface) instead
        # of a walk over the whole tree, which takes seconds on a busy machine.
        collection = app.queryCollection()
        rule = collection.createMatchRule(self.a.StateSet(self.a.STATE_FOCUSED), collection.MATCH_ALL,
                                          "", collection.MATCH_ANY, "", collection.MATCH_ANY,
                                          "", collection.MATCH_ALL, False)
        found = [n for n in collection.getMatches(rule, collection.SORT_ORDER_CANONICAL, 0, True)
                 if n is not None and self._showing(n)]
        return found[-1] if found else None

    @staticmethod
    def where(node):
        """Which control this is: its object in the tree (places move as
        pages scroll)."""
        return node.path

    def wait_focus(self, role, name, timeout=STEP_TIMEOUT):
        """Waits until the control with this role and name has the focus."""
        def on_it():
            n = self.focused()
            return n if self.matches(n, role, name) else None
        return wait_until(f"the focus on {role} '{name}'", on_it, timeout)

    def step(self, key, before):
        """Presses `key` and returns the control that has the focus after it.
        Between two controls the tree may show a moment without focus, which
        is not taken for an answer; a focus that stays nowhere is a fault."""
        self.key(key)
        def moved():
            n = self.focused()
            if n is None:
                return None
            return n if before is None or self.where(n) != before else None
        try:
            return wait_until(f"the focus to move on {key}", moved, timeout=20, interval=0.05)
        except AssertionError:
            now = self.focused()
            if now is not None and before is not None and self.where(now) == before:
                return now  # the only control: the focus stays
            raise AssertionError(f"{key} left the focus nowhere visible (was on {before})")

    def tab_to(self, role, name, limit=60, keys=("Tab",)):
        """Moves the focus with Tab (or the first of `keys` that moves it)
        until it is on the control with this role and name; returns it."""
        node = self.focused()
        for _ in range(limit):
            if self.matches(node, role, name):
                return node
            before = self.where(node) if node is not None else None
            for key in keys:
                node = self.step(key, before)
                if self.where(node) != before:
                    break
            else:
                raise AssertionError(f"{keys} do not move the focus from {node.getRoleName()} '{node.name}'")
        raise AssertionError(f"{keys} never reached {role} '{name}'")

    @staticmethod
    def matches(node, role, name):
        """The node has this role and name ("…" at the end: this beginning)."""
        if node is None or (role is not None and node.getRoleName() != role):
            return False
        return node.name.startswith(name[:-1]) if name.endswith("…") else node.name == name

    def back_to(self, role, name, limit=4):
        """Escape, a page or layer at a time, until the keyboard is back on
        the control with this role and name (the one that opened the page)."""
        for _ in range(limit):
            node = self.focused()
            if self.matches(node, role, name):
                return node
            node = self.step("Escape", self.where(node) if node is not None else None)
        raise AssertionError(f"Escape never brought the focus back to {role} '{name}'")

    def tab_cycle(self, limit=150):
        """Walks Tab from the control that has the focus until the focus is
        back where it began; returns (role, name, node) of every stop."""
        first = wait_until("a control with the focus", self.focused)
        start = self.where(first)
        stops = [(first.getRoleName(), first.name, first)]
        node = first
        for _ in range(limit):
            node = self.step("Tab", self.where(node))
            if self.where(node) == start:
                return stops
            stops.append((node.getRoleName(), node.name, node))
        raise AssertionError(f"Tab did not come back to {start} in {limit} steps: "
                             f"{[(r, n) for r, n, _ in stops[-10:]]}")


class EndToEnd(unittest.TestCase):

    def setUp(self):
        self.desk = Desktop()
        # Cleanups run last first: the report sees the session still running.
        self.addCleanup(self.desk.stop)
        self.addCleanup(self.report_logs_on_failure)
        ip("route", "add", "default", "dev", "lo")
        self.desk.start_system_bus(with_bus=getattr(self, "with_system_bus", True))
        self.desk.start_display()
        import pyatspi  # connects to the session bus started above
        self.pyatspi = pyatspi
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
                print(f"----- accessible applications {apps}, client pid {self.client.pid}, "
                      f"exit status {self.client.poll()}", file=sys.stderr)
                focused = self.tree.focused()
                print(f"----- focus on {focused and (focused.getRoleName(), focused.name)}; controls shown: "
                      f"{[(n.getRoleName(), n.name) for n in self.tree.all() if n.getRoleName() in Tree.CONTROL_ROLES]}",
                      file=sys.stderr)
            except Exception as e:
                print(f"----- no accessible applications: {e}", file=sys.stderr)
            for name in ("client.log", "second-client.log", "backend.log", "core.log"):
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

    def test_TerminationSignalsWhileConnectedOrConnectingDisconnectFirst(self):
        """TERM, INT and HUP (the terminal the program was started from
        closing) end the program only after the tunnel is down."""
        cases = [(sig, state) for state in ("connected", "connecting")
                 for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)]
        self.sign_in()
        for number, (sig, state) in enumerate(cases):
            with self.subTest(signal=sig.name, state=state):
                if number > 0:
                    self.client = self.desk.start_client()
                    self.tree = Tree(self.pyatspi, self.client.pid)
                ring = self.tree.wait("toggle button", "Не подключено")
                if state == "connecting":
                    # The server side stops answering: the connect stays in
                    # its check with the core already running.
                    self.desk.demo_core.send_signal(signal.SIGSTOP)
                try:
                    self.tree.press(ring)
                    if state == "connected":
                        self.tree.wait("toggle button", "Защищено", CONNECT_TIMEOUT)
                        self.assert_proxy_on()
                    else:
                        self.tree.wait("toggle button", "Подключение…")
                        wait_until("the core started", self.desk.cores)
                    self.client.send_signal(sig)
                    wait_until("the client's exit", lambda: self.client.poll() is not None or None)
                finally:
                    self.desk.demo_core.send_signal(signal.SIGCONT)
                self.assertEqual(self.client.returncode, 0)
                self.assertEqual(self.desk.gsettings("org.gnome.system.proxy", "mode"), "'none'")
                wait_until("the core ended", lambda: not self.desk.cores())

    def test_TwoWindowsShareSettingsAndSignIn(self):
        """Every start is an instance of its own: two windows on the same
        settings agree on them, and a sign-in or sign-out in either reaches
        both."""
        t = self.tree
        first = self.client
        other = Tree(self.pyatspi, self.desk.start_client("second-client.log").pid)
        self.desk.client = first
        other.wait("text", "Email")
        self.sign_in()
        # The second window signs in by itself.
        other.wait("push button", "Настройки")
        try:
            # It may offer the tour before the first window's skip reaches it.
            other.press(other.wait("push button", "Пропустить", timeout=8))
        except AssertionError:
            pass
        wait_until("no tour in the second window", lambda: not other.all("push button", "Пропустить"))

        t.press(t.wait("push button", "Настройки"))
        other.press(other.wait("push button", "Настройки"))
        checked = lambda tree, name: tree.wait("radio button", name).getState().contains(tree.a.STATE_CHECKED)
        wait_until("the smart route in both", lambda: checked(t, "Умный") and checked(other, "Умный"))
        other.press(other.wait("radio button", "Выключен"))
        wait_until("the second window's route shown in the first", lambda: checked(t, "Выключен"))
        t.press(t.wait("radio button", "Умный"))
        wait_until("the first window's route shown in the second", lambda: checked(other, "Умный"))

        # Signing out in the first window signs the second out too.
        # The tile sits below the window's fold.
        # The focus put on the route (which also gives the first window the
        # keyboard), then Tab down to the tile; the page scrolls it into view.
        t.wait("radio button", "Умный").queryComponent().grabFocus()
        t.wait_focus("radio button", "Умный")
        t.press(t.tab_to("push button", "Выйти из аккаунта"))
        t.wait("text", "Email")
        other.wait("text", "Email")
        with open(os.path.join(self.desk.env["XDG_CONFIG_HOME"], "quorvel", "prefs.json")) as f:
            prefs = f.read()
        self.assertNotIn("auth_token", prefs)
        self.assertIn('"route_mode":"smart"', prefs.replace(" ", ""))

    def test_ClosingTheWindowWhileConnectedDisconnectsFirst(self):
        self.connect()
        self.tree.press(self.tree.wait("push button", "Закрыть"))
        code = wait_until("the client's exit", lambda: self.client.poll() is not None or None)
        self.assertEqual(self.client.returncode, 0)
        self.assertEqual(self.desk.gsettings("org.gnome.system.proxy", "mode"), "'none'")
        wait_until("the core ended", lambda: not self.desk.cores())

    def keyboard_sign_in(self, email, first_time=True):
        """Signs in with the keyboard alone; the guided tour (offered the
        first time only) is skipped."""
        t = self.tree
        # The e-mail field has the keyboard from the start; Enter sends the
        # code and the code field takes the keyboard.
        t.wait("text", "Email")
        t.tab_to("text", "Email")
        t.type_keys(email)
        t.key("Return")
        code = self.desk.sign_in_code(email)
        t.wait_focus("text", "Код из письма")
        t.type_keys(code)
        t.key("Return")
        # A new installation is offered the guided tour once; it holds the
        # keyboard on its card, where Tab reaches "skip".
        t.wait("push button", "Настройки")
        if first_time:
            t.wait_focus("push button", "Дальше")
            t.tab_to("push button", "Пропустить")
            t.key("space")
            wait_until("the tour closed", lambda: not t.all("push button", "Пропустить"))

    def assert_no_criticals(self):
        self.assertEqual(self.desk.criticals(), [])

    def close_with_keyboard(self):
        self.tree.tab_to("push button", "Закрыть")
        self.tree.key("Return")
        wait_until("the client's exit", lambda: self.client.poll() is not None or None)
        self.assertEqual(self.client.returncode, 0)

    def test_KeyboardAloneFromSignInToSignOut(self):
        """A person who uses only the keyboard: signs in, connects, picks a
        server, changes the route mode, writes to support and signs out."""
        t = self.tree
        d = self.desk
        self.keyboard_sign_in(EMAIL)

        # Connect and disconnect with the ring.
        t.tab_to("toggle button", "Не подключено")
        t.key("space")
        t.wait_focus("toggle button", "Защищено", CONNECT_TIMEOUT)
        self.assert_proxy_on()
        t.key("Return")
        t.wait_focus("toggle button", "Не подключено")
        self.wait_proxy_off()

        # The picker: the arrows walk its rows (Tab where they end) past the
        # first screen; Enter picks.
        card = wait_until("the server card", lambda: [n.name for n in t.all("push button")
                                                      if n.name.startswith("Сервер · ")])[0]
        t.tab_to("push button", card)
        t.key("Return")
        t.wait("label", "Выбор сервера")
        t.tab_to("radio button", "Автоматически")
        t.tab_to("radio button", KEYBOARD_SERVER_ROW, limit=80, keys=("Down", "Tab"))
        t.key("Return")
        wait_until("the picked server on the card", lambda: [n for n in t.all("push button")
                                                             if n.name.startswith("Сервер: ")
                                                             and KEYBOARD_SERVER in n.name])
        wait_until("the picked server kept", lambda: KEYBOARD_SERVER in urllib.parse.unquote(
            d.prefs().get("selected_server", "")))

        # Settings: the route mode, chosen with Space.
        t.tab_to("push button", "Настройки")
        t.key("Return")
        mode = t.tab_to("radio button", "Выключен")
        t.key("space")
        wait_until("the mode chosen", lambda: mode.getState().contains(t.a.STATE_CHECKED))
        wait_until("the mode kept", lambda: d.prefs().get("route_mode") == "off")

        # Support: a new ticket written and sent from the keyboard.
        t.tab_to("push button", "Поддержка")
        t.key("Return")
        t.tab_to("push button", "Написать в поддержку")
        t.key("Return")
        t.wait_focus("text", "Описание проблемы")
        t.type_keys(TICKET_TEXT)
        t.tab_to("push button", "Отправить")
        t.key("Return")
        wait_until("the ticket sent", lambda: [b for b in d.backend_requests("POST", "/support/tickets")
                                               if TICKET_TEXT in b])

        # Back to the settings page with Escape, and signed out from there.
        t.back_to("push button", "Поддержка")
        t.tab_to("push button", "Выйти из аккаунта")
        t.key("Return")
        # The keyboard is on the e-mail field, as at start.
        t.wait_focus("text", "Email")
        wait_until("the account's server links gone", lambda: "servers_cache" not in d.prefs())
        # Closed from the title bar; nothing on the way was a GTK misuse.
        self.close_with_keyboard()
        self.assert_no_criticals()

    def test_TabReachesEveryControlWithANameAndRole(self):
        """On each page of the table, Tab goes round every control that can
        take the keyboard and back to where it began (no trap, no focus
        holder without a name), and each stop has a name and a control's
        role."""
        t = self.tree
        for page, steps in REACH_PAGES:
            for step in steps:
                getattr(self, "reach_" + step[0])(*step[1:])
            stops = t.tab_cycle()
            for role, name, _ in stops:
                self.assertTrue(name.strip(), f"{page}: a {role} without a name")
                self.assertIn(role, FOCUS_ROLES, f"{page}: '{name}' is a {role}")
            visited = {t.where(n) for _, _, n in stops}
            # A sheet or dialog keeps the keyboard to itself: what counts is
            # inside it.
            layer = stops[0][2]
            while layer is not None and layer.getRoleName() not in ("dialog", "frame"):
                layer = layer.parent
            # A list or a group of choices is one Tab stop whose other rows the
            # arrows reach.
            def in_list(n):
                for _ in range(4):
                    n = n.parent
                    if n is None:
                        return None
                    if n.getRoleName() == "list":
                        return t.where(n)
                return None
            groups = {t.where(n.parent) for role, _, n in stops if role in ("radio button", "list item")}
            lists = {in_list(n) for _, _, n in stops} - {None}
            missed = [(n.getRoleName(), n.name) for n in t.all(root=layer)
                      if n.getRoleName() in t.CONTROL_ROLES and t.where(n) not in visited
                      and not (n.getRoleName() in ("radio button", "list item") and t.where(n.parent) in groups)
                      and in_list(n) not in lists
                      and n.getState().contains(t.a.STATE_FOCUSABLE) and n.getState().contains(t.a.STATE_SENSITIVE)]
            self.assertEqual(missed, [], f"{page}: controls Tab never reaches")
        self.close_with_keyboard()
        self.assert_no_criticals()

    # -- steps of the reach table --------------------------------------------

    def reach_focus(self, role, name):
        self.tree.wait_focus(role, name)

    def reach_sign_in(self, email, first_time=True):
        self.keyboard_sign_in(email, first_time)

    def reach_open(self, role, name, focus):
        """Tab to a control, Enter, and wait for the new page or layer to
        take the keyboard on `focus` (role and name)."""
        t = self.tree
        t.tab_to(role, name)
        t.key("Return")
        t.wait_focus(*focus)

    def reach_menu(self, role, name):
        """Opens a menu with Enter and closes it with Escape."""
        t = self.tree
        t.tab_to(role, name)
        t.key("Return")
        wait_until("the menu open", lambda: t.all("menu item"))
        t.key("Escape")
        wait_until("the menu closed", lambda: not t.all("menu item"))
        t.wait_focus(role, name)

    def reach_back(self, waits_for):
        self.tree.back_to(*waits_for)

    def reach_sign_out(self):
        self.tree.tab_to("push button", "Выйти из аккаунта")
        self.tree.key("Return")
        self.tree.wait("text", "Email")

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


# -- the keyboard reaches every control ------------------------------------------
#
# Roles a control that takes the keyboard may have.
FOCUS_ROLES = ("push button", "toggle button", "check box", "radio button", "text", "password text", "combo box",
               "menu item", "page tab", "slider", "spin button", "link", "list item", "table cell", "entry")
# The pages, in order, each with the keyboard steps that lead to it from the
# page before; the walk starts at the control that has the focus.
REACH_PAGES = [
    ("sign-in", [("focus", "text", "Email")]),
    ("home", [("sign_in", EMAIL)]),
    ("picker", [("open", "push button", "Сервер · …", ("push button", "Обновить список серверов"))]),
    ("settings", [("back", ("push button", "Сервер · …")),
                  ("open", "push button", "Настройки", ("push button", "Назад"))]),
    ("support", [("open", "push button", "Поддержка", ("push button", "Назад"))]),
    ("console", [("back", ("push button", "Поддержка")), ("sign_out",), ("sign_in", "staff@quorvel.test", False),
                 ("open", "push button", "Настройки", ("push button", "Назад")),
                 ("open", "push button", "Админ-панель", ("push button", "Назад")),
                 ("menu", None, "Период")]),
]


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
