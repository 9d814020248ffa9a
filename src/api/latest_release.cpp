/*
 * Asks the panel for the latest release and turns the answer into typed records. The fetch calls
 * send the request and hand the response to parse_latest_release, which does no network work
 * itself and reads the nested release through read_manifest.
 */
#include "api/latest_release.h"

#include "api/record_reader.h"

namespace api {
namespace {

// All or nothing: the first field that cannot be read ends the chain, and the partly filled
// manifest is dropped.
std::optional<Manifest> read_manifest(const core::Json& value) {
    const auto record =
        RecordReader::open(value, {"version", "publishedAt", "notes", "size", "sha256", "downloadPath"});
    if (!record) return std::nullopt;
    Manifest manifest;
    if (!record->text("version", manifest.version) || !record->text("publishedAt", manifest.published_at) ||
        !record->text("notes", manifest.notes) || !record->count("size", manifest.size) ||
        !record->text("sha256", manifest.sha256) || !record->text("downloadPath", manifest.download_path)) {
        return std::nullopt;
    }
    return manifest;
}

}  // namespace

ApiResult<Latest> fetch_latest_release(std::string_view installed_version) {
    return fetch_latest_release(PanelEndpoint::built_in(), installed_version);
}

ApiResult<Latest> fetch_latest_release(const PanelEndpoint& endpoint, std::string_view installed_version) {
    auto session = TRY(open_http_session(endpoint));
    auto request =
        TRY(open_request(session, "GET", "/updates/latest?installedVersion=" + std::string(installed_version)));
    // No token, no content type and a length of 0, so no write_request_body call follows.
    TRY(send_request(request, std::nullopt, std::nullopt, 0));
    const PanelResponse response = TRY(receive_response(request, update_body_limit));
    return parse_latest_release(response, endpoint);
}

ApiResult<Latest> parse_latest_release(const PanelResponse& response, const PanelEndpoint& endpoint) {
    const core::Json value = TRY(parse_json_response(response, {200}, endpoint));
    const auto record = RecordReader::open(value, {"updateAvailable", "release"});
    if (!record) return unexpected_response();
    Latest latest;
    if (!record->boolean("updateAvailable", latest.update_available)) return unexpected_response();
    // Without a release the answer still succeeds and the field stays empty, whatever
    // updateAvailable says, so callers must test it before use. A release that is there but
    // unreadable fails the whole answer.
    if (const core::Json* release = record->find("release")) {
        latest.release = read_manifest(*release);
        if (!latest.release) return unexpected_response();
    }
    return latest;
}

}  // namespace api
