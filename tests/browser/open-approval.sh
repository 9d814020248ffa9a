#!/bin/sh
# Stands in for the member's web browser when xdg-open is asked to open the
# panel's approval page: headless Chromium opens it and presses Approve.
exec node "$(dirname "$0")/approve.js" "$1" approve "$OSTREL_TEST_PANEL_CA" >/dev/null 2>&1
