"""GET /updates/latest?installedVersion=x.y.z (no token): the release the
panel offers. By default no update and no release.

Control:
  PUT  /_control/updates/latest  {"answer": <any JSON>}: the whole answer as given
  POST /_control/updates/release {"version", "notes"?, "size"?, "publishedAt"?,
                                  "updateAvailable"? (default true)}: a well-formed
                                  release whose digest and download path agree
  GET  /_control/updates/latest  the answer in use"""

import hashlib
from datetime import datetime, timezone

from panel_core import json_response

NO_UPDATE = {"updateAvailable": False, "release": None}


def register(panel):
    store = panel.state.bucket("updates")

    def reset():
        with panel.state.lock:
            store["answer"] = dict(NO_UPDATE)

    reset()
    panel.on_reset(reset)

    def latest(req):
        with panel.state.lock:
            return json_response(store["answer"])

    def set_answer(req):
        body = req.json()
        with panel.state.lock:
            store["answer"] = body["answer"]
        return json_response({"ok": True})

    def make_release(req):
        body = req.json()
        version = body["version"]
        digest = hashlib.sha256(("ostrel-" + version).encode()).hexdigest()
        answer = {
            "updateAvailable": body.get("updateAvailable", True),
            "release": {
                "version": version,
                "publishedAt": body.get("publishedAt",
                                        datetime.now(timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")),
                "notes": body.get("notes", "Fixes and improvements."),
                "size": body.get("size", 48234496),
                "sha256": digest,
                "downloadPath": "/companion/updates/%s/ostrel.exe" % digest,
            },
        }
        with panel.state.lock:
            store["answer"] = answer
        return json_response(answer)

    def show(req):
        with panel.state.lock:
            return json_response(store["answer"])

    panel.route("GET", "/updates/latest", latest, auth=False)
    panel.control_route("PUT", "/updates/latest", set_answer)
    panel.control_route("POST", "/updates/release", make_release)
    panel.control_route("GET", "/updates/latest", show)
