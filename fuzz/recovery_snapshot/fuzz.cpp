// The report recovery file's readers over any bytes: the envelope text, and
// the snapshot JSON with the checks that follow unlocking. Whatever reads as
// a snapshot must write back and read again as the same snapshot (a saved
// report survives being saved again).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "evidence_upload/recovery_file.h"
#include "evidence_upload/snapshot.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto sealed = evidence_upload::read_envelope_text(text); !sealed.ok()) {
        FUZZ_CHECK(sealed.error().message == evidence_upload::invalid_envelope_text);
    }

    const auto snapshot = evidence_upload::parse_recovery_snapshot(text);
    if (!snapshot.ok()) {
        FUZZ_CHECK(snapshot.error().message.size() < 400);
        return 0;
    }
    (void)evidence_upload::decode_recovery_snapshot(text, snapshot->account);

    // Text that reads is UTF-8, so it writes.
    const auto written = evidence_upload::serialize_recovery_snapshot(*snapshot);
    FUZZ_CHECK(written.ok());
    const auto again = evidence_upload::parse_recovery_snapshot(*written);
    FUZZ_CHECK(again.ok() && *again == *snapshot);
    return 0;
}
