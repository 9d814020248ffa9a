"""The report workflow's look-ups: the form options of both record families,
member search (plain and scoped to a route), the route context of a
personnel action and the records themselves.

GET /actions/options, GET /cadet-trainings/options
GET /actions/search?q=..&actionType=..[&targetRegimentId=..]
GET /cadet-trainings/search?q=..
GET /actions/context?actionType=..&targetUserId=..&sourceRegimentId=..&targetRegimentId=..
GET /actions/{n}, GET /cadet-trainings/{n}

Record changes (idempotent POSTs: a repeated key with the same bytes gets
the stored answer, the same key with other bytes 409 idempotency_key_conflict):
POST /actions, POST /cadet-trainings (create a draft or a submission),
POST /cadet-trainings/{n}/authorize, POST /cadet-trainings/{n}/update,
POST /actions/{n}/requester-authorize, POST /actions/{n}/nco-training/update,
POST /actions/{n}/nco-training/submit

Demo data lives in `panel.demo["workflow"]` (made here, from the shared
regiments and cadets); records live in the plugin's bucket so that other
plugins (the record changes) can add to them. Control routes:
GET /_control/workflow/records (each record with the signature image its
last change carried), POST /_control/workflow/records (one record to add or
replace: {"family": "actions"|"cadet-trainings", "record": {...}}).
"""

import copy

from panel_core import HttpError, error_response, json_response

# A 1x1 PNG: a saved signature the client accepts.
SIGNATURE_PNG = ("data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUl"
                 "EQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==")

PERSONNEL_TYPES = ["PROMOTION", "DEMOTION", "REPRIMAND", "NCO_TRAINING", "CO_TRAINING"]
TYPE_LABELS = {"PROMOTION": "Promotion", "DEMOTION": "Demotion", "REPRIMAND": "Reprimand",
               "NCO_TRAINING": "NCO training", "CO_TRAINING": "CO training"}

RANKS = [
    {"id": 31, "name": "Private"},
    {"id": 32, "name": "Corporal"},
    {"id": 33, "name": "Sergeant"},
    {"id": 34, "name": "Lieutenant"},
    {"id": 35, "name": "Captain"},
]

NCO_RUBRIC = [
    {"sectionId": "drill", "title": "Drill and formation", "maxScore": 10,
     "prompts": ["Leads a formation change without help."]},
    {"sectionId": "radio", "title": "Radio discipline", "maxScore": 5},
    {"sectionId": "leadership", "title": "Leadership", "maxScore": 10,
     "questions": [{"prompt": "What is the chain of command?", "expectedAnswer": "Squad, platoon, company."}]},
]

CO_RUBRIC = [
    {"sectionId": "planning", "title": "Operation planning", "maxScore": 10},
    {"sectionId": "briefing", "title": "Briefing", "maxScore": 10},
]

CHECKLIST = [
    {"key": "uniform", "label": "Uniform and loadout checked", "mandatory": True},
    {"key": "full_rundown_drills", "label": "Full rundown of drills", "mandatory": True,
     "swrpExperience": "NO"},
    {"key": "basics_confirmed", "label": "Basics confirmed", "mandatory": True, "phase": "Refresher"},
    {"key": "radio", "label": "Radio etiquette", "mandatory": False},
    {"key": "rules_quiz", "label": "Rules quiz", "mandatory": True},
]


