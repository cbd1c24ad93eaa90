#!/usr/bin/env python3
"""`make bench`: builds every benchmark with the client, runs them all and
prints one table: measure, goal, figure, ratio, verdict.

The window measurements look at the client as a person meets it: on a
private Xvfb that a session holds for the whole run (so no start pays for a
reset of the display), with the local backend and the stand-in core on
loopback, the client's settings on disk, and every picture seen from outside
(bench-tools/frame_watch follows the window through X damage events and
compares its pixels until they settle). Scenarios run in interleaved rounds
(the client and its yardstick, a bare gtkmm window, one after the other in
each round), figures are medians over the rounds, and the load average is
printed beside them.

Environment: BUILD (default build-bench), BUILD_TYPE (default RelWithDebInfo,
the optimisation of `make test`'s build), JOBS (build jobs, default 3), RUNS
(rounds, default 5, at least 5 for the table's verdicts), CPU_SECONDS (length
of each CPU window, default 30), ONLY (a comma-separated subset of: programs,
startup, memory, connect, cpu, large, build).

A scenario is a function of one round that returns its figures; a row turns
the figures of every round into a line of the table. Adding a measurement is
adding one of each to SCENARIOS.
"""
import json
import os
import resource
import select
import shutil
import signal
import socket
import ssl
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "bench", "recovery"))
import bench_rows as recovery_rows  # noqa: E402
BUILD = os.path.abspath(os.environ.get("BUILD", sys.argv[1] if len(sys.argv) > 1 else "build-bench"))
JOBS = os.environ.get("JOBS", "3")
RUNS = int(os.environ.get("RUNS", "5"))
CPU_SECONDS = float(os.environ.get("CPU_SECONDS", "30"))
ONLY = set(filter(None, os.environ.get("ONLY", "").split(",")))
# The optimisation of `make test`'s build and of Debian's packages (-O2):
# beside build/, every object but the one of the service's addresses comes
# out of ccache. BUILD_TYPE=Release measures -O3.
BUILD_TYPE = os.environ.get("BUILD_TYPE", "RelWithDebInfo")

# The client in this build talks to the local backend only: test mirror
# domains on a port of its own, the backend's CA, the stand-in core and a
# loopback connectivity check (the same kind of build as `make run`).
API_PORT = 18643
CHECK_PORT = 18604
ENV_DIR = os.path.join(BUILD, "bench-env")
CLK_TCK = os.sysconf("SC_CLK_TCK")
# Where the connect ring may be in the 1280 × 720 home page (its middle,
# with and without notice cards above it); tapped in turn until the client
# starts its core.
RING_AT = ((640, 215), (640, 250), (640, 300), (640, 180))
# The title bar without the window buttons: the status chip changes there.
TITLE_BAR = (0, 0, 1140, 42)
LARGE_SERVERS = 15000


def log(text):
    print(text, file=sys.stderr, flush=True)


def wanted(part):
    return not ONLY or part in ONLY


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


# ---------------------------------------------------------------- build

def build():
    os.makedirs(ENV_DIR, exist_ok=True)
    subprocess.run(
        ["cmake", "-S", ROOT, "-B", BUILD, "-G", "Ninja", f"-DCMAKE_BUILD_TYPE={BUILD_TYPE}",
         "-DQUORVEL_MIRRORS=m1.localhost;m2.localhost;m3.localhost",
         f"-DQUORVEL_API_PORT={API_PORT}",
         f"-DQUORVEL_CA_FILE={ENV_DIR}/devserver/ca.pem",
         f"-DQUORVEL_CORE_DIR={ENV_DIR}/core",
         f"-DQUORVEL_PROBE_TARGETS=127.0.0.1:{CHECK_PORT}/generate_204"],
        check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "-j", JOBS, "--target", "benchmarks", "bare_window", "frame_watch"],
                   check=True)


