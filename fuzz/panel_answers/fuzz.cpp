// The panel's JSON answers through the typed readers of the panel client
// and the update check: any status, any body, as the transport hands them
// over (a JSON body of at most 2 MiB).

#include <cstddef>
#include <cstdint>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "api/clip.h"
#include "api/evidence_library.h"
#include "api/http.h"
#include "api/latest_release.h"
#include "api/report_upload.h"
#include "api/sign_in.h"
#include "api/status_message.h"
#include "fuzz_check.h"
#include "update_state/update_state.h"

namespace {

const api::PanelEndpoint endpoint{"https://panel.example.test", ""};

// Statuses the readers accept and refuse, with the ones the mapping names.
constexpr std::uint32_t statuses[] = {200, 201, 202, 204, 206, 302, 400, 401, 403, 404, 409,
                                      410, 413, 415, 422, 425, 428, 429, 500, 503, 599};

void check_error(const api::ApiError& error) {
    // Panel texts are cut to 240 characters (at most 4 bytes each) plus a
    // wait, and a redirect always stays on the panel.
    FUZZ_CHECK(error.message.size() < 1200);
    FUZZ_CHECK(!error.code || (!error.code->empty() && error.code->size() <= 96));
    FUZZ_CHECK(!error.redirect || error.redirect->starts_with("https://panel.example.test/"));
}

template <class T>
void check(const api::ApiResult<T>& result) {
    if (!result) check_error(result.error());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    api::PanelResponse response;
    response.status = input.PickValueInArray(statuses);
    response.is_json = input.ConsumeBool();
    if (input.ConsumeBool()) response.retry_after = api::Wait(input.ConsumeIntegral<std::int64_t>() & INT64_MAX);
    const auto expected_size = input.ConsumeIntegral<std::uint64_t>();
    response.body = input.ConsumeRemainingBytesAsString();
    if (!response.is_json) response.body.clear();  // the transport keeps no other body

    check(api::check_status(response, {200}, endpoint));
    check(api::check_status(response, {200, 201}, endpoint));
    check(api::parse_json_response(response, {200}, endpoint));
    check(api::parse_session(response, endpoint));
    check(api::parse_profile(response, endpoint));
    check(api::parse_library(response, endpoint));
    check(api::parse_chunk_status(response, endpoint));
    check(api::parse_upload_receipt(response, expected_size, endpoint));
    if (const auto latest = api::parse_latest_release(response, endpoint); latest.ok()) {
        (void)update_state::check_latest_release(*latest, update_state::Version{1, 3, 1}, endpoint);
    } else {
        check_error(latest.error());
    }

    // A staging receipt written back by the program reads as the same clip.
    if (auto value = core::parse_json(response.body); value.ok()) {
        if (const auto clip = api::read_clip(*value)) {
            const auto written = core::dump_json(api::clip_to_json(*clip), core::JsonForm::Compact);
            FUZZ_CHECK(written.ok());
            const auto again = core::parse_json(*written);
            FUZZ_CHECK(again.ok());
            const auto reread = api::read_clip(*again);
            FUZZ_CHECK(reread && *reread == *clip);
        }
        (void)api::deserialize_optional_clip(&*value);
    }
    // The sign-in answer's approval page address.
    if (const auto url = api::check_approval_url(response.body, "request", endpoint); url.ok()) {
        FUZZ_CHECK(*url == "https://panel.example.test/companion/connect/request");
    }
    return 0;
}
