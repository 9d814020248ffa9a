// The report recovery file's readers over any bytes: the envelope text, and
// the snapshot JSON with the checks that follow unlocking. They must never
// crash, and whatever reads as a snapshot must write back and read again
// as the same snapshot (a saved report survives being saved again).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "upload_resume/recovery_file.h"
#include "upload_resume/snapshot.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)upload_resume::read_envelope_text(text);

    auto snapshot = upload_resume::parse_recovery_snapshot(text);
    if (!snapshot) return 0;
    (void)upload_resume::decode_recovery_snapshot(text, snapshot->account);

    // Text that reads is UTF-8, so it writes.
    auto written = upload_resume::serialize_recovery_snapshot(*snapshot);
    if (!written) std::abort();
    auto again = upload_resume::parse_recovery_snapshot(*written);
    if (!again || !(*again == *snapshot)) std::abort();
    return 0;
}
