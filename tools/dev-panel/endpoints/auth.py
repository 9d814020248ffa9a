"""Browser sign-in: POST /auth/request, POST /auth/exchange, POST /auth/revoke,
and the approval page /companion/connect/{requestId} with Approve and Refuse
buttons. Control: /_control/sign-in (settings for new requests) and
/_control/sign-in/{requestId}/{approve|refuse} (decide without a browser)."""

import base64
import hashlib
import html
import re
import secrets
import time
from datetime import datetime, timedelta, timezone

from panel_core import Response, empty_response, error_response, json_response

_CHALLENGE = re.compile(r"^[A-Za-z0-9_-]{43}$")


def _rfc3339(moment):
    return moment.astimezone(timezone.utc).strftime("%Y-%m-%dT%H:%M:%S.%f")[:-3] + "Z"


def register(panel):
    requests = panel.state.bucket("sign-in")
    settings = {"pollIntervalSeconds": 1, "lifetimeSeconds": 600, "memberId": None, "tokenLifetimeSeconds": 8 * 3600}
    defaults = dict(settings)

    def reset():
        with panel.state.lock:
            requests.clear()
            settings.clear()
            settings.update(defaults)

    panel.on_reset(reset)

    def create(req):
        body = req.json()
        challenge = body.get("challenge") if isinstance(body, dict) else None
        if not isinstance(challenge, str) or not _CHALLENGE.match(challenge):
            return error_response(422, "invalid_challenge")
        request_id = secrets.token_urlsafe(18)
        with panel.state.lock:
            expires = datetime.now(timezone.utc) + timedelta(seconds=settings["lifetimeSeconds"])
            requests[request_id] = {
                "challenge": challenge,
                "deviceName": body.get("deviceName"),
                "expiresAt": expires,
                "decision": None,
                "exchanged": False,
                "lastPoll": None,
                "memberId": settings["memberId"],
            }
            interval = settings["pollIntervalSeconds"]
        return json_response({
            "requestId": request_id,
            "browserUrl": "%s/companion/connect/%s" % (panel.origin, request_id),
            "expiresAt": _rfc3339(expires),
            "pollIntervalSeconds": interval,
        }, status=201)

    def exchange(req):
        body = req.json()
        if not isinstance(body, dict):
            return error_response(400, "invalid_request")
        request_id = body.get("requestId")
        verifier = body.get("verifier")
        with panel.state.lock:
            entry = requests.get(request_id) if isinstance(request_id, str) else None
            if entry is None or entry["exchanged"] or not isinstance(verifier, str):
                return error_response(400, "invalid_request")
            digest = hashlib.sha256(verifier.encode("ascii", "replace")).digest()
            if base64.urlsafe_b64encode(digest).rstrip(b"=").decode() != entry["challenge"]:
                return error_response(400, "invalid_grant")
            entry["lastPoll"] = time.time()
            if entry["expiresAt"] <= datetime.now(timezone.utc):
                return error_response(400, "expired_token")
            if entry["decision"] is None:
                return json_response({"error": "authorization_pending"}, status=202)
            if entry["decision"] == "refused":
                entry["exchanged"] = True
                return error_response(403, "access_denied")
            entry["exchanged"] = True
            member_id = entry["memberId"]
            lifetime = settings["tokenLifetimeSeconds"]
        token, expires = panel.auth.mint(member_id, lifetime_seconds=lifetime)
        return json_response({"tokenType": "Bearer", "accessToken": token, "expiresAt": _rfc3339(expires)})

    def revoke(req):
        panel.auth.revoke(req.token)
        return empty_response(204)

    def decide(request_id, decision):
        with panel.state.lock:
            entry = requests.get(request_id)
            if entry is None or entry["decision"] is not None:
                return False
            entry["decision"] = decision
            return True

    page_style = ("body{font-family:Inter,sans-serif;background:#0f1a20;color:#f0f5fc;display:flex;"
                  "justify-content:center;padding-top:80px}main{background:#172830;padding:32px 40px;"
                  "border-radius:12px;min-width:360px}button{font:inherit;padding:10px 22px;margin-right:12px;"
                  "border-radius:8px;border:0;cursor:pointer}#approve{background:#9bdeeb}#refuse{background:#34444e;"
                  "color:#f0f5fc}")

    def page(title, content):
        text = ("<!doctype html><html><head><meta charset=\"utf-8\"><title>%s</title><style>%s</style></head>"
                "<body><main>%s</main></body></html>") % (html.escape(title), page_style, content)
        return Response(200, text.encode("utf-8"), "text/html; charset=utf-8")

    def connect_page(req):
        request_id = req.params["requestId"]
        with panel.state.lock:
            entry = requests.get(request_id)
            decision = entry["decision"] if entry else None
            device = entry.get("deviceName") if entry else None
        if entry is None:
            return page("Sign-in request not found", "<h1 id=\"status\">This sign-in request does not exist.</h1>")
        if decision is not None:
            return page("Sign-in request", "<h1 id=\"status\">%s</h1>" %
                        ("Approved. You can return to Ostrel Companion." if decision == "approved"
                         else "Refused."))
        return page("Approve sign-in", (
            "<h1>Sign in to %s?</h1><p>Member: %s</p>"
            "<form method=\"post\" action=\"/companion/connect/%s\">"
            "<button id=\"approve\" name=\"decision\" value=\"approve\">Approve</button>"
            "<button id=\"refuse\" name=\"decision\" value=\"refuse\">Refuse</button></form>") % (
                html.escape(str(device or "a device")),
                html.escape(panel.demo["member"]["name"]),
                html.escape(request_id)))

    def connect_decide(req):
        request_id = req.params["requestId"]
        form = _form(req.body)
        decision = "approved" if form.get("decision") == "approve" else "refused"
        decide(request_id, decision)
        return connect_page(req)

    def control_settings(req):
        body = req.json() if req.body else {}
        with panel.state.lock:
            for key in ("pollIntervalSeconds", "lifetimeSeconds", "memberId", "tokenLifetimeSeconds"):
                if key in body:
                    settings[key] = body[key]
            return json_response(dict(settings))

    def control_list(req):
        with panel.state.lock:
            return json_response({"requests": [
                {"requestId": rid, "decision": e["decision"], "exchanged": e["exchanged"],
                 "expiresAt": _rfc3339(e["expiresAt"])} for rid, e in requests.items()]})

    def control_decide(req):
        decision = {"approve": "approved", "refuse": "refused"}.get(req.params["decision"])
        if decision is None or not decide(req.params["requestId"], decision):
            return error_response(404, "not_found")
        return json_response({"ok": True})

    panel.route("POST", "/auth/request", create, auth=False)
    panel.route("POST", "/auth/exchange", exchange, auth=False)
    panel.route("POST", "/auth/revoke", revoke)
    panel.page_route("GET", "/companion/connect/{requestId}", connect_page)
    panel.page_route("POST", "/companion/connect/{requestId}", connect_decide)
    panel.control_route("POST", "/sign-in", control_settings)
    panel.control_route("GET", "/sign-in", control_list)
    panel.control_route("POST", "/sign-in/{requestId}/{decision}", control_decide)


def _form(body):
    from urllib.parse import parse_qsl
    return dict(parse_qsl(body.decode("utf-8", "replace"), keep_blank_values=True))
