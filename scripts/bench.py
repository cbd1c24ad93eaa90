#!/usr/bin/env python3
"""`make bench`: builds every benchmark with the client, runs them all and
prints one table: measure, goal, figure, ratio, verdict.

Figures are medians of RUNS runs (default 3). The window measurements run on
a private Xvfb and session bus, the client against the local backend and the
stand-in core on loopback, alternating with a bare gtkmm window (the
yardstick for start-up time and memory).

Environment: BUILD (default build-bench), JOBS (build jobs, default 3), RUNS
(default 3), CPU_SECONDS (length of each CPU window, default 30), ONLY (a
comma-separated subset of: programs, startup, memory, cpu).
"""
import json
import os
import select
import shutil
import signal
import socket
import ssl
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "bench", "recovery"))
import bench_rows as recovery_rows  # noqa: E402
BUILD = os.path.abspath(os.environ.get("BUILD", sys.argv[1] if len(sys.argv) > 1 else "build-bench"))
JOBS = os.environ.get("JOBS", "3")
RUNS = int(os.environ.get("RUNS", "3"))
CPU_SECONDS = float(os.environ.get("CPU_SECONDS", "30"))
ONLY = set(filter(None, os.environ.get("ONLY", "").split(",")))

# The client in this build talks to the local backend only: test mirror
# domains on a port of its own, the backend's CA, the stand-in core and a
# loopback connectivity check (the same kind of build as `make run`).
API_PORT = 18643
CHECK_PORT = 18604
ENV_DIR = os.path.join(BUILD, "bench-env")
CLK_TCK = os.sysconf("SC_CLK_TCK")
WINDOW = (1280, 720)
# Where the connect ring may be in the 1280 × 720 home page (its middle,
# with and without notice cards above it); tried in turn until the client
# starts its core.
RING_AT = ((640, 215), (640, 250), (640, 300), (640, 180))


def log(text):
    print(text, file=sys.stderr, flush=True)


def wanted(part):
    return not ONLY or part in ONLY


# ---------------------------------------------------------------- build

def build():
    os.makedirs(ENV_DIR, exist_ok=True)
    subprocess.run(
        ["cmake", "-S", ROOT, "-B", BUILD, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
         "-DQUORVEL_MIRRORS=m1.localhost;m2.localhost;m3.localhost",
         f"-DQUORVEL_API_PORT={API_PORT}",
         f"-DQUORVEL_CA_FILE={ENV_DIR}/devserver/ca.pem",
         f"-DQUORVEL_CORE_DIR={ENV_DIR}/core",
         f"-DQUORVEL_PROBE_TARGETS=127.0.0.1:{CHECK_PORT}/generate_204"],
        check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "-j", JOBS, "--target", "benchmarks", "bare_window"], check=True)


# ---------------------------------------------------------------- table

rows = []


def row(measure, goal, figure, ratio, ok):
    verdict = "n/a" if ok is None else ("pass" if ok else "FAIL")
    rows.append((measure, goal, figure, "" if ratio is None else f"{ratio:.2f}", verdict))


def print_table():
    head = ("measure", "goal", "figure (median)", "ratio", "verdict")
    widths = [max(len(str(r[i])) for r in rows + [head]) for i in range(5)]
    line = lambda r: "  ".join(str(c).ljust(widths[i]) for i, c in enumerate(r)).rstrip()
    print()
    print(line(head))
    print(line(tuple("-" * w for w in widths)))
    for r in rows:
        print(line(r))
    print(f"\nratio: client ÷ bare window for the ×-goals, figure ÷ goal otherwise; medians of {RUNS} runs.")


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
        row("connect: client's time over the core's own start", "<= 150 ms",
            f"{over:.0f} ms ({ms(start):.0f} - {ms(core):.0f})", over / 150, over <= 150)
    else:
        row("connect: client's time over the core's own start", "<= 150 ms",
            "error: " + ((start or {}).get("error") or (core or {}).get("error") or "not run"), None, False)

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

    probe = find(r, "BM_ProbeLoopback")
    if probe and "error" not in probe:
        row("connectivity probe on loopback", "-", f"{ms(probe):.1f} ms", None, None)
    ring = find(r, "BM_RingConnectedFrame")
    if ring and "error" not in ring:
        row("connected ring, one frame (off screen)", "-", f"{ms(ring) * 1000:.0f} us", None, None)