def measure_fresh_build():
    """CPU time of what `make test` builds, from a clean folder, without ccache."""
    folder = tempfile.mkdtemp(prefix="quorvel-fresh-build-")
    env = dict(os.environ, CCACHE_DISABLE="1")
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    loads = [load_average()]
    try:
        subprocess.run(["cmake", "-S", ROOT, "-B", folder, "-G", "Ninja"], check=True, env=env,
                       stdout=subprocess.DEVNULL)
        done = subprocess.run(["cmake", "--build", folder, "-j", JOBS], env=env, stdout=subprocess.DEVNULL)
        loads.append(load_average())
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu_min = (after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime) / 60
    wall_min = (time.monotonic() - start) / 60
    if done.returncode != 0:
        row("fresh build of `make test`, CPU time (no ccache)", "<= 40 CPU-min", "the build failed", None, False)
        return
    row("fresh build of `make test`, CPU time (no ccache)", "<= 40 CPU-min",
        f"{cpu_min:.1f} CPU-min ({wall_min:.1f} min at -j {JOBS}, load {loads[0]} -> {loads[-1]})",
        cpu_min / 40, cpu_min <= 40)


# ---------------------------------------------------------------- table

rows = []


def row(measure, goal, figure, ratio, ok):
    verdict = "n/a" if ok is None else ("pass" if ok else "FAIL")
    rows.append((measure, goal, figure, "" if ratio is None else f"{ratio:.2f}", verdict))


def print_table(loads):
    head = ("measure", "goal", "figure (median)", "ratio", "verdict")
    widths = [max(len(str(r[i])) for r in rows + [head]) for i in range(5)]
    line = lambda r: "  ".join(str(c).ljust(widths[i]) for i, c in enumerate(r)).rstrip()
    print()
    print(line(head))
    print(line(tuple("-" * w for w in widths)))
    for r in rows:
        print(line(r))
    print(f"\nratio: client ÷ bare window for the ×-goals, figure ÷ goal otherwise; window figures are medians "
          f"of {RUNS} interleaved rounds.")
    if loads:
        print("load average (1, 5, 15 min) at the start of each round: " + "; ".join(loads))


# ---------------------------------------------------------------- Google Benchmark programs

def run_programs():
    results = {}
    out_dir = os.path.join(BUILD, "bench-results")
    os.makedirs(out_dir, exist_ok=True)
    bench_dir = os.path.join(BUILD, "bench")
    for name in sorted(os.listdir(bench_dir)):
        path = os.path.join(bench_dir, name)
        if not (os.path.isfile(path) and os.access(path, os.X_OK)):
            continue
        log(f"== {name}")
        out = os.path.join(out_dir, name + ".json")
        env = dict(os.environ, GSETTINGS_BACKEND="memory")
        with open(os.path.join(out_dir, name + ".log"), "w") as errors:
            subprocess.run([path, f"--benchmark_repetitions={RUNS}", "--benchmark_min_time=0.2",
                            f"--benchmark_out={out}", "--benchmark_out_format=json"],
                           stdout=subprocess.DEVNULL, stderr=errors, env=env)
        try:
            with open(out) as f:
                doc = json.load(f)
        except (OSError, ValueError):
            continue
        for b in doc.get("benchmarks", []):
            key = b.get("run_name", b["name"])
            if b.get("error_occurred"):
                results[key] = {"error": b.get("error_message", "error")}
            elif b.get("aggregate_name") == "median":
                results[key] = b
    return results


def ms(b):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
    return b["real_time"] * scale


def find(results, prefix):
    for k, v in results.items():
        if k == prefix or k.startswith(prefix + "/"):
            return v
    return None


