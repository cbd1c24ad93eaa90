#!/usr/bin/python3
"""packaging/tun/quorvel-tun-config runs as root on files that any member of
the group quorvel writes: it must take the client's own form and nothing
else, and always leave a configuration the tunnel program can read.

Usage: tun_config_test.py SCRIPT
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = None


def run(apps=None, servers=None):
    with tempfile.TemporaryDirectory() as d:
        for name, content in (("apps.json", apps), ("servers.json", servers)):
            if content is not None:
                with open(os.path.join(d, name), "w") as f:
                    f.write(content)
        out = os.path.join(d, "config.json")
        r = subprocess.run([SCRIPT, d, out], capture_output=True, text=True)
        assert r.returncode == 0, r.stderr
        assert oct(os.stat(out).st_mode & 0o777) == "0o600"
        with open(out) as f:
            doc = json.load(f)
    rules = doc["route"]["rules"]
    direct_apps = [r["process_name"] for r in rules if "process_name" in r]
    direct_ips = [r["ip_cidr"] for r in rules if "ip_cidr" in r]
    return doc, direct_apps, direct_ips


class TunConfig(unittest.TestCase):
    def test_the_clients_lists_become_direct_rules(self):
        doc, apps, ips = run('["firefox","telegram-desktop"]', '["203.0.113.5","198.51.100.7"]')
        self.assertEqual(apps, [["xray"], ["firefox", "telegram-desktop"]])
        self.assertEqual(ips, [["203.0.113.5/32", "198.51.100.7/32"]])
        self.assertEqual(doc["route"]["final"], "vpn")
        self.assertEqual(doc["outbounds"][0]["server_port"], 10808)

    def test_empty_or_missing_lists_leave_only_the_fixed_rules(self):
        for apps, servers in (("[]", "[]"), (None, None), ("[]\n", "[]\n")):
            with self.subTest(apps=apps, servers=servers):
                _, a, i = run(apps, servers)
                self.assertEqual(a, [["xray"]])
                self.assertEqual(i, [])

    def test_anything_but_the_exact_form_counts_as_empty(self):
        hostile_apps = [
            '["a"],"x":{"y":1',                 # breaks out of the list
            '["a"]\n,{"outbound":"direct"}',    # a second line
            '["a b"]', '["a\\"b"]', '["$(id)"]', '["' + "a" * 65 + '"]',
            '[1]', '{"a":1}', '["a",]', "",
        ]
        for content in hostile_apps:
            with self.subTest(apps=content):
                _, a, _ = run(apps=content)
                self.assertEqual(a, [["xray"]])
        hostile_servers = ['["0.0.0.0/0"]', '["256.1.1.1"]', '["1.2.3"]', '["::1"]', '["1.2.3.4","x"]',
                           '["01.2.3.4"]', '["1.2.3.4"] ']
        for content in hostile_servers:
            with self.subTest(servers=content):
                _, _, i = run(servers=content)
                self.assertEqual(i, [])


if __name__ == "__main__":
    SCRIPT = sys.argv.pop(1)
    unittest.main(verbosity=2)