# ---------------------------------------------------------------- the window measurements

class Services:
    """Xvfb, a session bus, the stand-in core and the local backend."""

    def __init__(self):
        self.procs = []
        self.tmp = tempfile.mkdtemp(prefix="quorvel-bench-")
        # Xvfb prints its display number on a descriptor we give it.
        r, w = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                                     pass_fds=(w,), stderr=subprocess.DEVNULL)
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

        core_out = os.path.join(self.tmp, "core.out")
        self.core = subprocess.Popen([os.path.join(BUILD, "quorvel-demo-core"), os.path.join(ENV_DIR, "core"), str(CHECK_PORT)],
                                     stdout=open(core_out, "w"), stderr=subprocess.DEVNULL)
        self.procs.append(self.core)
        link = self.wait_line(core_out, "link ", 30)
        server_out = os.path.join(self.tmp, "devserver.out")
        self.server_err = os.path.join(self.tmp, "devserver.err")
        self.server = subprocess.Popen(
            [os.path.join(BUILD, "tools/devserver/quorvel-devserver"), "--port", str(API_PORT),
             "--state-dir", os.path.join(ENV_DIR, "devserver"), "--extra-link", link[len("link "):]],
            stdout=open(server_out, "w"), stderr=open(self.server_err, "w"),
            env=dict(os.environ, QUORVEL_DEVSERVER_TRACE="1"))
        self.procs.append(self.server)
        self.wait_line(server_out, "ready ", 60)
        self.ca = os.path.join(ENV_DIR, "devserver", "ca.pem")
        self.cache = os.path.join(self.tmp, "cache")  # fontconfig's and GTK's caches, kept between runs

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

    def token(self, email):
        ctx = ssl.create_default_context(cafile=self.ca)
        req = urllib.request.Request(f"https://127.0.0.1:{API_PORT}/__dev/token", method="POST",
                                     data=json.dumps({"email": email}).encode(),
                                     headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(req, context=ctx, timeout=10) as answer:
            return json.load(answer)["token"]

    def subscription_requests(self):
        with open(self.server_err, errors="replace") as f:
            return sum(1 for line in f if "/sub/" in line)

    def env(self, config):
        e = dict(os.environ)
        for k in ("WAYLAND_DISPLAY", "QUORVEL_FIRST_DRAW_FD"):
            e.pop(k, None)
        e.update(DISPLAY=self.display, DBUS_SESSION_BUS_ADDRESS=self.bus, GDK_BACKEND="x11",
                 XDG_CONFIG_HOME=config, XDG_CACHE_HOME=self.cache, GSETTINGS_BACKEND="keyfile",
                 QUORVEL_NO_KEYRING="1")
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


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


class Window:
    """One run of the client or the bare window, timed to its first drawn page."""

    def __init__(self, services, argv, config):
        self.services = services
        r, w = os.pipe()
        env = services.env(config)
        env["QUORVEL_FIRST_DRAW_FD"] = str(w)
        self.start = time.monotonic()
        self.proc = subprocess.Popen(argv, env=env, pass_fds=(w,), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(w)
        self.page = None
        self.drawn_ms = None
        text = b""
        end = self.start + 60
        while not text.endswith(b"\n") and time.monotonic() < end:
            ready, _, _ = select.select([r], [], [], max(0.0, end - time.monotonic()))
            if not ready:
                break
            chunk = os.read(r, 64)
            if not chunk:
                break
            text += chunk
        os.close(r)
        if text.endswith(b"\n"):
            self.drawn_ms = (time.monotonic() - self.start) * 1000
            self.page = text.decode().strip()

    def window_id(self):
        out = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.proc.pid), "--name", "^Quorvel$"],
                             env=self.services.env(""), capture_output=True, text=True).stdout.split()
        return out[0] if out else None

    def close(self):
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
        time.sleep(0.2)
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)  # anything the session left behind
        except ProcessLookupError:
            pass