def program_rows(r):
    start = find(r, "BM_StartVpnToConnected")
    core = find(r, "BM_CoreStartToPortOpen")
    if start and core and "error" not in start and "error" not in core:
        over = ms(start) - ms(core)
        row("connect at state level: over the core's own start", "-",
            f"{over:.0f} ms ({ms(start):.0f} - {ms(core):.0f})", None, None)

    text = find(r, "linkToConfigText")
    if text and "error" not in text:
        rate = text["items_per_second"]
        row("share link -> configuration text", ">= 100000/s", f"{rate:,.0f}/s", rate / 100000, rate >= 100000)
    doc = find(r, "linkToDocument")
    if doc and "error" not in doc:
        row("share link -> document (no text)", "-", f"{doc['items_per_second']:,.0f}/s", None, None)

    sub = find(r, "BM_SubscriptionToRanking")
    if sub and "error" not in sub:
        t = ms(sub)
        row("subscription, 10000 links: Base64 -> servers -> ranking", "<= 50 ms", f"{t:.1f} ms", t / 50, t <= 50)
    read = find(r, "ReadSubscription/1000")
    if read and "error" not in read:
        row("subscription Base64 + lines, 1000 links", "-", f"{ms(read):.3f} ms", None, None)
    cand = find(r, "BM_Candidates/0")
    if cand and "error" not in cand:
        t = ms(cand)
        row("ranking 1000 servers (automatic choice)", "<= 4 ms", f"{t:.2f} ms", t / 4, t <= 4)

    for arg, label in (("0", "10 % refuse"), ("1", "10 % stall TLS")):
        b = find(r, f"BM_TwoHundredChecks/{arg}")
        measure = f"200 server checks, {label}"
        if b is None:
            row(measure, "<= 4.4 s (1.1 x 4 s)", "not run", None, False)
        elif "error" in b:
            row(measure, "<= 4.4 s (1.1 x 4 s)", "error: " + b["error"], None, False)
        else:
            t = ms(b) / 1000
            row(measure, "<= 4.4 s (1.1 x 4 s)", f"{t:.2f} s, {b.get('measured', 0):.0f}/{b.get('live', 0):.0f} live measured",
                t / 4.4, t <= 4.4)

    recovery_rows.add_rows(r, find, ms, row)

    recovery_rows.add_rows(r, find, ms, row)

    probe = find(r, "BM_ProbeLoopback")
    if probe and "error" not in probe:
        row("connectivity probe on loopback", "-", f"{ms(probe):.1f} ms", None, None)
    ring = find(r, "BM_RingConnectedFrame")
    if ring and "error" not in ring:
        row("connected ring, one frame (off screen)", "-", f"{ms(ring) * 1000:.0f} us", None, None)


# ---------------------------------------------------------------- the session

