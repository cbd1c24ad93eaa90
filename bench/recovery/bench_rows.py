"""Table rows of bench_recovery for scripts/bench.py: from the network coming
back to traffic through the core's HTTP port again, beside the core's own
start to an open port measured in the same run."""

GOAL_MS = 3000


def add_rows(results, find, ms, row):
    core = find(results, "BM_RecoveryCoreStart")
    core_text = f", core's own start {ms(core):.0f} ms" if core and "error" not in core else ""
    for arg, label in (("0", "tunnel kept"), ("1", "core ended while away")):
        b = find(results, f"BM_NetworkBackToTraffic/{arg}")
        measure = f"network back -> traffic through 10809 ({label})"
        if b is None or "error" in b:
            row(measure, f"<= {GOAL_MS} ms", "error: " + ((b or {}).get("error") or "not run"), None, False)
            continue
        t = ms(b)
        row(measure, f"<= {GOAL_MS} ms", f"{t:.0f} ms{core_text}", t / GOAL_MS, t <= GOAL_MS)