def client_argv():
    return [os.path.join(BUILD, "quorvel")]


def bare_argv():
    return [os.path.join(BUILD, "bench-tools", "bare_window")]


def signed_in_config(services, tmp, name):
    config = os.path.join(tmp, name)
    os.makedirs(os.path.join(config, "quorvel"), exist_ok=True)
    with open(os.path.join(config, "quorvel", "prefs.json"), "w") as f:
        # An account of its own for every run: a seeded account's device
        # limit would sign later runs out.
        json.dump({"auth_token": services.token(f"bench-{os.getpid()}-{name}@quorvel.test"), "tour_done_v2": True}, f)
    return config


def measure_startup(services):
    config = os.path.join(services.tmp, "signed-out")
    os.makedirs(config, exist_ok=True)
    times = {"bare": [], "login": [], "bare-no-gl": []}
    # The bare window as GTK starts by default (it opens the GL driver to
    # choose visuals) is the yardstick; the same window without that
    # (GDK_GL=disable, as the client starts itself) is shown beside it.
    runs = (("bare", bare_argv()), ("login", client_argv()), ("bare-no-gl", ["env", "GDK_GL=disable"] + bare_argv()))
    # One unmeasured start of each fills the disk cache and fontconfig's cache,
    # as on a machine where the client has run before.
    for _, argv in runs:
        Window(services, argv, config).close()
    for _ in range(RUNS):
        for kind, argv in runs:
            w = Window(services, argv, config)
            if w.drawn_ms is not None and (kind != "login" or w.page == "login"):
                times[kind].append(w.drawn_ms)
            w.close()
    if len(times["bare"]) and len(times["login"]):
        b, c = statistics.median(times["bare"]), statistics.median(times["login"])
        row("start to the first drawn sign-in page vs bare window", "<= 1.3 x",
            f"{c:.0f} ms vs {b:.0f} ms", c / b, c / b <= 1.3)
        if times["bare-no-gl"]:
            n = statistics.median(times["bare-no-gl"])
            row("  the same vs a bare window that skips GL too", "-", f"{c:.0f} ms vs {n:.0f} ms", c / n, None)
    else:
        row("start to the first drawn sign-in page vs bare window", "<= 1.3 x", "no first frame", None, False)


def measure_memory(services):
    settle = 6
    values = {"bare": [], "home": [], "bare-no-gl": []}
    signed_out = os.path.join(services.tmp, "signed-out")
    os.makedirs(signed_out, exist_ok=True)
    failures = []
    for i in range(RUNS):
        for kind in ("bare", "home", "bare-no-gl"):
            if kind == "bare":
                w = Window(services, bare_argv(), signed_out)
            elif kind == "bare-no-gl":
                w = Window(services, ["env", "GDK_GL=disable"] + bare_argv(), signed_out)
            else:
                config = signed_in_config(services, services.tmp, f"memory-{i}")
                before = services.subscription_requests()
                w = Window(services, client_argv(), config)
            if w.drawn_ms is None:
                failures.append(kind + ": no first frame")
                w.close()
                continue
            time.sleep(settle)
            values[kind].append(rss_kib(w.proc.pid))
            if kind == "home":
                if w.page != "home":
                    failures.append("not signed in")
                elif services.subscription_requests() <= before:
                    failures.append("no subscription fetched")
            w.close()
    if failures or not values["bare"] or not values["home"]:
        row("RSS signed in (home page, 16 servers) vs bare window", "<= 1.5 x", "; ".join(failures) or "no figure",
            None, False)
        return
    b, c = statistics.median(values["bare"]), statistics.median(values["home"])
    row("RSS signed in (home page, 16 servers) vs bare window", "<= 1.5 x", f"{c / 1024:.1f} MiB vs {b / 1024:.1f} MiB",
        c / b, c / b <= 1.5)
    if values["bare-no-gl"]:
        n = statistics.median(values["bare-no-gl"])
        row("  the same vs a bare window that skips GL too", "-", f"{c / 1024:.1f} MiB vs {n / 1024:.1f} MiB", c / n, None)


