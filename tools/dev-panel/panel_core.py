"""The frame of the development panel: routing, the bearer-token check,
the request log, scripted faults, idempotent replays and the control
interface. Endpoints live in endpoints/*.py and register themselves on a
`Panel` (see README.md)."""

import base64
import fnmatch
import hashlib
import json
import re
import secrets
import socket
import sys
import threading
import time
import traceback
import urllib.parse
from datetime import datetime, timedelta, timezone
from http.server import BaseHTTPRequestHandler

API_PREFIX = "/api/companion/v1"
CONTROL_PREFIX = "/_control"
LOG_BODY_LIMIT = 4 * 1024 * 1024


# ---------------------------------------------------------------- answers

class Response:
    """An answer. `body` is bytes, or an iterable of bytes with `length`."""

    def __init__(self, status, body=b"", content_type=None, headers=None, length=None):
        self.status = int(status)
        self.body = body
        self.content_type = content_type
        self.headers = list((headers or {}).items()) if isinstance(headers, dict) else list(headers or [])
        if isinstance(body, (bytes, bytearray)):
            self.length = len(body)
        else:
            if length is None:
                raise ValueError("a streamed body needs its length")
            self.length = int(length)

    def add_header(self, name, value):
        self.headers.append((name, str(value)))


def dump_json(value):
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False).encode("utf-8")


def json_response(value, status=200, headers=None):
    return Response(status, dump_json(value), "application/json", headers)


def error_response(status, error=None, retry_after=None, redirect=None, headers=None):
    body = {}
    if error is not None:
        body["error"] = error
    if redirect is not None:
        body["redirect"] = redirect
    response = json_response(body, status, headers)
    if retry_after is not None:
        response.add_header("Retry-After", retry_after)
    return response


def empty_response(status=204, headers=None):
    return Response(status, b"", None, headers)


class HttpError(Exception):
    """Raised by a handler (or req.json()) to answer with an error."""

    def __init__(self, status, error):
        super().__init__(error)
        self.status = status
        self.error = error


def _refuse_duplicates(pairs):
    seen = {}
    for key, value in pairs:
        if key in seen:
            raise ValueError("duplicate key " + key)
        seen[key] = value
    return seen


def parse_json_strict(data):
    return json.loads(data.decode("utf-8"), object_pairs_hook=_refuse_duplicates)


# ---------------------------------------------------------------- request

class Request:
    def __init__(self, panel, method, path, query, headers, body):
        self.panel = panel
        self.method = method
        self.path = path
        self.api_path = path[len(API_PREFIX):] if path.startswith(API_PREFIX + "/") else None
        self.query = query
        self.query_pairs = urllib.parse.parse_qsl(query or "", keep_blank_values=True)
        self.headers = headers
        self.body = body
        self.params = {}
        self.token = None
        self.member = None
        authorization = headers.get("Authorization")
        if authorization and authorization.startswith("Bearer "):
            self.token = authorization[len("Bearer "):]
            self.member = panel.auth.member_for(self.token)

    def json(self):
        try:
            return parse_json_strict(self.body)
        except (ValueError, UnicodeDecodeError):
            raise HttpError(400, "invalid_json")

    def query_value(self, name, default=None):
        for key, value in self.query_pairs:
            if key == name:
                return value
        return default


# ---------------------------------------------------------------- parts

class Router:
    def __init__(self):
        self._routes = []

    @staticmethod
    def _compile(pattern):
        names = []
        regex = ""
        for part in re.split(r"(\{[A-Za-z_][A-Za-z0-9_]*\})", pattern):
            if part.startswith("{") and part.endswith("}"):
                names.append(part[1:-1])
                regex += "([^/]+)"
            else:
                regex += re.escape(part)
        return re.compile("^" + regex + "$"), names

    def add(self, method, pattern, handler, auth):
        regex, names = self._compile(pattern)
        self._routes.append((method.upper(), regex, names, handler, auth))

    def find(self, method, path):
        """(handler, params, auth), or None with a flag: path known?"""
        path_known = False
        for route_method, regex, names, handler, auth in self._routes:
            match = regex.match(path)
            if not match:
                continue
            path_known = True
            if route_method == method:
                params = {n: urllib.parse.unquote(v) for n, v in zip(names, match.groups())}
                return (handler, params, auth), True
        return None, path_known