class Session:
    """Xvfb held open for the whole run, a session bus, the stand-in core and
    the local backend."""

    def __init__(self):
        self.procs = []
        self.tmp = tempfile.mkdtemp(prefix="quorvel-bench-")
        self.cache = os.path.join(self.tmp, "cache")  # fontconfig's and GTK's caches, kept between runs
        try:
            self.start()
        except BaseException:
            self.close()
            raise

    def start(self):
        # Xvfb prints its display number on a descriptor we give it. It does
        # not reset when its last client leaves, and a client of the session
        # stays connected all along, as a desktop session's do.
        r, w = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                                      "-noreset"], pass_fds=(w,), stderr=subprocess.DEVNULL)
        os.close(w)
        self.procs.append(self.xvfb)
        number = b""
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([r], [], [], 20)
            if not ready:
                raise RuntimeError("Xvfb did not start")
            chunk = os.read(r, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(r)
        self.display = ":" + number.decode().strip()
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL)
        self.procs.append(bus)
        self.bus = bus.stdout.readline().decode().strip()
        self.procs.append(subprocess.Popen(["xprop", "-root", "-spy", "_NET_ACTIVE_WINDOW"], env=self.env(""),
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))

        core_out = os.path.join(self.tmp, "core.out")
        self.core = subprocess.Popen([os.path.join(BUILD, "quorvel-demo-core"), os.path.join(ENV_DIR, "core"), str(CHECK_PORT)],
                                     stdout=open(core_out, "w"), stderr=subprocess.DEVNULL)
        self.procs.append(self.core)
        link = self.wait_line(core_out, "link ", 30)
        server_out = os.path.join(self.tmp, "devserver.out")
        self.server_err = os.path.join(self.tmp, "devserver.err")
        self.server = subprocess.Popen(
            [os.path.join(BUILD, "tools/devserver/quorvel-devserver"), "--port", str(API_PORT),
             "--state-dir", os.path.join(self.tmp, "devserver"), "--extra-link", link[len("link "):]],
            stdout=open(server_out, "w"), stderr=open(self.server_err, "w"),
            env=dict(os.environ, QUORVEL_DEVSERVER_TRACE="1"))
        self.procs.append(self.server)
        self.wait_line(server_out, "ready ", 60)
        # The client of this build trusts the CA in bench-env; the backend
        # made its own in its state folder.
        os.makedirs(os.path.join(ENV_DIR, "devserver"), exist_ok=True)
        self.ca = os.path.join(ENV_DIR, "devserver", "ca.pem")
        shutil.copyfile(os.path.join(self.tmp, "devserver", "ca.pem"), self.ca)
        self.accounts = 0

    @staticmethod
    def wait_line(path, prefix, seconds):
        end = time.time() + seconds
        while time.time() < end:
            try:
                with open(path) as f:
                    for line in f:
                        if line.startswith(prefix):
                            return line.strip()
            except OSError:
                pass
            time.sleep(0.1)
        raise RuntimeError(f"no '{prefix.strip()}' line in {path}")

    def post(self, path, doc, timeout=120):
        ctx = ssl.create_default_context(cafile=self.ca)
        req = urllib.request.Request(f"https://127.0.0.1:{API_PORT}{path}", method="POST",
                                     data=json.dumps(doc).encode(), headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(req, context=ctx, timeout=timeout) as answer:
            return json.load(answer)

    def new_account(self, kind):
        self.accounts += 1
        return f"bench-{os.getpid()}-{kind}-{self.accounts}@quorvel.test"

    def signed_in(self, email):
        """A settings folder signed in as EMAIL, as a person's would be."""
        config = os.path.join(self.tmp, "config-" + email)
        os.makedirs(os.path.join(config, "quorvel"), exist_ok=True)
        with open(os.path.join(config, "quorvel", "prefs.json"), "w") as f:
            json.dump({"auth_token": self.post("/__dev/token", {"email": email})["token"], "tour_done_v2": True}, f)
        return config

    def signed_out(self):
        config = os.path.join(self.tmp, "signed-out")
        os.makedirs(config, exist_ok=True)
        return config

    def subscription_requests(self):
        with open(self.server_err, errors="replace") as f:
            return sum(1 for line in f if "/sub/" in line)

    def env(self, config):
        e = dict(os.environ)
        for k in ("WAYLAND_DISPLAY", "QUORVEL_FIRST_DRAW_FD"):
            e.pop(k, None)
        e.update(DISPLAY=self.display, DBUS_SESSION_BUS_ADDRESS=self.bus, GDK_BACKEND="x11",
                 XDG_CONFIG_HOME=config, XDG_CACHE_HOME=self.cache, GSETTINGS_BACKEND="keyfile",
                 QUORVEL_NO_KEYRING="1", NO_AT_BRIDGE="1")
        return e

    def close(self):
        for p in reversed(self.procs):
            p.terminate()
        for p in reversed(self.procs):
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
        shutil.rmtree(self.tmp, ignore_errors=True)


# ---------------------------------------------------------------- one window, seen from outside

def cpu_ticks(pid, task=None):
    path = f"/proc/{pid}/task/{task}/stat" if task else f"/proc/{pid}/stat"
    with open(path) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def memory_kib(pid):
    """Resident and proportional set size."""
    rss = pss = 0
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            if line.startswith("Rss:"):
                rss = int(line.split()[1])
            elif line.startswith("Pss:"):
                pss = int(line.split()[1])
    return rss, pss


class StallWatch(threading.Thread):
    """The longest time the main thread went without waiting: sampled from
    /proc every 2 ms; a span counts while the thread is running or ready to
    run and has not gone to sleep once (its voluntary switches unchanged)."""

    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid = pid
        self.longest = 0.0
        self.stop = threading.Event()

    def sample(self):
        with open(f"/proc/{self.pid}/task/{self.pid}/status") as f:
            state = switches = None
            for line in f:
                if line.startswith("State:"):
                    state = line.split()[1]
                elif line.startswith("voluntary_ctxt_switches:"):
                    switches = int(line.split()[1])
        return state, switches

    def run(self):
        begun = None
        last = None
        while not self.stop.is_set():
            try:
                state, switches = self.sample()
            except (OSError, ValueError, TypeError):
                return
            now = time.monotonic()
            if state in ("R", "D") and last is not None and switches == last:
                if begun is None:
                    begun = now
                self.longest = max(self.longest, (now - begun) * 1000)
            else:
                begun = now if state in ("R", "D") else None
            last = switches
            time.sleep(0.002)

    def reset(self):
        self.longest = 0.0

    def finish(self):
        self.stop.set()
        self.join(2)
        return self.longest


class Window:
    """One start of a program with its window watched by frame_watch. Times
    are in ms from the start."""

    def __init__(self, session, argv, config, settle_ms=1500, timeout_ms=30000, watch_stalls=False):
        self.session = session
        env = session.env(config)
        self.watcher = subprocess.Popen(
            [os.path.join(BUILD, "bench-tools", "frame_watch"), "--settle-ms", str(settle_ms),
             "--timeout-ms", str(timeout_ms)],
            env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        self.events = []
        self.lock = threading.Condition()
        first = self.watcher.stdout.readline()
        if not first.startswith("ready"):
            raise RuntimeError("frame_watch did not start")
        threading.Thread(target=self.read_events, daemon=True).start()
        self.start = time.monotonic() * 1000
        self.proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     start_new_session=True)
        self.stalls = StallWatch(self.proc.pid) if watch_stalls else None
        if self.stalls:
            self.stalls.start()

    def read_events(self):
        for line in self.watcher.stdout:
            parts = line.split()
            if len(parts) >= 2:
                with self.lock:
                    self.events.append((parts[0], float(parts[1]) - self.start, parts[2:]))
                    self.lock.notify_all()

    def wait(self, kinds, seconds, after=-1e9):
        """The first event of one of KINDS later than AFTER (ms), or None."""
        end = time.monotonic() + seconds
        with self.lock:
            while True:
                for e in self.events:
                    if e[0] in kinds and e[1] > after:
                        return e
                left = end - time.monotonic()
                if left <= 0:
                    return None
                self.lock.wait(left)

    def time_of(self, kind):
        with self.lock:
            for e in self.events:
                if e[0] == kind:
                    return e[1]
        return None

    def settled(self, seconds=40):
        """(first frame, finished page) in ms, or None when it never settled."""
        e = self.wait(("settled", "timeout", "destroyed"), seconds)
        if not e or e[0] != "settled":
            return None
        return self.time_of("first-draw"), e[1]

    def stop_watching(self):
        """Ends frame_watch, whose pictures would cost the X server and this
        machine CPU time during a CPU measurement."""
        if self.watcher.poll() is None:
            self.watcher.kill()
            self.watcher.wait()

    def send(self, line):
        self.watcher.stdin.write(line + "\n")
        self.watcher.stdin.flush()

    def close(self):
        # The scenario ends here: the exit's own work is no stall of it.
        if self.stalls:
            self.stalls.finish()
        # The whole session: the client's core runs in it.
        try:
            os.killpg(self.proc.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)  # anything the session left behind
        except ProcessLookupError:
            pass
        self.stop_watching()


def client_argv():
    return [os.path.join(BUILD, "quorvel")]


def bare_argv(gl=True):
    argv = [os.path.join(BUILD, "bench-tools", "bare_window")]
    return argv if gl else ["env", "GDK_GL=disable"] + argv


def children(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return f.read().split()
    except OSError:
        return []


def proxy_switched_at(config):
    """When the client pointed the desktop's proxy at its core (the keyfile's
    change time, on the monotonic clock), or None while it has not."""
    path = os.path.join(config, "glib-2.0", "settings", "keyfile")
    try:
        with open(path) as f:
            if "mode='manual'" not in f.read():
                return None
        changed = os.stat(path).st_mtime_ns / 1e6
    except OSError:
        return None
    return changed - (time.time() - time.monotonic()) * 1000


# ---------------------------------------------------------------- scenarios (one round each)

def start_bare(session, gl):
    w = Window(session, bare_argv(gl), session.signed_out())
    try:
        times = w.settled()
        if not times:
            return {"problem": "no frame"}
        first, done = times
        time.sleep(1)
        rss, pss = memory_kib(w.proc.pid)
        return {"first": first, "done": done, "rss": rss, "pss": pss}
    finally:
        w.close()


def start_sign_in(session):
    w = Window(session, client_argv(), session.signed_out(), watch_stalls=True)
    try:
        times = w.settled()
        if not times:
            return {"problem": "the sign-in page never settled"}
        return {"first": times[0], "content": w.time_of("first-content"), "done": times[1],
                "stall": w.stalls.longest}
    finally:
        w.close()


def start_home(session):
    """Signed in for real: a settings folder with a token of a fresh account."""
    config = session.signed_in(session.new_account("home"))
    before = session.subscription_requests()
    w = Window(session, client_argv(), config, watch_stalls=True)
    try:
        times = w.settled()
        if not times:
            return {"problem": "the home page never settled"}
        if session.subscription_requests() <= before:
            return {"problem": "no subscription fetched"}
        time.sleep(3)
        rss, pss = memory_kib(w.proc.pid)
        return {"first": times[0], "content": w.time_of("first-content"), "done": times[1], "rss": rss, "pss": pss,
                "stall": w.stalls.longest}
    finally:
        w.close()


def connect_round(session):
    """From the tap on the ring to the status chip's first frame after the
    client switched the desktop's proxy (it does so as it reports connected)."""
    config = session.signed_in(session.new_account("connect"))
    w = Window(session, client_argv(), config, watch_stalls=True)
    try:
        if not w.settled():
            return {"problem": "the home page never settled"}
        time.sleep(2)  # pings and the account settle, as before a person's tap
        w.send("watch %d %d %d %d" % TITLE_BAR)
        w.stalls.reset()
        tapped = None
        for x, y in RING_AT:
            w.send(f"tap {x} {y}")
            tap = w.wait(("tapped",), 5, after=tapped[1] if tapped else -1e9)
            if not tap:
                return {"problem": "the tap was not sent"}
            tapped = tap
            end = time.monotonic() + 3
            while not children(w.proc.pid) and time.monotonic() < end:
                time.sleep(0.01)
            if children(w.proc.pid):
                break
        else:
            return {"problem": "no tap started the core"}
        end = time.monotonic() + 30
        switched = None
        while switched is None and time.monotonic() < end:
            switched = proxy_switched_at(config)
            time.sleep(0.01)
        if switched is None:
            return {"problem": "did not connect"}
        shown = w.wait(("changed",), 5, after=switched - w.start)
        if not shown:
            return {"problem": "the status did not change on screen"}
        return {"connect": shown[1] - tapped[1], "stall": w.stalls.longest}
    finally:
        w.close()


def cpu_window(pid, xvfb_pid):
    """CPU share of one core over CPU_SECONDS: the client (not its core) and the X server."""
    c0, x0, t0 = cpu_ticks(pid), cpu_ticks(xvfb_pid), time.monotonic()
    time.sleep(CPU_SECONDS)
    c1, x1, t1 = cpu_ticks(pid), cpu_ticks(xvfb_pid), time.monotonic()
    seconds = t1 - t0
    return (c1 - c0) / CLK_TCK / seconds * 100, (x1 - x0) / CLK_TCK / seconds * 100


def cpu_round(session):
    config = session.signed_in(session.new_account("cpu"))
    w = Window(session, client_argv(), config)
    try:
        if not w.settled():
            return {"problem": "the home page never settled"}
        w.stop_watching()
        time.sleep(5)  # account, subscription and pings settle
        env = session.env(config)
        wid = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(w.proc.pid), "--name",
                              "^Quorvel$"], env=env, capture_output=True, text=True).stdout.split()
        if not wid:
            return {"problem": "no window"}
        figures = {"idle": cpu_window(w.proc.pid, session.xvfb.pid)}
        for x, y in RING_AT:
            subprocess.run(["xdotool", "mousemove", "--window", wid[0], str(x), str(y), "click", "1"], env=env)
            end = time.monotonic() + 3
            while not children(w.proc.pid) and time.monotonic() < end:
                time.sleep(0.05)
            if children(w.proc.pid):
                break
        end = time.monotonic() + 30
        while proxy_switched_at(config) is None and time.monotonic() < end:
            time.sleep(0.2)
        if proxy_switched_at(config) is None:
            return {"problem": "did not connect"}
        subprocess.run(["xdotool", "mousemove", "1279", "719"], env=env)  # the pointer off the ring
        time.sleep(2)
        figures["connected"] = cpu_window(w.proc.pid, session.xvfb.pid)
        # Unmapped from outside, as a window manager does on minimise: GDK
        # reports the window iconified.
        subprocess.run(["xdotool", "windowunmap", wid[0]], env=env)
        time.sleep(2)
        figures["minimised"] = cpu_window(w.proc.pid, session.xvfb.pid)
        return figures
    finally:
        w.close()


