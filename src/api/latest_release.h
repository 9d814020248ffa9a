#pragma once
// The panel's answer to "is there a newer release?". Reading only: whether
// the release is trusted and newer is the update check's decision.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "api/api_error.h"
#include "api/endpoint.h"
#include "api/http.h"

namespace api {

struct Manifest {
    std::string version;
    std::string published_at;  // as sent; the update check parses it
    std::string notes;
    std::uint64_t size = 0;
    std::string sha256;
    std::string download_path;

    bool operator==(const Manifest&) const = default;
};

struct Latest {
    bool update_available = false;
    std::optional<Manifest> release;

    bool operator==(const Latest&) const = default;
};

// GET /updates/latest?installedVersion={installed_version}, without a
// bearer token. Blocks the calling thread.
ApiResult<Latest> fetch_latest_release(std::string_view installed_version);
ApiResult<Latest> fetch_latest_release(const PanelEndpoint& endpoint, std::string_view installed_version);

// The typed reader: status 200 only, JSON, `{"updateAvailable", "release"}`.
ApiResult<Latest> parse_latest_release(const PanelResponse& response,
                                       const PanelEndpoint& endpoint = PanelEndpoint::built_in());

}  // namespace api