class State:
    def __init__(self):
        self.lock = threading.RLock()
        self._buckets = {}

    def bucket(self, name):
        with self.lock:
            return self._buckets.setdefault(name, {})


class Auth:
    def __init__(self, demo):
        self._demo = demo
        self._lock = threading.Lock()
        self._tokens = {}

    def mint(self, member_id=None, lifetime_seconds=8 * 3600):
        if member_id is None:
            member_id = self._demo["member"]["id"]
        token = secrets.token_urlsafe(32)
        expires = datetime.now(timezone.utc) + timedelta(seconds=lifetime_seconds)
        with self._lock:
            self._tokens[token] = {"memberId": member_id, "expiresAt": expires}
        return token, expires

    def member_for(self, token):
        with self._lock:
            entry = self._tokens.get(token)
        if entry is None or entry["expiresAt"] <= datetime.now(timezone.utc):
            return None
        member = self._demo["members"].get(entry["memberId"])
        if member is None:
            member = {"id": entry["memberId"], "name": "Member %s" % entry["memberId"],
                      "panelPath": "/panel/members/%s" % entry["memberId"]}
        return member

    def revoke(self, token):
        with self._lock:
            return self._tokens.pop(token, None) is not None

    def clear(self):
        with self._lock:
            self._tokens.clear()


class FaultTable:
    KEYS = {"method", "path", "skip", "times", "delay", "drop", "dropBeforeBody", "dropAfterBytes", "status", "error",
            "redirect", "json", "body", "contentType", "retryAfter", "date", "headers", "drip"}

    def __init__(self):
        self._lock = threading.Lock()
        self._faults = []
        self._next_id = 1

    def add(self, fault):
        unknown = set(fault) - self.KEYS
        if unknown:
            raise HttpError(400, "unknown fault keys: " + ", ".join(sorted(unknown)))
        if "path" not in fault:
            raise HttpError(400, "a fault needs a path")
        with self._lock:
            entry = dict(fault)
            entry["id"] = self._next_id
            entry["seen"] = 0
            entry["fired"] = 0
            self._next_id += 1
            self._faults.append(entry)
            return entry["id"]

    def clear(self):
        with self._lock:
            self._faults.clear()

    def list(self):
        with self._lock:
            return [dict(f) for f in self._faults]

    def match(self, method, path, before_body=False):
        """The first fault that applies to this request. Every fault whose
        method and path match counts the request towards its `skip`, even
        when an earlier fault is the one applied. Faults that drop the
        connection before the body is read are matched on their own, when
        only the request's head has arrived."""
        chosen = None
        with self._lock:
            for fault in self._faults:
                if bool(fault.get("dropBeforeBody")) != before_body:
                    continue
                wanted = fault.get("method", "*").upper()
                if wanted not in ("*", method):
                    continue
                pattern = fault["path"]
                if pattern != path and not (any(c in pattern for c in "*?[") and fnmatch.fnmatchcase(path, pattern)):
                    continue
                times = int(fault.get("times", 1))
                if times > 0 and fault["fired"] >= times:
                    continue
                fault["seen"] += 1
                if chosen is None and fault["seen"] > int(fault.get("skip", 0)):
                    fault["fired"] += 1
                    chosen = dict(fault)
        return chosen


