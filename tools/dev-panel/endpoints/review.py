"""The review workspace of saved training records.

GET  /training-reviews/{kind}/{recordNumber}          {"review": document}
POST /training-reviews/{kind}/{recordNumber}/entries  one review change
     {"type", "expectedRevision", ...}; stored under its Idempotency-Key (a
     repeat with the same bytes gets the stored answer, other bytes 409
     idempotency_key_conflict); 409 stale_revision when expectedRevision is
     not the current revision; 403 forbidden when the document's permissions
     do not grant the change; 400 invalid_entry when the members are not
     exactly those of the type or name nothing the document lists; 422
     invalid_score off the criterion's grid. On success the change is applied
     to the document, the revision goes up by one, an audit line is added,
     and the answer is 200 {"ok": true, "review": document}.

The recordings' byte ranges are served by endpoints/evidence.py
(GET /training-reviews/{kind}/{recordNumber}/clips/{clipId}): register a
file there under the id a document lists.

Demo records (kind, number):
  CADET_TRAINING 501  every section and every permission
  NCO_TRAINING   502  every section visible, no change permitted
  CO_TRAINING    503  team and evidence log withheld (viewTeam, viewAudit off)
  CADET_TRAINING 504  no permissions at all

Control:
  GET    /_control/reviews                            every record with its stored entries
  GET    /_control/reviews/{kind}/{recordNumber}      one record: {"kind", "recordNumber",
         "document", "entries": [{"revision", "idempotencyKey", "memberId", "body"}]}
  PUT    /_control/reviews/{kind}/{recordNumber}      {"document": {...}} replaces the document
         (its "revision" becomes the current one), or {"answer": any JSON} makes
         GET answer exactly that value (for unreadable documents)
  DELETE /_control/reviews/{kind}/{recordNumber}      forgets the record (GET answers 404)
"""

import copy
import math
from datetime import datetime, timezone

from panel_core import HttpError, error_response, json_response

KINDS = ("CADET_TRAINING", "NCO_TRAINING", "CO_TRAINING")

ALL_PERMISSIONS = {
    "viewEvidence": True, "viewTeam": True, "viewAmendments": True, "viewHistory": True, "viewAudit": True,
    "comment": True, "resolve": True, "linkCriterion": True, "scoreCriterion": True, "assign": True,
    "handoff": True, "completeTask": True, "requestAmendment": True, "respond": True,
}
VIEW_ONLY = {key: key.startswith("view") for key in ALL_PERMISSIONS}

# Each change: the section it needs to see, the permission it needs, and
# its members besides "type" and "expectedRevision" (optional ones marked).
CHANGES = {
    "COMMENT": ("viewEvidence", "comment", {"atMs", "clipId", "criterionId", "text"}, set()),
    "RESOLVE_COMMENT": ("viewEvidence", "resolve", {"commentId"}, set()),
    "LINK_CRITERION": ("viewEvidence", "linkCriterion", {"atMs", "clipId", "criterionId"}, {"score"}),
    "ASSIGN_TASK": ("viewTeam", "assign", {"text", "trainerId"}, set()),
    "HANDOFF": ("viewTeam", "handoff", {"text", "trainerId"}, set()),
    "COMPLETE_TASK": ("viewTeam", "completeTask", {"taskId"}, set()),
    "REQUEST_AMENDMENT": ("viewAmendments", "requestAmendment", {"text"}, set()),
    "RESPOND_AMENDMENT": ("viewAmendments", "respond", {"amendmentId", "text"}, set()),
}