def large_servers_round(session):
    """An account with LARGE_SERVERS servers: from the subscription's answer
    to the home page settled, and the longest stall meanwhile."""
    email = session.new_account("large")
    config = session.signed_in(email)
    try:
        session.post("/__dev/large-data", {"email": email, "servers": LARGE_SERVERS, "users": 0, "payments": 0,
                                           "tickets": 0, "leads": 0, "consents": 0, "installs": 0, "own_tickets": 0,
                                           "chat": 0})
    except urllib.error.HTTPError as e:
        return {"problem": f"the local backend adds no large data ({e.code})"}
    before = session.subscription_requests()
    w = Window(session, client_argv(), config, settle_ms=2000, timeout_ms=120000, watch_stalls=True)
    try:
        asked = None
        end = time.monotonic() + 60
        while asked is None and time.monotonic() < end:
            if session.subscription_requests() > before:
                asked = time.monotonic() * 1000 - w.start
            time.sleep(0.005)
        times = w.settled(150)
        if not times or asked is None:
            return {"problem": "the home page never settled" if asked else "no subscription fetched"}
        time.sleep(2)
        rss, pss = memory_kib(w.proc.pid)
        return {"usable": times[1] - asked, "done": times[1], "stall": w.stalls.longest, "rss": rss, "pss": pss}
    finally:
        w.close()


