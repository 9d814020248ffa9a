"""Evidence report uploads: the resume manifest, 1 MiB chunks verified by
SHA-256, completion, the single multipart upload and the batch cancel.

Control: GET /_control/report-uploads lists every upload with the digest of
the bytes the panel holds; DELETE /_control/report-uploads forgets them.

Answers of the batch cancel, used one per DELETE in order (without one the
panel cancels and answers 204):
  POST   /_control/report-uploads/cancel-answers  one answer or {"answers": [...]}; keys
         "status" (204 default; 200 answers JSON; any other status an error
         answer with "error" as its code, default by status), "cancelled"
         (200: the body's "cancelled"; left out when not given), "batchId"
         (200: "same" for the request's id, another text as it is, left out
         when not given)
  DELETE /_control/report-uploads/cancel-answers
A 204, or a 200 with "cancelled" true and no other batch id, cancels the
batch; every other answer leaves it as it was."""

import hashlib
import re
import secrets
import uuid
from datetime import datetime, timezone

from panel_core import HttpError, error_response, json_response, empty_response

CHUNK_SIZE = 1048576
SIZE_LIMIT = 104857600
KINDS = {"CADET_TRAINING", "NCO_TRAINING", "CO_TRAINING"}
OPERATIONS = {"DRAFT", "SUBMIT", "UPDATE", "AUTHORIZE", "SEND_TRAINING"}
NEEDS_RECORD = {"UPDATE", "AUTHORIZE", "SEND_TRAINING"}
HEX64 = re.compile(r"^[0-9a-f]{64}$")
MANIFEST_KEYS = ["batchId", "chunkSize", "chunks", "clipKey", "kind", "operation", "recordId", "sha256", "size"]


def _uuid(text):
    try:
        value = uuid.UUID(text)
    except (ValueError, AttributeError, TypeError):
        raise HttpError(422, "invalid_uuid")
    if str(value) != text:
        raise HttpError(422, "invalid_uuid")
    return text


def _count(value):
    if isinstance(value, bool) or not isinstance(value, int) or value < 0:
        raise HttpError(422, "invalid_number")
    return value