def _now():
    return datetime.now(timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


def _full_document(kind, number, subject):
    return {
        "kind": kind,
        "recordId": number,
        "revision": 4,
        "title": "Cadet training of " + subject,
        "subject": subject,
        "permissions": dict(ALL_PERMISSIONS),
        "clips": [
            {"id": "drill-1", "name": "Drill formation", "durationMs": 4000},
            {"id": "radio-2", "name": "Radio check", "durationMs": 2000},
        ],
        "criteria": [
            {"id": "drill", "title": "Drill and formation", "assessment": "Holds the line.",
             "moments": [{"clipId": "drill-1", "atMs": 1200}], "score": 6.5,
             "scoreMin": 0, "scoreMax": 10, "scoreStep": 0.5},
            {"id": "radio", "title": "Radio discipline", "scoreMin": 1, "scoreMax": 5, "scoreStep": 1},
            {"id": "conduct", "title": "Conduct"},
        ],
        "comments": [
            {"id": 7, "author": "Sergeant Mara Quell", "body": "Turns late on the second call.",
             "resolved": False, "criterionId": "drill", "clipId": "drill-1", "atMs": 2300},
            {"id": 8, "author": "Sergeant Mara Quell", "body": "Radio check was clear.",
             "resolved": True, "criterionId": None, "clipId": "radio-2", "atMs": 400},
        ],
        "trainers": [
            {"id": 3001, "name": "Corporal Ada Wren"},
            {"id": 3002, "name": "Private Bram Osk"},
        ],
        "tasks": [
            {"id": 11, "title": "Rerun the formation drill", "assignee": "Corporal Ada Wren", "complete": False},
            {"id": 12, "title": "Radio etiquette sheet", "assignee": "Private Bram Osk", "complete": True},
        ],
        "leadTrainer": "Sergeant Mara Quell",
        "amendments": [
            {"id": 21, "requestedBy": "Captain Ilse Varro", "request": "Add the date of the rerun.",
             "response": None, "resolved": False},
            {"id": 22, "requestedBy": "Captain Ilse Varro", "request": "Attach the radio clip.",
             "response": "Attached.", "resolved": True},
        ],
        "differences": [
            {"field": "summary", "before": "Passed drills.", "after": "Passed drills after a rerun."},
        ],
        "comparisonLabel": "Since the submission of 2 March",
        "history": [
            {"reference": "CT-412", "title": "Cadet training", "status": "Returned",
             "recordedAt": "2026-02-20T18:00:00Z", "trainer": "Corporal Ada Wren",
             "summary": "Needs a second drill session."},
        ],
        "audit": [
            {"at": "2026-03-02T19:10:00Z", "actor": "Sergeant Mara Quell", "event": "Evidence attached",
             "revision": 2, "clipName": "Drill formation"},
            {"at": "2026-03-03T08:00:00Z", "actor": "Captain Ilse Varro", "event": "Amendment requested",
             "revision": 3},
        ],
    }


def demo_reviews():
    cadet = _full_document("CADET_TRAINING", 501, "Cadet Rook Almer")

    read_only = _full_document("NCO_TRAINING", 502, "Corporal Ada Wren")
    read_only["title"] = "NCO training of Corporal Ada Wren"
    read_only["permissions"] = dict(VIEW_ONLY)

    withheld = _full_document("CO_TRAINING", 503, "Lieutenant Oren Vask")
    withheld["title"] = "CO training of Lieutenant Oren Vask"
    withheld["permissions"] = dict(ALL_PERMISSIONS, viewTeam=False, viewAudit=False)

    closed = _full_document("CADET_TRAINING", 504, "Cadet Tess Morrow")
    closed["permissions"] = {}

    return {(d["kind"], d["recordId"]): {"document": d, "entries": [], "answer": None}
            for d in (cadet, read_only, withheld, closed)}


def _is_int(value):
    return isinstance(value, int) and not isinstance(value, bool)


def _is_number(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool)


def register(panel):
    store = panel.state.bucket("review")

    def reset():
        with panel.state.lock:
            store.clear()
            store["records"] = demo_reviews()

    reset()
    panel.on_reset(reset)

    def key_of(req):
        kind = req.params["kind"]
        number = req.params["recordNumber"]
        if kind not in KINDS or not number.isdigit():
            return None
        return kind, int(number)

    def find(req):
        key = key_of(req)
        return (key, store["records"].get(key)) if key else (None, None)

    # ------------------------------------------------------------ API

    def show(req):
        with panel.state.lock:
            _, record = find(req)
            if record is None:
                return error_response(404, "not_found")
            if record["answer"] is not None:
                return json_response(record["answer"])
            return json_response({"review": copy.deepcopy(record["document"])})

    def invalid(reason):
        # The reason is for whoever reads this file; the answer carries the code.
        del reason
        raise HttpError(400, "invalid_entry")

    def check_members(body, kind):
        _, _, needed, optional = CHANGES[kind]
        given = set(body) - {"type", "expectedRevision"}
        if not needed <= given or not given <= needed | optional:
            invalid("the members of %s are %s" % (kind, ", ".join(sorted(needed | optional))))

    def text_of(body):
        text = body.get("text")
        if not isinstance(text, str) or not text.strip() or len(text) > 2000 or text != text.strip():
            invalid("text must hold 1 to 2,000 characters without surrounding white space")
        return text

    def listed(items, item_id, what):
        for item in items:
            if item["id"] == item_id and type(item["id"]) is type(item_id):
                return item
        invalid("no such " + what)

    def moment_of(doc, body):
        clip = listed(doc["clips"], body.get("clipId"), "clip")
        at = body.get("atMs")
        if not _is_int(at) or at < 0 or at >= clip["durationMs"]:
            invalid("atMs must lie inside the clip")
        return clip, at

    def apply_change(doc, body, member_name):
        kind = body["type"]
        event = kind.replace("_", " ").capitalize()
        clip_name = None
        if kind == "COMMENT":
            clip, at = moment_of(doc, body)
            criterion = body["criterionId"]
            if criterion is not None:
                listed(doc["criteria"], criterion, "criterion")
            next_id = max([c["id"] for c in doc["comments"]] + [0]) + 1
            doc["comments"].append({"id": next_id, "author": member_name, "body": text_of(body), "resolved": False,
                                    "criterionId": criterion, "clipId": clip["id"], "atMs": at})
            clip_name = clip["name"]
        elif kind == "RESOLVE_COMMENT":
            comment = listed(doc["comments"], body["commentId"], "comment")
            if comment["resolved"]:
                invalid("the comment is resolved already")
            comment["resolved"] = True
        elif kind == "LINK_CRITERION":
            clip, at = moment_of(doc, body)
            criterion = listed(doc["criteria"], body["criterionId"], "criterion")
            if "score" in body:
                score = body["score"]
                low, high, step = (criterion.get(k) for k in ("scoreMin", "scoreMax", "scoreStep"))
                if not doc["permissions"].get("scoreCriterion"):
                    raise HttpError(403, "forbidden")
                if not _is_number(score) or None in (low, high, step) or not low <= score <= high:
                    raise HttpError(422, "invalid_score")
                q = (score - low) / step
                if abs(q - round(q)) > 1e-6:
                    raise HttpError(422, "invalid_score")
                criterion["score"] = score
            criterion.setdefault("moments", []).append({"clipId": clip["id"], "atMs": at})
            clip_name = clip["name"]
        elif kind in ("ASSIGN_TASK", "HANDOFF"):
            trainer = listed(doc["trainers"], body["trainerId"], "trainer")
            text = text_of(body)
            if kind == "ASSIGN_TASK":
                next_id = max([t["id"] for t in doc["tasks"]] + [0]) + 1
                doc["tasks"].append({"id": next_id, "title": text, "assignee": trainer["name"], "complete": False})
            else:
                doc["leadTrainer"] = trainer["name"]
                event = "Handed off to %s: %s" % (trainer["name"], text)
        elif kind == "COMPLETE_TASK":
            task = listed(doc["tasks"], body["taskId"], "task")
            if task["complete"]:
                invalid("the task is complete already")
            task["complete"] = True
        elif kind == "REQUEST_AMENDMENT":
            next_id = max([a["id"] for a in doc["amendments"]] + [0]) + 1
            doc["amendments"].append({"id": next_id, "requestedBy": member_name, "request": text_of(body),
                                      "response": None, "resolved": False})
        elif kind == "RESPOND_AMENDMENT":
            amendment = listed(doc["amendments"], body["amendmentId"], "amendment")
            if amendment["resolved"]:
                invalid("the amendment is resolved already")
            amendment["response"] = text_of(body)
            amendment["resolved"] = True
        doc["revision"] += 1
        line = {"at": _now(), "actor": member_name, "event": event, "revision": doc["revision"]}
        if clip_name:
            line["clipName"] = clip_name
        doc["audit"].append(line)

    def add_entry(req):
        body = req.json()

        def apply():
            if not isinstance(body, dict) or body.get("type") not in CHANGES:
                invalid("type must name a review change")
            if not _is_int(body.get("expectedRevision")):
                invalid("expectedRevision must be an integer")
            with panel.state.lock:
                _, record = find(req)
                if record is None:
                    return error_response(404, "not_found")
                doc = record["document"]
                if body["expectedRevision"] != doc["revision"]:
                    return error_response(409, "stale_revision")
                view, permission, _, _ = CHANGES[body["type"]]
                granted = doc.get("permissions") or {}
                if not granted.get(view) or not granted.get(permission):
                    return error_response(403, "forbidden")
                check_members(body, body["type"])
                changed = copy.deepcopy(doc)
                apply_change(changed, body, req.member["name"])
                record["document"] = changed
                record["entries"].append({"revision": changed["revision"],
                                          "idempotencyKey": req.headers.get("Idempotency-Key"),
                                          "memberId": req.member["id"], "body": body})
                return json_response({"ok": True, "review": copy.deepcopy(changed)})

        return panel.idempotent(req, apply)

    panel.route("GET", "/training-reviews/{kind}/{recordNumber}", show)
    panel.route("POST", "/training-reviews/{kind}/{recordNumber}/entries", add_entry)

    # ------------------------------------------------------------ control

    def describe(key, record):
        return {"kind": key[0], "recordNumber": key[1], "document": record["document"],
                "answer": record["answer"], "entries": record["entries"]}

    def list_reviews(req):
        with panel.state.lock:
            return json_response({"records": [describe(k, r) for k, r in sorted(store["records"].items())]})

    def show_review(req):
        with panel.state.lock:
            key, record = find(req)
            if record is None:
                return error_response(404, "not_found")
            return json_response(describe(key, record))

    def put_review(req):
        body = req.json()
        key = key_of(req)
        if key is None or not isinstance(body, dict):
            raise HttpError(400, "a training kind, a record number and an object are needed")
        with panel.state.lock:
            record = store["records"].setdefault(key, {"document": None, "entries": [], "answer": None})
            if "document" in body:
                document = body["document"]
                if not isinstance(document, dict) or not _is_int(document.get("revision")):
                    raise HttpError(400, "document must be an object with an integer revision")
                for section in ("comments", "tasks", "amendments", "audit", "clips", "criteria", "trainers"):
                    document.setdefault(section, [])
                record["document"] = document
                record["answer"] = None
            elif "answer" in body:
                record["answer"] = body["answer"]
            else:
                raise HttpError(400, "document or answer is needed")
            return json_response(describe(key, record))

    def forget_review(req):
        with panel.state.lock:
            key = key_of(req)
            store["records"].pop(key, None)
        return json_response({"ok": True})

    panel.control_route("GET", "/reviews", list_reviews)
    panel.control_route("GET", "/reviews/{kind}/{recordNumber}", show_review)
    panel.control_route("PUT", "/reviews/{kind}/{recordNumber}", put_review)
    panel.control_route("DELETE", "/reviews/{kind}/{recordNumber}", forget_review)
