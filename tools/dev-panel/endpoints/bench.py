"""PUT /bench/blob: takes a whole body and answers its size and SHA-256.
Not a panel endpoint: the upload benchmark's plain-PUT baseline, doing the
same per-byte work as the chunk endpoint."""

import hashlib

from panel_core import json_response


def register(panel):
    def blob(req):
        return json_response({"size": len(req.body), "sha256": hashlib.sha256(req.body).hexdigest()})

    panel.route("PUT", "/bench/blob", blob)