# ---------------------------------------------------------------- rows (medians over the rounds)

def values(rounds, key):
    return [r[key] for r in rounds if key in r and r[key] is not None]


def problems(*round_lists):
    seen = []
    for rounds in round_lists:
        for r in rounds:
            if "problem" in r and r["problem"] not in seen:
                seen.append(r["problem"])
    return "; ".join(seen)


def median(rounds, key):
    v = values(rounds, key)
    return statistics.median(v) if v else None


def startup_rows(f):
    bare, bare_nogl, login, home = f["bare"], f["bare-no-gl"], f["sign-in"], f["home"]
    b = median(bare, "done")
    for label, rounds in (("sign-in page", login), ("home page signed in", home)):
        done, first = median(rounds, "done"), median(rounds, "first")
        measure = f"start to the finished {label} vs bare window"
        if b is None or done is None:
            row(measure, "<= 1.2 x", problems(bare, rounds) or "no figure", None, False)
            continue
        row(measure, "<= 1.2 x", f"{done:.0f} ms vs {b:.0f} ms (first frame {first:.0f} ms)", done / b, done / b <= 1.2)
        blank = median(rounds, "content")
        if blank is not None and first is not None:
            row(f"  blank frames before the {label}", "none", f"{blank - first:.0f} ms without content", None,
                blank - first < 1)
        n = median(bare_nogl, "done")
        if n:
            row("  the same vs a bare window that skips GL too", "-", f"{done:.0f} ms vs {n:.0f} ms", done / n, None)
        stall = median(rounds, "stall")
        if stall is not None:
            row(f"  longest main-thread stall, start of the {label}", "-", f"{stall:.0f} ms", None, None)


