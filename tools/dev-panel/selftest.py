#!/usr/bin/env python3
"""Checks of the panel frame that other helpers' endpoints rely on: the
idempotent replay and the fault table. Run: python3 selftest.py"""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import demo_data  # noqa: E402
from panel_core import Panel, Request, json_response  # noqa: E402


class Headers(dict):
    def get(self, name, default=None):
        for key, value in self.items():
            if key.lower() == name.lower():
                return value
        return default


def request(panel, body=b"{}", key="k-1", path="/api/companion/v1/things"):
    headers = Headers({"Idempotency-Key": key} if key else {})
    return Request(panel, "POST", path, None, headers, body)


class Idempotency(unittest.TestCase):
    def setUp(self):
        self.panel = Panel(demo_data.make_demo())
        self.calls = 0

    def compute(self, status=201):
        def run():
            self.calls += 1
            return json_response({"ok": True, "n": self.calls}, status)
        return run

    def test_repeat_replays_the_stored_answer(self):
        first = self.panel.idempotent(request(self.panel), self.compute())
        second = self.panel.idempotent(request(self.panel), self.compute())
        self.assertEqual((first.status, first.body), (second.status, second.body))
        self.assertEqual(self.calls, 1)

    def test_same_key_other_bytes_conflicts(self):
        self.panel.idempotent(request(self.panel, b'{"a":1}'), self.compute())
        other = self.panel.idempotent(request(self.panel, b'{"a":2}'), self.compute())
        self.assertEqual(other.status, 409)
        self.assertIn(b"idempotency_key_conflict", other.body)

    def test_refusal_leaves_the_key_free(self):
        refused = self.panel.idempotent(request(self.panel), self.compute(422))
        self.assertEqual(refused.status, 422)
        accepted = self.panel.idempotent(request(self.panel), self.compute(201))
        self.assertEqual(accepted.status, 201)
        self.assertEqual(self.calls, 2)

    def test_missing_key_is_refused(self):
        self.assertEqual(self.panel.idempotent(request(self.panel, key=None), self.compute()).status, 400)

    def test_reset_forgets_keys(self):
        self.panel.idempotent(request(self.panel), self.compute())
        self.panel.reset()
        self.panel.idempotent(request(self.panel), self.compute())
        self.assertEqual(self.calls, 2)


class Faults(unittest.TestCase):
    def setUp(self):
        self.panel = Panel(demo_data.make_demo())

    def test_skip_counts_every_matching_request(self):
        for skip in range(3):
            self.panel.faults.add({"path": "/x", "skip": skip, "status": 500 + skip})
        fired = [self.panel.faults.match("GET", "/x")["status"] for _ in range(3)]
        self.assertEqual(fired, [500, 501, 502])
        self.assertIsNone(self.panel.faults.match("GET", "/x"))

    def test_globs_methods_and_times(self):
        self.panel.faults.add({"method": "PUT", "path": "/u/*/chunks/3", "times": 0, "drop": True})
        self.assertIsNone(self.panel.faults.match("GET", "/u/a/b/chunks/3"))
        self.assertIsNone(self.panel.faults.match("PUT", "/u/a/b/chunks/30"))
        for _ in range(3):
            self.assertTrue(self.panel.faults.match("PUT", "/u/a/b/chunks/3")["drop"])


if __name__ == "__main__":
    unittest.main()
