"""The member's evidence library and its recordings: GET /evidence (the
clips and the storage limit), GET /evidence/{clipId} (the MP4 bytes,
streamed from a file) and GET /training-reviews/{kind}/{recordNumber}/clips/{clipId}
(one byte range of a clip for the review player: 206 with Content-Range,
416 beyond the end, 200 with the whole file when no Range is sent).

The recordings are real files that a test registers:
  POST   /_control/evidence/clips   {"file", "id"?, "name"?, "memberId"?, "attached"?,
                                      "createdAt"?, "contentType"? (null: none),
                                      "contentLength"? (header text), "bodyDelta"? (bytes
                                      added to or cut from the body; the connection then
                                      closes), "bytesPerSecond"? (pace of the body)}
  DELETE /_control/evidence/clips
  PUT    /_control/evidence/limit   {"limitBytes", "memberId"?}
Wrong answers of the range endpoint, used one per request in order:
  POST   /_control/evidence/range-answers  one answer or {"answers": [...]}; keys
         "status" (200: the whole file), "contentRange", "contentLength",
         "contentType", "contentEncoding" (text, or null to leave the header
         out), "bodyDelta" (as above)
  DELETE /_control/evidence/range-answers"""

import os
import re
import secrets
import time
from datetime import datetime, timezone

from panel_core import HttpError, Response, error_response, json_response

KINDS = {"CADET_TRAINING", "NCO_TRAINING", "CO_TRAINING"}
DEFAULT_LIMIT = 524288000
BLOCK = 65536
_RANGE = re.compile(r"^bytes=(\d+)-(\d+)$")
_ID = re.compile(r"^[A-Za-z0-9_-]{1,160}$")
_MISSING = object()


