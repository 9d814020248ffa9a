// settings.json and recent-actions.json as anything may have left them. A
// file that loads writes back to one that loads the same; a refusal is a
// short text for the status line.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/json.h"
#include "fuzz_check.h"
#include "settings/recent_actions.h"
#include "settings/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const auto loaded = settings::parse_settings(text);
    if (loaded) {
        const auto written = core::dump_json(settings::settings_to_json(*loaded), core::JsonForm::Pretty);
        FUZZ_CHECK(written.ok());
        const auto again = settings::parse_settings(*written);
        FUZZ_CHECK(again.ok() && *again == *loaded);
    } else {
        FUZZ_CHECK(loaded.error().message.size() < 400);
    }

    const auto entries = settings::parse_recent_actions(text);
    if (entries) {
        for (const auto& entry : *entries) {
            (void)entry.same_record(entries->front());
        }
    } else {
        FUZZ_CHECK(entries.error().message.size() < 400);
    }
    return 0;
}
