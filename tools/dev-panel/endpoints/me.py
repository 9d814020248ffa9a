"""GET /me: the profile of the token's member."""

from panel_core import json_response


def register(panel):
    def me(req):
        member = req.member
        return json_response({"id": member["id"], "name": member["name"], "panelPath": member["panelPath"]})

    panel.route("GET", "/me", me)