class RequestLog:
    def __init__(self):
        self._lock = threading.Lock()
        self._entries = []
        self._next_seq = 1

    def record(self, method, path, query, headers, body):
        # The digest and the base64 text are made when the log is read:
        # hashing every upload chunk here would slow the panel down.
        entry = {
            "time": time.time(),
            "method": method,
            "path": path,
            "apiPath": path[len(API_PREFIX):] if path.startswith(API_PREFIX + "/") else None,
            "query": query,
            "headers": [[k, v] for k, v in headers.items()],
            "bodyLength": len(body),
            "bodyTruncated": len(body) > LOG_BODY_LIMIT,
            "status": None,
            "fault": None,
            "_body": body,
        }
        if entry["bodyTruncated"]:
            entry["_sha256"] = hashlib.sha256(body).hexdigest()
            entry["_body"] = b""
        with self._lock:
            entry["seq"] = self._next_seq
            self._next_seq += 1
            self._entries.append(entry)
        return entry

    def entries(self, since=0, bodies=True):
        with self._lock:
            selected = [e for e in self._entries if e["seq"] > since]
        result = []
        for entry in selected:
            body = entry["_body"]
            if "_sha256" not in entry:
                entry["_sha256"] = hashlib.sha256(body).hexdigest()
            shown = {k: v for k, v in entry.items() if not k.startswith("_")}
            shown["bodySha256"] = entry["_sha256"]
            shown["body"] = base64.b64encode(body).decode("ascii") if bodies and not entry["bodyTruncated"] else ""
            result.append(shown)
        return result

    def clear(self):
        with self._lock:
            self._entries.clear()


# ---------------------------------------------------------------- panel

class Panel:
    def __init__(self, demo):
        self.demo = demo
        self.state = State()
        self.auth = Auth(demo)
        self.faults = FaultTable()
        self.log = RequestLog()
        self.origin = None
        self._api = Router()
        self._pages = Router()
        self._control = Router()
        self._reset_hooks = []
        self._idempotency_lock = threading.Lock()
        self._idempotency = {}
        self.on_reset(self._clear_idempotency)
        self._register_control()

    # -- for plugins

    def route(self, method, pattern, handler, auth=True):
        self._api.add(method, pattern, handler, auth)

    def page_route(self, method, pattern, handler):
        self._pages.add(method, pattern, handler, False)

    def control_route(self, method, pattern, handler):
        self._control.add(method, pattern, handler, False)

    def on_reset(self, hook):
        self._reset_hooks.append(hook)

    def idempotent(self, req, compute):
        key = req.headers.get("Idempotency-Key")
        if not key:
            return error_response(400, "idempotency_key_required")
        fingerprint = (req.method, req.path, req.query, hashlib.sha256(req.body).hexdigest())
        with self._idempotency_lock:
            stored = self._idempotency.get(key)
            if stored is None:
                self._idempotency[key] = {"fingerprint": fingerprint, "answer": None}
            elif stored["fingerprint"] != fingerprint:
                return error_response(409, "idempotency_key_conflict")
            elif stored["answer"] is None:
                return error_response(409, "idempotency_request_pending", retry_after="1")
            else:
                return _replay(stored["answer"])
        try:
            response = compute()
        except BaseException:
            with self._idempotency_lock:
                self._idempotency.pop(key, None)
            raise
        body = response.body if isinstance(response.body, (bytes, bytearray)) else b"".join(response.body)
        answer = (response.status, bytes(body), response.content_type, list(response.headers))
        with self._idempotency_lock:
            # Only answers the panel committed to are replayed; a refusal
            # leaves the key free for a corrected request.
            if 200 <= response.status < 300:
                self._idempotency[key]["answer"] = answer
            else:
                self._idempotency.pop(key, None)
        return _replay(answer)

    def _clear_idempotency(self):
        with self._idempotency_lock:
            self._idempotency.clear()

    # -- control interface

    def _register_control(self):
        def health(req):
            return json_response({"ok": True})

        def reset(req):
            self.reset()
            return json_response({"ok": True})

        def mint(req):
            body = req.json() if req.body else {}
            token, expires = self.auth.mint(body.get("memberId"), int(body.get("lifetimeSeconds", 8 * 3600)))
            member = self.auth.member_for(token)
            return json_response({"accessToken": token, "tokenType": "Bearer",
                                  "expiresAt": expires.strftime("%Y-%m-%dT%H:%M:%SZ"),
                                  "memberId": member["id"] if member else body.get("memberId")})

        def revoke(req):
            body = req.json()
            return json_response({"revoked": self.auth.revoke(body.get("accessToken", ""))})

        def requests(req):
            since = int(req.query_value("since", "0") or 0)
            bodies = req.query_value("bodies", "1") != "0"
            return json_response({"requests": self.log.entries(since, bodies)})

        def clear_requests(req):
            self.log.clear()
            return json_response({"ok": True})

        def add_faults(req):
            body = req.json()
            faults = body["faults"] if isinstance(body, dict) and "faults" in body else [body]
            return json_response({"ids": [self.faults.add(f) for f in faults]})

        def list_faults(req):
            return json_response({"faults": self.faults.list()})

        def clear_faults(req):
            self.faults.clear()
            return json_response({"ok": True})

        self.control_route("GET", "/health", health)
        self.control_route("POST", "/reset", reset)
        self.control_route("POST", "/tokens", mint)
        self.control_route("DELETE", "/tokens", revoke)
        self.control_route("GET", "/requests", requests)
        self.control_route("DELETE", "/requests", clear_requests)
        self.control_route("POST", "/faults", add_faults)
        self.control_route("GET", "/faults", list_faults)
        self.control_route("DELETE", "/faults", clear_faults)

    def reset(self):
        self.log.clear()
        self.faults.clear()
        self.auth.clear()
        for hook in self._reset_hooks:
            hook()

    # -- dispatch (called by the handler)

    def answer_control(self, req):
        sub_path = req.path[len(CONTROL_PREFIX):] or "/"
        found, known = self._control.find(req.method, sub_path)
        if found is None:
            return error_response(405 if known else 404, "method_not_allowed" if known else "not_found")
        handler, params, _ = found
        req.params = params
        return handler(req)

    def answer(self, req):
        if req.api_path is not None:
            found, known = self._api.find(req.method, req.api_path)
        else:
            found, known = self._pages.find(req.method, req.path)
        if found is None:
            return error_response(405 if known else 404, "method_not_allowed" if known else "not_found")
        handler, params, auth = found
        req.params = params
        if auth and req.member is None:
            return error_response(401, "unauthorized")
        return handler(req)


