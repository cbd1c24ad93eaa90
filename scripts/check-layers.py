#!/usr/bin/env python3
"""Checks that each folder of app/ includes only the folders below it.

Usage: check-layers.py [APP_DIR]   (default: the app/ beside this script)

Every `#include "folder/..."` of a source under APP_DIR is matched against the
rule of the most specific folder that holds the source; an include that the
rule does not allow is printed with the rule, and the exit status is 1.

The layers, bottom up:
  runtime                      the coroutine runtime and small helpers
  platform                     the interfaces of the host's native plug-ins
  api vpn update monitoring    the core's services, each on its own
  state                        the application's state over those services
  kit                          the visual kit (widgets, layout, overlays, theme)
  shell                        page stack, page context, router interface,
                               desktop integration
  features/shared              feature pieces two or more features use
  features/<name>              one page family each; none sees another
  compose                      builds every page: the router, the root, start-up
  module                       the entry the host loads
"""
import os
import re
import sys

CORE = ["runtime", "api", "vpn", "update", "monitoring", "state"]
# What a page may take from the shell: the interfaces it is handed, never the
# shell's own machinery (start-up, desktop integration).
SHELL_INTERFACES = [
    "shell/page_context.h",
    "shell/page_stack.h",
    "shell/page_hooks.h",
    "shell/router.h",
    "shell/host_services.h",
]

# folder -> (what it may include, why). A folder always includes itself.
# The most specific folder holding a source decides.
RULES = {
    "runtime": ([], "the runtime includes nothing of ours"),
    "platform": (["runtime"], "the host's interfaces stand on the runtime alone"),
    "api": (["runtime"], "api stands on the runtime alone (not on vpn)"),
    "vpn": (["runtime"], "vpn stands on the runtime alone (not on api)"),
    "update": (["runtime"], "update stands on the runtime alone"),
    "monitoring": (["runtime"], "monitoring stands on the runtime alone"),
    "state": (["runtime", "platform", "api", "vpn", "update", "monitoring"],
              "state stands on the core's services"),
    "kit": (["runtime"], "the kit stands on the runtime alone (no state, no core services, no pages)"),
    # The window frame moves and resizes the window through the host's
    # interface, which is the whole of platform/window_control.h.
    "kit/window": (["runtime", "platform/window_control.h"],
                   "the window frame takes the host's window control and nothing else of the layers above"),
    "shell": (CORE + ["platform", "kit"], "the shell sits below the pages: no page, no composition"),
    "features/shared": (CORE + ["platform", "kit"] + SHELL_INTERFACES,
                        "a shared feature piece takes the core, the kit and the shell's interfaces, no page"),
    "features": (CORE + ["platform", "kit", "features/shared"] + SHELL_INTERFACES,
                 "a feature takes the core, the kit, the shell's interfaces and shared feature pieces, "
                 "never another feature"),
    "compose": (CORE + ["platform", "kit", "shell", "features"], "the composition sits above the pages"),
    "module": (CORE + ["platform", "kit", "shell", "features", "compose"], "the module's entry is the top"),
}

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]+"([^"]+)"', re.M)
SOURCES = (".h", ".cpp", ".h.in", ".cpp.in")


def owner(path):
    """The folder whose rule governs `path` (relative to app/), or None."""
    parts = path.split("/")[:-1]
    if parts[:1] == ["features"] and len(parts) >= 2:
        # Each feature is its own folder under the one features rule.
        key = "features/shared" if parts[1] == "shared" else "features"
        return key, "/".join(parts[:2])
    for n in range(len(parts), 0, -1):
        key = "/".join(parts[:n])
        if key in RULES:
            return key, parts[0]
    return None, None


def allowed(target, home, allow):
    if target.startswith(home + "/"):
        return True
    for a in allow:
        if target == a or target.startswith(a + "/"):
            return True
    return False


def check(app_dir):
    folders = {d for d in os.listdir(app_dir) if os.path.isdir(os.path.join(app_dir, d))}
    problems = []
    broken = {}
    unruled = set()
    for dirpath, _, files in os.walk(app_dir):
        for name in sorted(files):
            if not name.endswith(SOURCES):
                continue
            full = os.path.join(dirpath, name)
            rel = os.path.relpath(full, app_dir).replace(os.sep, "/")
            key, home = owner(rel)
            if "/" not in rel:
                continue  # the build's templates at the top (build_config.h.in, …)
            if key is None:
                unruled.add(rel.split("/")[0])
                continue
            allow, why = RULES[key]
            with open(full, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for m in INCLUDE.finditer(text):
                target = m.group(1)
                if target.split("/")[0] not in folders:
                    continue  # a system header or the generated build_config.h
                if not allowed(target, home, allow):
                    line = text.count("\n", 0, m.start()) + 1
                    problems.append(f'{rel}:{line}: #include "{target}": {why}')
                    broken[home if key.startswith("features") else key] = allow
    for folder in sorted(unruled):
        problems.append(f"{folder}/: no layer rule for this folder; add one to {os.path.basename(__file__)}")
    for home, allow in sorted(broken.items()):
        problems.append(f"  rule: {home}/ may include {', '.join(allow) or 'nothing of ours'}")
    return problems


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    app_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "app")
    problems = check(app_dir)
    for p in problems:
        print(p)
    if problems:
        crossing = sum(1 for p in problems if '#include' in p)
        print(f"{crossing} include(s) cross a layer fence")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