def _now():
    return datetime.now(timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


def _file_bytes(path, first, count, pace):
    """Yields `count` bytes of the file from `first` on; with `pace`, about
    that many bytes a second."""
    started = time.monotonic()
    sent = 0
    with open(path, "rb") as handle:
        handle.seek(first)
        while sent < count:
            block = handle.read(min(BLOCK, count - sent))
            if not block:
                break
            yield block
            sent += len(block)
            if pace:
                ahead = sent / pace - (time.monotonic() - started)
                if ahead > 0:
                    time.sleep(ahead)


def _body(path, first, count, delta, pace):
    """The body as an iterable and its length: `count` file bytes from
    `first`, cut or padded by `delta` bytes."""
    length = max(0, count + delta)
    taken = min(count, length)

    def parts():
        yield from _file_bytes(path, first, taken, pace)
        if length > taken:
            yield b"\0" * (length - taken)

    return parts(), length


def register(panel):
    store = panel.state.bucket("evidence")

    def reset():
        with panel.state.lock:
            store.clear()
            store["clips"] = {}
            store["limits"] = {}
            store["rangeAnswers"] = []

    reset()
    panel.on_reset(reset)

    def public(clip):
        return {key: clip[key] for key in ("id", "name", "size", "createdAt", "attached")}

    def answer_bytes(status, clip, first, count, headers, content_type, delta=0):
        parts, length = _body(clip["file"], first, count, delta, clip.get("bytesPerSecond"))
        if delta:
            # The body no longer matches its framing; end the connection.
            headers.append(("Connection", "close"))
            if not any(name.lower() == "content-length" for name, _ in headers):
                headers.append(("Content-Length", str(count)))
        return Response(status, parts, content_type, headers, length=length)

    # ------------------------------------------------------------ API

    def library(req):
        member_id = req.member["id"]
        with panel.state.lock:
            clips = [public(c) for c in store["clips"].values() if c["memberId"] == member_id]
            limit = store["limits"].get(member_id, DEFAULT_LIMIT)
        return json_response({"clips": clips, "limitBytes": limit})

    def recording(req):
        with panel.state.lock:
            clip = store["clips"].get(req.params["clipId"])
        if clip is None or clip["memberId"] != req.member["id"]:
            return error_response(404, "not_found")
        headers = []
        if clip.get("contentLength") is not None:
            headers.append(("Content-Length", clip["contentLength"]))
        return answer_bytes(200, clip, 0, clip["size"], headers, clip["contentType"], clip.get("bodyDelta", 0))

    def review_range(req):
        if req.params["kind"] not in KINDS or not req.params["recordNumber"].isdigit():
            return error_response(404, "not_found")
        with panel.state.lock:
            clip = store["clips"].get(req.params["clipId"])
            scripted = store["rangeAnswers"].pop(0) if store["rangeAnswers"] else {}
        if clip is None:
            return error_response(404, "not_found")
        size = clip["size"]
        match = _RANGE.match(req.headers.get("Range") or "")
        if scripted.get("status") == 200 or match is None:
            status, first, count = 200, 0, size
            content_range = None
        else:
            first, last = int(match.group(1)), int(match.group(2))
            if first >= size or last < first:
                return error_response(416, "range_not_satisfiable",
                                      headers={"Content-Range": "bytes */%d" % size})
            last = min(last, size - 1)
            status, count = 206, last - first + 1
            content_range = "bytes %d-%d/%d" % (first, last, size)

        headers = []
        values = {"Content-Range": content_range, "Content-Length": None, "Content-Encoding": None}
        for key, name in (("contentRange", "Content-Range"), ("contentLength", "Content-Length"),
                          ("contentEncoding", "Content-Encoding")):
            if key in scripted:
                values[name] = scripted[key]
        for name, value in values.items():
            if value is not None:
                headers.append((name, str(value)))
        content_type = scripted.get("contentType", "video/mp4")
        return answer_bytes(status, clip, first, count, headers, content_type, scripted.get("bodyDelta", 0))

    panel.route("GET", "/evidence", library)
    panel.route("GET", "/evidence/{clipId}", recording)
    panel.route("GET", "/training-reviews/{kind}/{recordNumber}/clips/{clipId}", review_range)

    # ------------------------------------------------------------ control

    def add_clip(req):
        body = req.json()
        path = body.get("file")
        if not isinstance(path, str) or not os.path.isfile(path):
            raise HttpError(400, "file must name an existing file")
        clip_id = body.get("id") or secrets.token_urlsafe(12)
        if not isinstance(clip_id, str) or not _ID.match(clip_id):
            raise HttpError(400, "invalid clip id")
        clip = {
            "id": clip_id,
            "name": body.get("name", os.path.basename(path)),
            "size": os.path.getsize(path),
            "createdAt": body.get("createdAt", _now()),
            "attached": bool(body.get("attached", False)),
            "file": path,
            "memberId": body.get("memberId", panel.demo["member"]["id"]),
            "contentType": body.get("contentType", "video/mp4"),
            "contentLength": body.get("contentLength"),
            "bodyDelta": int(body.get("bodyDelta", 0)),
            "bytesPerSecond": body.get("bytesPerSecond"),
        }
        with panel.state.lock:
            store["clips"][clip_id] = clip
        return json_response(public(clip), status=201)

    def forget_clips(req):
        with panel.state.lock:
            store["clips"].clear()
        return json_response({"ok": True})

    def set_limit(req):
        body = req.json()
        with panel.state.lock:
            store["limits"][body.get("memberId", panel.demo["member"]["id"])] = int(body["limitBytes"])
        return json_response({"ok": True})

    def add_range_answers(req):
        body = req.json()
        answers = body["answers"] if isinstance(body, dict) and "answers" in body else [body]
        with panel.state.lock:
            store["rangeAnswers"].extend(answers)
        return json_response({"ok": True, "queued": len(store["rangeAnswers"])})

    def clear_range_answers(req):
        with panel.state.lock:
            store["rangeAnswers"].clear()
        return json_response({"ok": True})

    panel.control_route("POST", "/evidence/clips", add_clip)
    panel.control_route("DELETE", "/evidence/clips", forget_clips)
    panel.control_route("PUT", "/evidence/limit", set_limit)
    panel.control_route("POST", "/evidence/range-answers", add_range_answers)
    panel.control_route("DELETE", "/evidence/range-answers", clear_range_answers)