def make_workflow_demo(demo):
    regiments = {r["id"]: r for r in demo["regiments"]}

    def membership(regiment_id, rank):
        return {"regimentId": regiment_id, "regimentName": regiments[regiment_id]["name"], "rankName": rank["name"],
                "rankId": rank["id"]}

    personnel = [
        {"id": 3001, "displayName": "Corporal Ada Wren", "steamId": "76561198000003001",
         "discordId": "410000000000003001", "regiments": [membership(12, RANKS[1])]},
        {"id": 3002, "displayName": "Private Bram Osk", "steamId": "76561198000003002",
         "discordId": "410000000000003002", "regiments": [membership(12, RANKS[0])]},
        # Serves in two regiments: the route's source regiment must be chosen.
        {"id": 3003, "displayName": "Sergeant Cole Varga", "steamId": "76561198000003003",
         "discordId": "410000000000003003", "regiments": [membership(12, RANKS[2]), membership(13, RANKS[2])]},
    ]
    cadets = copy.deepcopy(demo["cadets"])
    for cadet in cadets:
        cadet.setdefault("regiments", [])
    return {
        "personnel": personnel,
        "cadets": cadets,
        "ranks": RANKS,
        "personnelOptions": {
            "actionTypes": [{"value": t, "label": TYPE_LABELS[t]} for t in PERSONNEL_TYPES],
            "regiments": [{"id": r["id"], "name": r["name"]} for r in demo["regiments"] if r["id"] != 11],
            "sourceRegiments": [{"id": 12, "name": regiments[12]["name"]}, {"id": 13, "name": regiments[13]["name"]}],
            "targetRegiments": [{"id": r["id"], "name": r["name"]} for r in demo["regiments"] if r["id"] != 11],
            "reprimandSeverities": [{"value": "MINOR", "label": "Minor"}, {"value": "MAJOR", "label": "Major"},
                                    {"value": "FINAL", "label": "Final warning"}],
            "personalStamps": [{"id": 71, "name": "Quell personal stamp"}],
            "savedSignatures": [{"name": "Saved signature (Mara Quell)", "dataUrl": SIGNATURE_PNG}],
            "reviewerMode": False,
        },
        "cadetOptions": {
            "trainerRegiments": [{"id": 11, "name": regiments[11]["name"]}],
            "trainerSelection": {"requiresChoice": False, "defaultRegimentId": 11},
            "regiments": [{"id": 11, "name": regiments[11]["name"]}, {"id": 12, "name": regiments[12]["name"]}],
            "experienceOptions": [{"value": "NO", "label": "New to SWRP"},
                                  {"value": "YES", "label": "Experienced (refresher)"},
                                  {"value": "UNKNOWN", "label": "Not sure"}],
            "checklist": CHECKLIST,
            "personalStamps": [{"id": 71, "name": "Quell personal stamp"}],
            "savedSignatures": [{"name": "Saved signature (Mara Quell)", "dataUrl": SIGNATURE_PNG}],
            "reviewerMode": False,
        },
    }


def demo_records():
    """Records by family and number: one of each kind the client opens."""
    return {
        ("cadet-trainings", 501): {"training": {
            "id": 501, "status": "SUBMITTED", "stage": "AWAITING_AUTHORIZATION",
            "trainerRegimentId": 11, "cadetUserId": 2001, "cadetName": "Cadet Rook Almer",
            "cadetSteamid": "76561198000002001", "cadetDiscordId": "410000000000002001", "cadetRegimentId": 11,
            "swrpExperience": "NO", "summary": "Basic training, first session.",
            "checklist": {"uniform": "1", "full_rundown_drills": "1", "rules_quiz": "0"},
            "companionClipIds": [],
            "panelPath": "/panel/cadet-trainings/501",
            "permissions": {"canAuthorize": True, "canEdit": True, "canUpdate": True},
        }},
        ("actions", 601): {"action": {
            "id": 601, "actionType": "PROMOTION", "status": "PENDING", "stage": "REQUESTER_AUTHORIZATION",
            "targetUserId": 3001, "targetUserName": "Corporal Ada Wren",
            "sourceRegimentId": 12, "targetRegimentId": 12, "requestedRankId": 33,
            "title": "Promotion to Sergeant", "reason": "Led three operations.",
            "panelPath": "/panel/actions/601",
            "permissions": {"canRequesterAuthorize": True, "canEdit": False},
        }},
        ("actions", 602): {"action": {
            "id": 602, "actionType": "NCO_TRAINING", "status": "DRAFT",
            "targetUserId": 3002, "targetUserName": "Private Bram Osk",
            "sourceRegimentId": 12, "targetRegimentId": 12,
            "title": "NCO training", "reason": "Candidate for corporal.",
            "panelPath": "/panel/actions/602",
            "permissions": {"canEditTraining": True, "canSubmitTraining": True},
            "training": {"status": "DRAFT", "templateSnapshot": {"sections": NCO_RUBRIC},
                         "companionClipIds": []},
        }},
    }


