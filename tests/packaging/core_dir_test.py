#!/usr/bin/python3
"""`make package QUORVEL_CORE_DIR=DIR` takes the core only from a folder that
holds the real thing: the stand-in core of the demo and the tests (a launcher
script over v2ray) and incomplete folders are refused before anything is
built.

Usage: core_dir_test.py PACKAGE_SCRIPT
"""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = None


def package_with(files):
    with tempfile.TemporaryDirectory() as d:
        for name, content in files.items():
            with open(os.path.join(d, name), "wb") as f:
                f.write(content)
        if "xray" in files:
            os.chmod(os.path.join(d, "xray"), 0o755)
        env = dict(os.environ, QUORVEL_CORE_DIR=d)
        r = subprocess.run(["bash", SCRIPT], env=env, capture_output=True, text=True, timeout=60)
        return r.returncode, r.stderr


class CoreDir(unittest.TestCase):
    def test_refused_folders(self):
        launcher = b'#!/bin/sh\nexec v2ray -config "$3"\n'
        cases = {
            "the stand-in launcher": ({"xray": launcher, "geoip.dat": b"", "geosite.dat": b""}, "is not a program"),
            "no geosite.dat": ({"xray": b"\x7fELF", "geoip.dat": b""}, "has no geosite.dat"),
            "no core at all": ({"geoip.dat": b"", "geosite.dat": b""}, "has no xray"),
        }
        for what, (files, message) in cases.items():
            with self.subTest(what):
                code, err = package_with(files)
                self.assertNotEqual(code, 0)
                self.assertIn(message, err)


if __name__ == "__main__":
    SCRIPT = sys.argv.pop(1)
    unittest.main(verbosity=2)
