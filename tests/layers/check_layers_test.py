#!/usr/bin/env python3
"""The layer check on small trees: each case is one source with one include.

Usage: check_layers_test.py CHECK_LAYERS_SCRIPT
"""
import os
import subprocess
import sys
import tempfile
import types
import unittest

SCRIPT = None
layers = None

# (source under app/, its include, whether the check lets it through)
CASES = [
    ("runtime/loop.cpp", "runtime/task.h", True),
    ("runtime/loop.cpp", "state/app_state.h", False),
    ("runtime/errors.cpp", "kit/theme/palette.h", False),
    ("api/client.cpp", "runtime/task.h", True),
    ("api/client.cpp", "vpn/server_info.h", False),
    ("vpn/engine.cpp", "api/client.h", False),
    ("update/self_update.cpp", "state/app_state.h", False),
    ("monitoring/crash.cpp", "api/client.h", False),
    ("state/app_state.cpp", "vpn/vpn_engine.h", True),
    ("state/app_state.cpp", "api/client.h", True),
    ("state/app_state.cpp", "kit/theme/palette.h", False),
    ("kit/widgets/pill.cpp", "kit/theme/metrics.h", True),
    ("kit/widgets/pill.cpp", "state/app_state.h", False),
    ("kit/widgets/pill.cpp", "vpn/vpn_engine.h", False),
    ("kit/widgets/pill.cpp", "features/home/home_screen.h", False),
    ("kit/widgets/pill.cpp", "platform/window_control.h", False),
    ("kit/window/title_bar.h", "platform/window_control.h", True),
    ("kit/window/title_bar.h", "platform/host_plugins.h", False),
    ("kit/window/title_bar.h", "vpn/vpn_engine.h", False),
    ("shell/page_stack.cpp", "kit/overlay/sheet.h", True),
    ("shell/page_stack.cpp", "state/app_state.h", True),
    ("shell/router.cpp", "features/home/home_screen.h", False),
    ("shell/page_stack.cpp", "compose/router.h", False),
    ("features/home/home_screen.cpp", "features/home/home_cards.h", True),
    ("features/home/home_screen.cpp", "shell/page_context.h", True),
    ("features/home/home_screen.cpp", "shell/desktop_lifecycle.h", False),
    ("features/home/home_screen.cpp", "state/app_state.h", True),
    ("features/home/home_screen.cpp", "features/shared/ticket_tile.h", True),
    ("features/auth/login_screen.cpp", "features/home/screen_icons.h", False),
    ("features/admin/support_tab.cpp", "features/support/support_chat.h", False),
    ("features/home/home_screen.h", "compose/router.h", False),
    ("features/shared/ticket_tile.cpp", "features/support/support_time.h", False),
    ("features/shared/ticket_tile.cpp", "kit/widgets/pill.h", True),
    ("compose/router.cpp", "features/home/home_screen.h", True),
    ("compose/router.cpp", "shell/page_stack.h", True),
    ("compose/router.cpp", "module/entry.h", False),
    ("module/app_module.cpp", "compose/start_up.h", True),
]

FOLDERS = ["runtime", "platform", "api", "vpn", "update", "monitoring", "state", "kit", "shell", "features",
           "compose", "module"]


def run(tree):
    return subprocess.run([sys.executable, SCRIPT, tree], capture_output=True, text=True)


def make_tree(root, files):
    for folder in FOLDERS:
        os.makedirs(os.path.join(root, folder), exist_ok=True)
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)


class LayerCheck(unittest.TestCase):
    def test_each_include_against_its_rule(self):
        for source, include, passes in CASES:
            with self.subTest(source=source, include=include), tempfile.TemporaryDirectory() as root:
                make_tree(root, {source: f'#pragma once\n\n#include <vector>\n#include "{include}"\n'})
                problems = layers.check(root)
                if passes:
                    self.assertEqual(problems, [])
                else:
                    # The offending include with its place, then the rule.
                    self.assertEqual(len(problems), 2, problems)
                    self.assertTrue(problems[0].startswith(f'{source}:4: #include "{include}": '), problems)
                    self.assertTrue(problems[1].startswith("  rule: "), problems)

    def test_system_headers_and_the_build_configuration_are_not_ours(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, {"runtime/loop.cpp": '#include <glib.h>\n#include "build_config.h"\n'})
            result = run(root)
            self.assertEqual(result.returncode, 0, result.stdout)

    def test_a_folder_without_a_rule_fails(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, {"widgets2/thing.cpp": '#include "runtime/task.h"\n'})
            result = run(root)
            self.assertEqual(result.returncode, 1)
            self.assertIn("widgets2/: no layer rule", result.stdout)

    def test_every_crossing_is_listed(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, {
                "kit/window/title_bar.h": '#include "vpn/vpn_engine.h"\n#include "state/app_state.h"\n',
                "features/corp/corp_screen.cpp": '#include "kit/theme/styles.h"\n\n#include "features/support/icons.h"\n',
            })
            result = run(root)
            self.assertEqual(result.returncode, 1)
            self.assertIn('kit/window/title_bar.h:1: #include "vpn/vpn_engine.h"', result.stdout)
            self.assertIn('kit/window/title_bar.h:2: #include "state/app_state.h"', result.stdout)
            self.assertIn('features/corp/corp_screen.cpp:3: #include "features/support/icons.h"', result.stdout)
            self.assertIn("rule: features/corp/ may include", result.stdout)
            self.assertIn("rule: kit/window/ may include runtime, platform/window_control.h", result.stdout)
            self.assertIn("3 include(s) cross a layer fence", result.stdout)


if __name__ == "__main__":
    SCRIPT = sys.argv.pop(1)
    # The script's name has a dash, so it is loaded as a module by hand.
    layers = types.ModuleType("check_layers")
    layers.__file__ = SCRIPT
    with open(SCRIPT, encoding="utf-8") as source:
        exec(compile(source.read(), SCRIPT, "exec"), layers.__dict__)
    unittest.main()
