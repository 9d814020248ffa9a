#pragma once
// Panel replies the workflow's readers are tested against, in one place.
// Each names the rule it exercises: alternative member names, values of the
// wrong kind counted as missing, the grant rule, ids given as numbers or as
// text with "+".

#include <string_view>

#include "core/json.h"

namespace fixtures {

// Parses a fixture; a broken fixture is a broken test, so it aborts.
inline core::Json json(std::string_view text) {
    auto parsed = core::parse_json(text);
    if (!parsed) std::abort();
    return std::move(parsed).value();
}

// A 1x1 PNG, as a signature data URL.
inline constexpr std::string_view png_data_url =
    "data:image/"
    "png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

// Personnel-family options, with the second-choice member names.
inline constexpr std::string_view personnel_options = R"({
  "actionTypes": ["DEMOTION", {"code": "PROMOTION"}, {"value": "REPRIMAND", "label": "Reprimand"},
                  {"id": true}, {"type": ""}],
  "authorizedTrainerRegiments": [{"regimentId": 4, "regimentName": "Alpha"}],
  "destinationRegiments": [{"id": 3, "name": "Bravo"}, {"id": "+5", "name": "Echo"}],
  "allowedSourceRegiments": [{"regimentId": 5}, {"id": 7}],
  "severities": [{"code": "MINOR", "label": "Minor"}, {"value": "MAJOR"}],
  "stamps": [{"stampId": 11, "title": "Round stamp"}],
  "savedSignatures": [{"dataUrl": "data:image/jpeg;base64,AAAA"}, {"signatureData": "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="}],
  "reviewerMode": "Panel text"
})";

// Cadet-family options: trainer regiments, checklist under its second name.
inline constexpr std::string_view cadet_options = R"({
  "trainerRegiments": [{"id": 2, "name": "Cadet Bureau"}],
  "regiments": [{"id": 3, "name": "Bravo"}, {"id": 4, "name": "Delta"}],
  "trainerSelection": {"requiresChoice": false, "defaultRegimentId": 2},
  "checklist": null,
  "checklistItems": [
    {"key": "uniform", "label": "Uniform", "mandatory": true},
    {"field": "full_rundown_drills", "name": "Drills", "mandatory": 1},
    {"fieldName": "basics", "phase": "Basics briefing confirmed", "mandatory": "1"},
    {"name": "radio", "experience": "ReFreSher"},
    {"id": 7, "branch": "inexperienced", "mandatory": 1.0},
    {"key": "unknown_path", "swrpExperience": "unknown", "mandatory": "yes"},
    {"label": "no key at all"}
  ]
})";

// A member search hit with its regiments and selection.
inline constexpr std::string_view member_hit = R"({
  "id": "+42", "displayName": "Jon Tarr", "steamid": "STEAM_0:1:99", "discordId": "123",
  "regiments": [{"regimentId": 5, "name": "Echo", "rankLabel": "Sergeant"},
                {"id": 7, "regimentName": "Golf", "rank": {"title": "Captain"}},
                {"rankName": "Private"},
                {"id": 9}]
})";

}  // namespace fixtures