def _now():
    return datetime.now(timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


def register(panel):
    store = panel.state.bucket("report_uploads")
    lock = panel.state.lock

    def reset():
        with lock:
            store.clear()
            store["uploads"] = {}   # (member, batchId, clipKey) -> upload
            store["batches"] = {}   # (member, batchId) -> {"scope", "cancelled"}
            store["cancelAnswers"] = []
    reset()
    panel.on_reset(reset)

    def scope_check(member, batch_id, kind, operation, record_id):
        batch = store["batches"].setdefault((member, batch_id), {"scope": (kind, operation, record_id),
                                                                  "cancelled": False})
        if batch["cancelled"]:
            raise HttpError(410, "report_upload_expired")
        if batch["scope"] != (kind, operation, record_id):
            raise HttpError(409, "report_upload_scope_mismatch")

    def make_clip(upload, data):
        clip = {"id": "clip_" + secrets.token_hex(8), "name": "gmod-recording.mp4", "size": len(data),
                "createdAt": _now(), "attached": False}
        upload["clip"] = clip
        upload["stored"] = data
        return clip

    def verified_list(upload):
        return [{"index": i, "sha256": upload["chunks"][i]} for i in sorted(upload["received"])]

    # -- resumable path

    def resume(req):
        manifest = req.json()
        if not isinstance(manifest, dict) or sorted(manifest) != MANIFEST_KEYS:
            raise HttpError(422, "invalid_manifest")
        batch_id, clip_key = _uuid(manifest["batchId"]), _uuid(manifest["clipKey"])
        size = _count(manifest["size"])
        record_id = manifest["recordId"]
        kind, operation = manifest["kind"], manifest["operation"]
        chunks = manifest["chunks"]
        if (manifest["chunkSize"] != CHUNK_SIZE or kind not in KINDS or operation not in OPERATIONS
                or not isinstance(manifest["sha256"], str) or not HEX64.match(manifest["sha256"])
                or not isinstance(chunks, list) or not all(isinstance(c, str) and HEX64.match(c) for c in chunks)
                or (record_id is not None and (_count(record_id) == 0))
                or (record_id is None and operation in NEEDS_RECORD)):
            raise HttpError(422, "invalid_manifest")
        if size == 0 or size > SIZE_LIMIT:
            raise HttpError(413, "clip_too_large")
        if len(chunks) != (size + CHUNK_SIZE - 1) // CHUNK_SIZE:
            raise HttpError(422, "invalid_manifest")
        member = req.member["id"]
        with lock:
            scope_check(member, batch_id, kind, operation, record_id)
            key = (member, batch_id, clip_key)
            upload = store["uploads"].get(key)
            status = 200
            if upload is None:
                upload = {"member": member, "batchId": batch_id, "clipKey": clip_key, "size": size,
                          "sha256": manifest["sha256"], "chunks": list(chunks), "received": {}, "clip": None,
                          "stored": None, "via": "chunks", "multipartExact": None}
                store["uploads"][key] = upload
                status = 201
            elif (upload["size"], upload["sha256"], upload["chunks"]) != (size, manifest["sha256"], list(chunks)):
                raise HttpError(409, "report_upload_key_conflict")
            return json_response({"clip": upload["clip"], "verifiedChunks": verified_list(upload)}, status)

    def put_chunk(req):
        if (req.headers.get("Content-Type") or "") != "application/octet-stream":
            raise HttpError(415, "unsupported_media_type")
        batch_id, clip_key = _uuid(req.params["batchId"]), _uuid(req.params["clipKey"])
        if not req.params["index"].isdigit():
            raise HttpError(404, "not_found")
        index = int(req.params["index"])
        with lock:
            upload = store["uploads"].get((req.member["id"], batch_id, clip_key))
            if upload is None:
                raise HttpError(404, "report_upload_not_found")
            if index >= len(upload["chunks"]):
                raise HttpError(404, "chunk_not_found")
            expected_length = min(CHUNK_SIZE, upload["size"] - index * CHUNK_SIZE)
            if len(req.body) != expected_length:
                raise HttpError(422, "chunk_length_mismatch")
            digest = hashlib.sha256(req.body).hexdigest()
            if digest == upload["chunks"][index]:
                upload["received"][index] = req.body
            # The digest the panel computed, whatever it is: the client decides.
            return json_response({"index": index, "sha256": digest})

    def complete(req):
        body = req.json()
        if not isinstance(body, dict) or sorted(body) != ["sha256", "size"]:
            raise HttpError(422, "invalid_completion")
        batch_id, clip_key = _uuid(req.params["batchId"]), _uuid(req.params["clipKey"])
        with lock:
            upload = store["uploads"].get((req.member["id"], batch_id, clip_key))
            if upload is None:
                raise HttpError(404, "report_upload_not_found")
            if upload["clip"] is not None:
                return json_response({"clip": upload["clip"]})
            if body["sha256"] != upload["sha256"] or body["size"] != upload["size"]:
                raise HttpError(409, "report_upload_key_conflict")
            if len(upload["received"]) != len(upload["chunks"]):
                raise HttpError(409, "report_upload_incomplete")
            data = b"".join(upload["received"][i] for i in range(len(upload["chunks"])))
            if len(data) != upload["size"] or hashlib.sha256(data).hexdigest() != upload["sha256"]:
                raise HttpError(409, "report_upload_key_conflict")
            return json_response({"clip": make_clip(upload, data)}, 201)

    # -- single multipart upload, checked byte for byte

    def multipart(req):
        content_type = req.headers.get("Content-Type") or ""
        match = re.fullmatch(r"multipart/form-data; boundary=(Ostrel[0-9a-f]{32})", content_type)
        if not match:
            raise HttpError(400, "malformed_multipart")
        boundary = match.group(1).encode()
        body = req.body
        fields = {}
        pos = 0

        def expect(literal):
            nonlocal pos
            if body[pos:pos + len(literal)] != literal:
                raise HttpError(400, "malformed_multipart")
            pos += len(literal)

        def read_line():
            nonlocal pos
            end = body.find(b"\r\n", pos)
            if end < 0:
                raise HttpError(400, "malformed_multipart")
            line = body[pos:end]
            pos = end + 2
            return line

        for name in ["kind", "recordId", "operation", "batchId", "clipKey"]:
            head = b"--" + boundary + b"\r\nContent-Disposition: form-data; name=\"" + name.encode() + b"\"\r\n\r\n"
            if body[pos:pos + len(head)] != head:
                if name == "recordId":
                    continue
                raise HttpError(400, "malformed_multipart")
            pos += len(head)
            fields[name] = read_line().decode("utf-8", "strict")
        expect(b"--" + boundary + b"\r\nContent-Disposition: form-data; name=\"clip\"; "
               b"filename=\"gmod-recording.mp4\"\r\nContent-Type: video/mp4\r\n\r\n")
        closing = b"\r\n--" + boundary + b"--\r\n"
        if not body.endswith(closing) or len(body) - len(closing) < pos:
            raise HttpError(400, "malformed_multipart")
        data = body[pos:len(body) - len(closing)]
        batch_id, clip_key = _uuid(fields["batchId"]), _uuid(fields["clipKey"])
        if boundary != b"Ostrel" + clip_key.replace("-", "").encode():
            raise HttpError(400, "malformed_multipart")
        kind, operation = fields["kind"], fields["operation"]
        record_id = int(fields["recordId"]) if "recordId" in fields and fields["recordId"].isdigit() else None
        if ("recordId" in fields and record_id in (None, 0)) or kind not in KINDS or operation not in OPERATIONS \
                or (record_id is None and operation in NEEDS_RECORD):
            raise HttpError(422, "invalid_target")
        if not data or len(data) > SIZE_LIMIT:
            raise HttpError(413, "clip_too_large")
        member = req.member["id"]
        with lock:
            scope_check(member, batch_id, kind, operation, record_id)
            key = (member, batch_id, clip_key)
            upload = store["uploads"].get(key)
            if upload is not None and upload["clip"] is not None:
                if upload["stored"] != data:
                    raise HttpError(409, "report_upload_key_conflict")
                return json_response({"clip": upload["clip"]})
            upload = {"member": member, "batchId": batch_id, "clipKey": clip_key, "size": len(data),
                      "sha256": hashlib.sha256(data).hexdigest(), "chunks": [], "received": {}, "clip": None,
                      "stored": None, "via": "multipart", "multipartExact": True}
            store["uploads"][key] = upload
            return json_response({"clip": make_clip(upload, data)}, 201)

    def cancel(req):
        batch_id = _uuid(req.params["batchId"])
        member = req.member["id"]
        with lock:
            scripted = store["cancelAnswers"].pop(0) if store["cancelAnswers"] else {}
            status = int(scripted.get("status", 204))
            body = None
            if status == 200:
                body = {}
                if "cancelled" in scripted:
                    body["cancelled"] = scripted["cancelled"]
                if "batchId" in scripted:
                    body["batchId"] = batch_id if scripted["batchId"] == "same" else scripted["batchId"]
            confirmed = status == 204 or (status == 200 and body.get("cancelled") is True
                                          and body.get("batchId", batch_id) == batch_id)
            if confirmed:
                batch = store["batches"].setdefault((member, batch_id), {"scope": None, "cancelled": False})
                batch["cancelled"] = True
                for key in [k for k in store["uploads"] if k[0] == member and k[1] == batch_id]:
                    del store["uploads"][key]
        if status == 204:
            return empty_response(204)
        if status == 200:
            return json_response(body)
        codes = {404: "not_found", 405: "method_not_allowed", 501: "not_implemented"}
        return error_response(status, scripted.get("error", codes.get(status, "cancel_refused")))

    panel.route("POST", "/evidence/report-uploads/resume", resume)
    panel.route("PUT", "/evidence/report-uploads/{batchId}/{clipKey}/chunks/{index}", put_chunk)
    panel.route("POST", "/evidence/report-uploads/{batchId}/{clipKey}/complete", complete)
    panel.route("POST", "/evidence/report-uploads", multipart)
    panel.route("DELETE", "/evidence/report-uploads/{batchId}", cancel)

    # -- control

    def listing(req):
        with lock:
            uploads = []
            for upload in store["uploads"].values():
                stored = upload["stored"]
                uploads.append({
                    "memberId": upload["member"], "batchId": upload["batchId"], "clipKey": upload["clipKey"],
                    "size": upload["size"], "sha256": upload["sha256"], "via": upload["via"],
                    "verifiedChunks": sorted(upload["received"]), "clip": upload["clip"],
                    "storedSha256": hashlib.sha256(stored).hexdigest() if stored is not None else None,
                    "storedSize": len(stored) if stored is not None else None,
                    "multipartExact": upload["multipartExact"],
                })
            batches = [{"memberId": m, "batchId": b, "cancelled": v["cancelled"]}
                       for (m, b), v in store["batches"].items()]
        return json_response({"uploads": uploads, "batches": batches})

    def forget(req):
        reset()
        return json_response({"ok": True})

    def add_cancel_answers(req):
        body = req.json()
        answers = body["answers"] if isinstance(body, dict) and "answers" in body else [body]
        with lock:
            store["cancelAnswers"].extend(answers)
            queued = len(store["cancelAnswers"])
        return json_response({"ok": True, "queued": queued})

    def clear_cancel_answers(req):
        with lock:
            store["cancelAnswers"].clear()
        return json_response({"ok": True})

    panel.control_route("GET", "/report-uploads", listing)
    panel.control_route("DELETE", "/report-uploads", forget)
    panel.control_route("POST", "/report-uploads/cancel-answers", add_cancel_answers)
    panel.control_route("DELETE", "/report-uploads/cancel-answers", clear_cancel_answers)