def memory_rows(f):
    bare, home = f["bare"], f["home"]
    b_rss, b_pss = median(bare, "rss"), median(bare, "pss")
    c_rss, c_pss = median(home, "rss"), median(home, "pss")
    measure = "memory signed in (home page) vs bare window: RSS"
    if None in (b_rss, c_rss):
        row(measure, "<= 1.3 x", problems(bare, home) or "no figure", None, False)
        return
    row(measure, "<= 1.3 x", f"{c_rss / 1024:.1f} MiB vs {b_rss / 1024:.1f} MiB", c_rss / b_rss, c_rss / b_rss <= 1.3)
    row("  the same: PSS", "-", f"{c_pss / 1024:.1f} MiB vs {b_pss / 1024:.1f} MiB", c_pss / b_pss, None)


def connect_rows(f):
    rounds = f["connect"]
    t = median(rounds, "connect")
    measure = "tap on the ring -> status on screen (stand-in core)"
    if t is None:
        row(measure, "-", problems(rounds) or "no figure", None, False)
        return
    row(measure, "-", f"{t:.0f} ms, longest stall {median(rounds, 'stall'):.0f} ms", None, None)


def cpu_rows(f):
    rounds = f["cpu"]
    goals = {"idle": 0.1, "connected": 2.0, "minimised": 0.1}
    labels = {"idle": "CPU, signed in, idle home page", "connected": "CPU, connected, ring visible (animating)",
              "minimised": "CPU, connected, minimised"}
    for state in ("idle", "connected", "minimised"):
        v = values(rounds, state)
        if not v:
            row(labels[state], f"<= {goals[state]} % of a core", problems(rounds) or "no figure", None, False)
            continue
        client = statistics.median(x[0] for x in v)
        xserver = statistics.median(x[1] for x in v)
        row(labels[state], f"<= {goals[state]} % of a core",
            f"{client:.2f} % (X server {xserver:.2f} %)", client / goals[state], client <= goals[state])