def _replay(answer):
    status, body, content_type, headers = answer
    return Response(status, body, content_type, list(headers))


def scripted_response(fault):
    status = int(fault["status"])
    if "body" in fault:
        body = fault["body"].encode("utf-8")
        content_type = fault.get("contentType")
    elif "json" in fault:
        body = dump_json(fault["json"])
        content_type = fault.get("contentType", "application/json")
    else:
        value = {}
        if "error" in fault:
            value["error"] = fault["error"]
        if "redirect" in fault:
            value["redirect"] = fault["redirect"]
        body = dump_json(value) if value else b""
        content_type = fault.get("contentType", "application/json" if value else None)
    return Response(status, body, content_type)


# ---------------------------------------------------------------- handler

class PanelHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "OstrelDevPanel/1"
    # Headers and body go out in separate writes; with Nagle's algorithm and
    # delayed ACKs every answer would wait 40 ms.
    disable_nagle_algorithm = True
    panel = None  # set by server.py
    verbose = False

    def log_message(self, fmt, *args):
        if self.verbose:
            sys.stderr.write("dev-panel: " + (fmt % args) + "\n")

    def do_GET(self):
        self._dispatch()

    do_POST = do_PUT = do_DELETE = do_PATCH = do_HEAD = do_OPTIONS = do_GET

    def _read_body(self):
        if "chunked" in (self.headers.get("Transfer-Encoding") or "").lower():
            return None
        length = self.headers.get("Content-Length")
        if length is None:
            return b""
        length = int(length)
        chunks = []
        remaining = length
        while remaining > 0:
            chunk = self.rfile.read(min(remaining, 1 << 20))
            if not chunk:
                raise ConnectionError("the client closed the connection while sending")
            chunks.append(chunk)
            remaining -= len(chunk)
        return b"".join(chunks)

    def _dispatch(self):
        panel = self.panel
        split = urllib.parse.urlsplit(self.path)
        path = split.path
        query = split.query if "?" in self.path else None
        is_control = path == CONTROL_PREFIX or path.startswith(CONTROL_PREFIX + "/")
        if not is_control:
            api_path = path[len(API_PREFIX):] if path.startswith(API_PREFIX + "/") else path
            early = panel.faults.match(self.command, api_path, before_body=True)
            if early is not None:
                entry = panel.log.record(self.command, path, query, self.headers, b"")
                entry["fault"] = early["id"]
                if early.get("delay"):
                    time.sleep(float(early["delay"]))
                self._drop()
                return
        try:
            body = self._read_body()
        except (ValueError, ConnectionError):
            self.close_connection = True
            return
        if body is None:
            self._send(error_response(411, "length_required"), close=True)
            return
        req = Request(panel, self.command, path, query, self.headers, body)

        if is_control:
            self._send(self._run(lambda: panel.answer_control(req)))
            return

        entry = panel.log.record(self.command, path, query, self.headers, body)
        fault = panel.faults.match(self.command, req.api_path if req.api_path is not None else path)
        if fault is not None:
            entry["fault"] = fault["id"]
            if fault.get("delay"):
                time.sleep(float(fault["delay"]))
            if fault.get("drop"):
                self._drop()
                return
        if fault is not None and "status" in fault:
            response = scripted_response(fault)
        else:
            response = self._run(lambda: panel.answer(req))
        if fault is not None:
            if "retryAfter" in fault:
                response.add_header("Retry-After", fault["retryAfter"])
            for name, value in (fault.get("headers") or {}).items():
                response.add_header(name, value)
        entry["status"] = response.status
        self._send(response, date=fault.get("date") if fault else None,
                   drop_after=fault.get("dropAfterBytes") if fault else None,
                   drip=fault.get("drip") if fault else None)

    @staticmethod
    def _run(produce):
        try:
            return produce()
        except HttpError as error:
            return error_response(error.status, error.error)
        except Exception:
            traceback.print_exc(file=sys.stderr)
            return error_response(500, "internal_error")

    def _drop(self):
        self.close_connection = True
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def _send(self, response, date=None, drop_after=None, close=False, drip=None):
        self.send_response_only(response.status)
        self.send_header("Date", date if date is not None else self.date_time_string())
        if response.content_type is not None:
            self.send_header("Content-Type", response.content_type)
        names = {name.lower() for name, _ in response.headers}
        if "content-length" not in names:
            self.send_header("Content-Length", str(response.length))
        for name, value in response.headers:
            self.send_header(name, value)
        if close:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        if self.command == "HEAD":
            return
        body = response.body
        parts = [body] if isinstance(body, (bytes, bytearray)) else body
        if drip is not None:
            self._drip(parts, float(drip))
            return
        sent = 0
        for part in parts:
            if drop_after is not None and sent + len(part) >= int(drop_after):
                self.wfile.write(part[: int(drop_after) - sent])
                self.wfile.flush()
                self._drop()
                return
            self.wfile.write(part)
            sent += len(part)
        if drop_after is not None:
            self.wfile.flush()
            self._drop()


    def _drip(self, parts, interval):
        """Sends the body one byte at a time, `interval` seconds apart, until
        it ends or the client gives up on it."""
        try:
            for part in parts:
                for i in range(len(part)):
                    time.sleep(interval)
                    self.wfile.write(part[i:i + 1])
                    self.wfile.flush()
        except OSError:
            self.close_connection = True


class ControlHandler(PanelHandler):
    """Serves only the control interface (the plain-HTTP control port)."""

    def _dispatch(self):
        split = urllib.parse.urlsplit(self.path)
        if not (split.path == CONTROL_PREFIX or split.path.startswith(CONTROL_PREFIX + "/")):
            self._send(error_response(404, "not_found"))
            return
        super()._dispatch()
