"""Demo data of the development panel: one signed-in trainer, a second
officer, regiments, cadets to search and the form options. Plugins read it
through `panel.demo` and may extend it."""

import copy

_DEMO = {
    "member": {"id": 1001, "name": "Sergeant Mara Quell", "panelPath": "/panel/members/1001"},
    "members": {
        1001: {"id": 1001, "name": "Sergeant Mara Quell", "panelPath": "/panel/members/1001"},
        1002: {"id": 1002, "name": "Captain Ilse Varro", "panelPath": "/panel/members/1002"},
    },
    "regiments": [
        {"id": 11, "name": "Vanguard Cadet Bureau"},
        {"id": 12, "name": "7th Ostrel Rangers"},
        {"id": 13, "name": "Ostrel Home Guard"},
        {"id": 14, "name": "Personnel Bureau"},
    ],
    "cadets": [
        {"id": 2001, "displayName": "Cadet Rook Almer", "steamId": "76561198000002001",
         "discordId": "410000000000002001", "regiments": [{"regimentId": 11, "regimentName": "Vanguard Cadet Bureau",
                                                           "rankName": "Cadet"}]},
        {"id": 2002, "displayName": "Cadet Tess Morrow", "steamId": "76561198000002002",
         "discordId": "410000000000002002", "regiments": [{"regimentId": 11, "regimentName": "Vanguard Cadet Bureau",
                                                           "rankName": "Cadet"}]},
        {"id": 2003, "displayName": "Private Jonas Heller", "steamId": "76561198000002003",
         "discordId": "410000000000002003", "regiments": [{"regimentId": 12, "regimentName": "7th Ostrel Rangers",
                                                           "rankName": "Private"}]},
    ],
    "options": {
        "actionTypes": ["PROMOTION", "DEMOTION", "REPRIMAND", "NCO_TRAINING", "CO_TRAINING"],
        "trainerRegiments": [{"id": 11, "name": "Vanguard Cadet Bureau"}],
        "regiments": [{"id": 11, "name": "Vanguard Cadet Bureau"}, {"id": 12, "name": "7th Ostrel Rangers"}],
    },
}


def make_demo():
    """A fresh copy, so a plugin's changes never leak between servers."""
    return copy.deepcopy(_DEMO)