def children(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return f.read().split()
    except OSError:
        return []


def connected(config):
    path = os.path.join(config, "glib-2.0", "settings", "keyfile")
    try:
        with open(path) as f:
            return "mode='manual'" in f.read()
    except OSError:
        return False


def cpu_window(pid, xvfb_pid):
    """CPU share of one core over CPU_SECONDS: the client (not its core) and the X server."""
    c0, x0, t0 = cpu_ticks(pid), cpu_ticks(xvfb_pid), time.monotonic()
    time.sleep(CPU_SECONDS)
    c1, x1, t1 = cpu_ticks(pid), cpu_ticks(xvfb_pid), time.monotonic()
    seconds = t1 - t0
    return (c1 - c0) / CLK_TCK / seconds * 100, (x1 - x0) / CLK_TCK / seconds * 100


def measure_cpu(services):
    figures = {"idle": [], "connected": [], "minimised": []}
    problems = []
    for i in range(RUNS):
        config = signed_in_config(services, services.tmp, f"cpu-{i}")
        w = Window(services, client_argv(), config)
        try:
            if w.page != "home":
                problems.append("the home page did not show")
                continue
            time.sleep(8)  # account, subscription and pings settle
            figures["idle"].append(cpu_window(w.proc.pid, services.xvfb.pid))
            wid = w.window_id()
            env = services.env(config)
            for x, y in RING_AT:
                subprocess.run(["xdotool", "mousemove", "--window", wid, str(x), str(y), "click", "1"], env=env)
                end = time.monotonic() + 3
                while not children(w.proc.pid) and time.monotonic() < end:
                    time.sleep(0.1)
                if children(w.proc.pid):
                    break
            end = time.monotonic() + 30
            while not connected(config) and time.monotonic() < end:
                time.sleep(0.2)
            if not connected(config):
                problems.append("did not connect")
                continue
            subprocess.run(["xdotool", "mousemove", "1279", "719"], env=env)  # the pointer off the ring
            time.sleep(2)
            figures["connected"].append(cpu_window(w.proc.pid, services.xvfb.pid))
            # Unmapped from outside, as a window manager does on minimise:
            # GDK reports the window iconified.
            subprocess.run(["xdotool", "windowunmap", wid], env=env)
            time.sleep(2)
            figures["minimised"].append(cpu_window(w.proc.pid, services.xvfb.pid))
        finally:
            w.close()
    goals = {"idle": 0.1, "connected": 3.0, "minimised": 0.1}
    labels = {"idle": "CPU, signed in, idle home page", "connected": "CPU, connected, ring visible (animating)",
              "minimised": "CPU, connected, minimised"}
    for state in ("idle", "connected", "minimised"):
        values = figures[state]
        if not values:
            row(labels[state], f"<= {goals[state]} % of a core", "; ".join(problems) or "no figure", None, False)
            continue
        client = statistics.median(v[0] for v in values)
        xserver = statistics.median(v[1] for v in values)
        row(labels[state], f"<= {goals[state]} % of a core",
            f"{client:.2f} % (X server {xserver:.2f} %)", client / goals[state], client <= goals[state])
    if problems:
        log("cpu: " + "; ".join(problems))


def main():
    build()
    if wanted("programs"):
        program_rows(run_programs())
    if wanted("startup") or wanted("memory") or wanted("cpu"):
        log("== window measurements")
        services = Services()
        try:
            if wanted("startup"):
                measure_startup(services)
            if wanted("memory"):
                measure_memory(services)
            if wanted("cpu"):
                measure_cpu(services)
        finally:
            services.close()
    print_table()
    return 1 if any(r[4] == "FAIL" for r in rows) else 0


if __name__ == "__main__":
    sys.exit(main())