def register(panel):
    demo = panel.demo
    demo["workflow"] = make_workflow_demo(demo)
    data = demo["workflow"]
    store = panel.state.bucket("workflow")

    def reset():
        with panel.state.lock:
            store.clear()
            store["records"] = demo_records()

    reset()
    panel.on_reset(reset)

    # ------------------------------------------------------------ helpers

    def positive_id(text):
        """The client's id rule: decimal digits, an optional "+", not 0."""
        if text is None:
            return None
        digits = text[1:] if text.startswith("+") else text
        if not digits or not digits.isascii() or not digits.isdigit():
            return None
        value = int(digits)
        return value if 0 < value < 2 ** 64 else None

    def action_type_param(req, allowed):
        value = req.query_value("actionType")
        if value not in allowed:
            raise HttpError(422, "invalid_action_type")
        return value

    def member_hit(member):
        hit = copy.deepcopy(member)
        hit["profileDisplayName"] = member["displayName"]
        return hit

    def matches(member, q):
        q = q.strip().casefold()
        if not q:
            return False
        return (q in member["displayName"].casefold() or q == member.get("steamId", "")
                or q == str(member["id"]))

    def regiment_ids(member):
        return [m["regimentId"] for m in member.get("regiments", [])]

    def find_member(user_id):
        for member in data["personnel"] + data["cadets"]:
            if member["id"] == user_id:
                return member
        return None

    # ------------------------------------------------------------ options

    def personnel_options(req):
        return json_response({"options": data["personnelOptions"]})

    def cadet_options(req):
        return json_response({"options": data["cadetOptions"]})

    # ------------------------------------------------------------ search

    def personnel_search(req):
        q = req.query_value("q")
        if q is None:
            raise HttpError(422, "query_required")
        action_type_param(req, PERSONNEL_TYPES)
        target_regiment = req.query_value("targetRegimentId")
        target_regiment_id = None
        if target_regiment is not None:
            target_regiment_id = positive_id(target_regiment)
            if target_regiment_id is None:
                raise HttpError(422, "invalid_target_regiment")
        users = []
        for member in data["personnel"] + data["cadets"]:
            if not matches(member, q):
                continue
            hit = member_hit(member)
            own = regiment_ids(member)
            # A member may leave any regiment they serve in; one regiment
            # needs no choice, several do.
            selection = {"eligibleRegimentIds": own, "requiresChoice": len(own) != 1}
            if len(own) == 1:
                selection["defaultRegimentId"] = own[0]
            hit["selection"] = selection
            users.append(hit)
        return json_response({"users": users})

    def cadet_search(req):
        q = req.query_value("q")
        if q is None:
            raise HttpError(422, "query_required")
        return json_response({"users": [member_hit(c) for c in data["cadets"] if matches(c, q)]})

    # ------------------------------------------------------------ context

    def context(req):
        action_type = action_type_param(req, PERSONNEL_TYPES)
        ids = {}
        for name in ("targetUserId", "sourceRegimentId", "targetRegimentId"):
            ids[name] = positive_id(req.query_value(name))
            if ids[name] is None:
                raise HttpError(422, "invalid_" + name)
        member = find_member(ids["targetUserId"])
        if member is None:
            return error_response(404, "member_not_found")
        regiments = {r["id"]: r for r in demo["regiments"]}
        source, target = regiments.get(ids["sourceRegimentId"]), regiments.get(ids["targetRegimentId"])
        if source is None or target is None:
            return error_response(404, "regiment_not_found")
        membership = next((m for m in member.get("regiments", []) if m["regimentId"] == source["id"]), None)
        blockers = []
        if membership is None:
            blockers.append({"message": "The member does not serve in the source regiment."})
        current = next((r for r in RANKS if membership and r["id"] == membership.get("rankId")), None)
        if action_type == "PROMOTION":
            options = [r for r in RANKS if current is None or r["id"] > current["id"]]
        elif action_type == "DEMOTION":
            options = [r for r in RANKS if current is not None and r["id"] < current["id"]]
        else:
            options = []
        suggested = options[0] if options else None
        if action_type in ("PROMOTION", "DEMOTION") and not options:
            blockers.append({"reason": "No rank is available for this route."})
        ctx = {
            "targetUser": {"id": member["id"], "name": member["displayName"]},
            "sourceRegiment": {"id": source["id"], "name": source["name"]},
            "targetRegiment": {"id": target["id"], "name": target["name"]},
            "currentRank": current["name"] if current else None,
            "suggestedRankId": suggested["id"] if suggested else None,
            "suggestedRankName": suggested["name"] if suggested else None,
            "suggestedRoleId": suggested["id"] if suggested else None,
            "targetRoleOptions": [{"id": r["id"], "name": r["name"]} for r in options],
            "blockers": blockers,
            "warnings": [] if source["id"] == target["id"] else ["This action moves the member to another regiment."],
            "promotionMode": "STANDARD",
            "canSkipEvidence": action_type in ("NCO_TRAINING", "CO_TRAINING"),
        }
        if action_type == "NCO_TRAINING":
            ctx["ncoTrainingRubric"] = {"template": {"sections": NCO_RUBRIC}}
            ctx["ncoRequirement"] = {"required": True, "completed": False, "message": "NCO training is required."}
        if action_type == "CO_TRAINING":
            ctx["coTrainingRubric"] = {"template": {"sections": CO_RUBRIC}}
        return json_response({"context": ctx})

    # ------------------------------------------------------------ records

    def record(family):
        def show(req):
            number = positive_id(req.params["n"])
            if number is None:
                return error_response(404, "not_found")
            with panel.state.lock:
                found = store["records"].get((family, number))
                found = copy.deepcopy(found)
            if found is None:
                return error_response(404, "record_not_found")
            return json_response(found)
        return show

    def list_records(req):
        with panel.state.lock:
            signatures = store.setdefault("signatures", {})
            records = [{"family": f, "number": n, "record": r, "signatureData": signatures.get((f, n))}
                       for (f, n), r in sorted(store["records"].items())]
        return json_response({"records": records})

    def put_record(req):
        body = req.json()
        family = body.get("family") if isinstance(body, dict) else None
        record_value = body.get("record") if isinstance(body, dict) else None
        key = "training" if family == "cadet-trainings" else "action"
        if family not in ("actions", "cadet-trainings") or not isinstance(record_value, dict):
            raise HttpError(400, "family_and_record_required")
        inner = record_value.get(key)
        number = inner.get("id") if isinstance(inner, dict) else None
        if not isinstance(number, int) or number <= 0:
            raise HttpError(400, "record_id_required")
        with panel.state.lock:
            store["records"][(family, number)] = record_value
        return json_response({"ok": True, "family": family, "number": number})

    # ------------------------------------------------------------ changes

    def next_number():
        with panel.state.lock:
            store["next"] = store.get("next", 700) + 1
            return store["next"]

    def body_object(req):
        body = req.json()
        if not isinstance(body, dict):
            raise HttpError(422, "invalid_body")
        return body

    def require(body, *names):
        for name in names:
            if name not in body or body[name] in (None, ""):
                raise HttpError(422, "missing_" + name)

    def require_signature(body):
        require(body, "selectedStampId", "signatureData")
        if not str(body["signatureData"]).startswith("data:image/png;base64,"):
            raise HttpError(422, "invalid_signature")

    # The signature image travels with the change but is not part of the
    # record the API answers with; the control listing shows it.
    def keep_signature(family, number, body):
        if "signatureData" in body:
            store.setdefault("signatures", {})[(family, number)] = body["signatureData"]

    def stored(family, number):
        with panel.state.lock:
            found = store["records"].get((family, number))
        if found is None:
            raise HttpError(404, "record_not_found")
        return found

    def create_action(req):
        body = body_object(req)
        def apply():
            require(body, "intent", "actionType", "targetUserId", "sourceRegimentId", "targetRegimentId",
                    "title", "reason")
            action_type = body["actionType"]
            if action_type not in PERSONNEL_TYPES:
                raise HttpError(422, "invalid_action_type")
            training = action_type in ("NCO_TRAINING", "CO_TRAINING")
            if body["intent"] == "submit":
                if training:
                    raise HttpError(422, "training_submit_requires_draft")
                require_signature(body)
            elif body["intent"] != "draft":
                raise HttpError(422, "invalid_intent")
            number = next_number()
            status = "SUBMITTED" if body["intent"] == "submit" else "DRAFT"
            action = {k: v for k, v in body.items() if k not in ("intent", "signatureData")}
            action.update({"id": number, "status": status, "panelPath": "/panel/actions/%d" % number,
                           "permissions": {"canRequesterAuthorize": status == "DRAFT" and not training,
                                           "canEditTraining": training, "canSubmitTraining": training}})
            record = {"action": action}
            if training:
                record["training"] = {"status": status, "companionClipIds": body.get("companionClipIds", []),
                                      "templateSnapshot": {"sections": CO_RUBRIC if action_type == "CO_TRAINING"
                                                           else NCO_RUBRIC}}
            with panel.state.lock:
                store["records"][("actions", number)] = record
                keep_signature("actions", number, body)
            answer = {"ok": True, "action": {"id": number, "status": status, "actionType": action_type}}
            if training:
                answer["training"] = {"status": status}
            return json_response(answer, status=201)
        return panel.idempotent(req, apply)

    def create_training(req):
        body = body_object(req)
        def apply():
            require(body, "intent", "trainerRegimentId", "cadetName")
            if body["intent"] == "submit":
                require_signature(body)
            elif body["intent"] != "draft":
                raise HttpError(422, "invalid_intent")
            number = next_number()
            status = "SUBMITTED" if body["intent"] == "submit" else "DRAFT"
            keys = {item["key"] for item in CHECKLIST}
            training = {k: v for k, v in body.items() if k not in keys and k not in ("intent", "signatureData")}
            training.update({
                "id": number, "status": status, "panelPath": "/panel/cadet-trainings/%d" % number,
                "checklist": {k: body.get(k, "0") for k in sorted(keys)},
                "permissions": {"canAuthorize": status == "SUBMITTED", "canEdit": True, "canUpdate": True},
            })
            with panel.state.lock:
                store["records"][("cadet-trainings", number)] = {"training": training}
                keep_signature("cadet-trainings", number, body)
            return json_response({"ok": True, "training": {"id": number, "status": status}}, status=201)
        return panel.idempotent(req, apply)

    def change(family, suffix):
        def handler(req):
            body = body_object(req)
            number = positive_id(req.params["n"])
            if number is None:
                return error_response(404, "not_found")
            def apply():
                record = stored(family, number)
                key = "training" if family == "cadet-trainings" else "action"
                obj = record[key]
                permissions = obj.get("permissions", {})
                if suffix in ("authorize", "requester-authorize"):
                    allowed = permissions.get("canAuthorize" if suffix == "authorize" else "canRequesterAuthorize")
                    if allowed is not True:
                        raise HttpError(403, "forbidden")
                    require_signature(body)
                    if set(body) != {"selectedStampId", "signatureData"}:
                        raise HttpError(422, "unexpected_members")
                    status = "AUTHORIZED"
                elif suffix == "nco-training/submit":
                    if permissions.get("canSubmitTraining") is not True:
                        raise HttpError(403, "forbidden")
                    status = "UNDER_REVIEW"
                else:
                    if not (permissions.get("canEdit") or permissions.get("canUpdate")
                            or permissions.get("canEditTraining")):
                        raise HttpError(403, "forbidden")
                    status = obj.get("status", "DRAFT")
                    if "intent" in body:
                        raise HttpError(422, "unexpected_intent")
                with panel.state.lock:
                    keep_signature(family, number, body)
                    if suffix.endswith("update"):
                        obj.update({k: v for k, v in body.items() if k != "signatureData"})
                    obj["status"] = status
                    if key == "action" and "training" in record:
                        record["training"]["status"] = status
                answer = {"ok": True, key: {"id": number, "status": status}}
                if key == "action" and "training" in record:
                    answer["training"] = {"status": status}
                return json_response(answer)
            return panel.idempotent(req, apply)
        return handler

    panel.route("POST", "/actions", create_action)
    panel.route("POST", "/cadet-trainings", create_training)
    panel.route("POST", "/cadet-trainings/{n}/authorize", change("cadet-trainings", "authorize"))
    panel.route("POST", "/cadet-trainings/{n}/update", change("cadet-trainings", "update"))
    panel.route("POST", "/actions/{n}/requester-authorize", change("actions", "requester-authorize"))
    panel.route("POST", "/actions/{n}/nco-training/update", change("actions", "nco-training/update"))
    panel.route("POST", "/actions/{n}/nco-training/submit", change("actions", "nco-training/submit"))

    panel.route("GET", "/actions/options", personnel_options)
    panel.route("GET", "/cadet-trainings/options", cadet_options)
    panel.route("GET", "/actions/search", personnel_search)
    panel.route("GET", "/cadet-trainings/search", cadet_search)
    panel.route("GET", "/actions/context", context)
    panel.route("GET", "/actions/{n}", record("actions"))
    panel.route("GET", "/cadet-trainings/{n}", record("cadet-trainings"))
    panel.control_route("GET", "/workflow/records", list_records)
    panel.control_route("POST", "/workflow/records", put_record)