def large_rows(f):
    rounds = f["large-servers"]
    t, stall = median(rounds, "usable"), median(rounds, "stall")
    measure = f"{LARGE_SERVERS} servers: subscription asked -> home page finished"
    if t is None:
        row(measure, "<= 1 s", problems(rounds) or "no figure", None, False)
        return
    row(measure, "<= 1 s", f"{t:.0f} ms (RSS {median(rounds, 'rss') / 1024:.0f} MiB, "
        f"PSS {median(rounds, 'pss') / 1024:.0f} MiB)", t / 1000, t <= 1000)
    row(f"  longest main-thread stall meanwhile", "<= 100 ms", f"{stall:.0f} ms", stall / 100, stall <= 100)


# Scenario name, the part of ONLY it belongs to, its round.
SCENARIOS = [
    ("bare", ("startup", "memory"), lambda s: start_bare(s, gl=True)),
    ("sign-in", ("startup",), start_sign_in),
    ("bare-no-gl", ("startup",), lambda s: start_bare(s, gl=False)),
    ("home", ("startup", "memory"), start_home),
    ("connect", ("connect",), connect_round),
    ("cpu", ("cpu",), cpu_round),
    ("large-servers", ("large",), large_servers_round),
]
# The part of ONLY, the scenarios it reads, its rows.
ROWS = [
    ("startup", ("bare", "bare-no-gl", "sign-in", "home"), startup_rows),
    ("memory", ("bare", "home"), memory_rows),
    ("connect", ("connect",), connect_rows),
    ("cpu", ("cpu",), cpu_rows),
    ("large", ("large-servers",), large_rows),
]


def run_windows():
    chosen = [s for s in SCENARIOS if any(wanted(p) for p in s[1])]
    if not chosen:
        return []
    log("== window measurements")
    session = Session()
    figures = {name: [] for name, _, _ in SCENARIOS}
    loads = []
    try:
        # One unmeasured start of each program fills the disk cache and
        # fontconfig's cache, as on a machine where the client has run before.
        start_bare(session, gl=True)
        start_sign_in(session)
        for i in range(RUNS):
            loads.append(load_average())
            log(f"-- round {i + 1} of {RUNS}, load {loads[-1]}")
            for name, _, run in chosen:
                try:
                    figures[name].append(run(session))
                except Exception as e:  # one failed round is reported, the others still count
                    figures[name].append({"problem": f"{type(e).__name__}: {e}"})
    finally:
        session.close()
    for part, needs, make_rows in ROWS:
        if wanted(part):
            make_rows(figures)
    return loads


def main():
    build()
    if wanted("programs"):
        program_rows(run_programs())
    loads = run_windows()
    if wanted("build"):
        log("== fresh build")
        measure_fresh_build()
    print_table(loads)
    return 1 if any(r[4] == "FAIL" for r in rows) else 0


if __name__ == "__main__":
    sys.exit(main())
