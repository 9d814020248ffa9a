#pragma once
// Sending one local clip to the panel as evidence of a training report, in
// verified 1 MiB chunks that a repeated call resumes, and withdrawing a
// whole batch of staged clips. Both block the calling worker thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/api_error.h"
#include "api/clip.h"
#include "api/endpoint.h"
#include "api/http.h"
#include "core/uuid.h"

namespace api {

inline constexpr std::uint64_t upload_chunk_size = 1'048'576;
inline constexpr std::uint64_t upload_size_limit = 104'857'600;

// Where a clip belongs. Keep `batch_id` and `clip_key` with the clip so a
// repeated call finds the panel's partial upload.
struct ReportUploadTarget {
    std::optional<std::uint64_t> record_id;  // the panel record number, when the record exists
    std::string kind;                        // CADET_TRAINING, NCO_TRAINING or CO_TRAINING
    std::string operation;                   // DRAFT, SUBMIT, UPDATE, AUTHORIZE or SEND_TRAINING
    core::Uuid batch_id;                     // shared by every clip of one report attempt
    core::Uuid clip_key;                     // this clip within the batch
};

// progress(done, total) in bytes of the clip file; runs on the uploading
// thread between requests. May be empty.
using UploadProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

struct ChunkAck {
    std::uint64_t index = 0;
    std::string sha256;
};

struct ChunkStatus {
    std::optional<Clip> clip;  // present when the panel holds the whole clip already
    std::vector<ChunkAck> verified_chunks;
};

// The staging receipt of the clip at `clip_path`, uploaded to the program's
// panel (or to `endpoint`, for tests).
ApiResult<Clip> upload_report_clip(std::string_view access_token, const std::filesystem::path& clip_path,
                                   const ReportUploadTarget& target, const UploadProgress& progress);
ApiResult<Clip> upload_report_clip(const PanelEndpoint& endpoint, std::string_view access_token,
                                   const std::filesystem::path& clip_path, const ReportUploadTarget& target,
                                   const UploadProgress& progress);
// As above, for a file whose digest was recorded earlier: the SHA-256 the
// upload computes must be `expected_sha256` (lower-case hex), else nothing
// is sent and the error is `prepared_copy_changed_text`. The panel checks
// every chunk and the whole file against the same digests, so the bytes it
// keeps are the ones recorded.
ApiResult<Clip> upload_report_clip(const PanelEndpoint& endpoint, std::string_view access_token,
                                   const std::filesystem::path& clip_path, const ReportUploadTarget& target,
                                   const UploadProgress& progress, std::string_view expected_sha256);
inline constexpr std::string_view prepared_copy_changed_text =
    "The prepared recording changed. Its exact bytes are required to resume this report.";

// Deletes the batch's staged clips on the panel.
ApiResult<void> cancel_report_batch(std::string_view access_token, const core::Uuid& batch_id);
ApiResult<void> cancel_report_batch(const PanelEndpoint& endpoint, std::string_view access_token,
                                    const core::Uuid& batch_id);

// The steps, whose rules and texts are part of the protocol.

// "Ostrel" and the clip key as 32 lower-case hex digits.
std::string multipart_boundary(const ReportUploadTarget& target);
// The form fields and the file part's head of the multipart body, or the
// invalid-target error.
ApiResult<std::string> write_multipart_fields(const ReportUploadTarget& target, std::string_view boundary);
// CR LF, "--", the boundary, "--", CR LF.
std::string multipart_closing(std::string_view boundary);
// The single-request upload for panels without the chunked service.
ApiResult<Clip> upload_report_clip_multipart(const PanelEndpoint& endpoint, std::string_view access_token,
                                             const std::filesystem::path& clip_path, const ReportUploadTarget& target,
                                             const UploadProgress& progress);
ApiResult<ChunkStatus> parse_chunk_status(const PanelResponse& response,
                                          const PanelEndpoint& endpoint = PanelEndpoint::built_in());
// One flag per chunk: set when the panel already holds that chunk.
ApiResult<std::vector<bool>> check_chunk_receipt(const std::vector<std::string>& chunk_digests,
                                                 const std::vector<ChunkAck>& acks);
ApiResult<Clip> parse_upload_receipt(const PanelResponse& response, std::uint64_t expected_size,
                                     const PanelEndpoint& endpoint = PanelEndpoint::built_in());
ApiResult<Clip> check_staged_clip(const Clip& clip, std::uint64_t expected_size);
// "Could not read the local clip." (the system's own text is not added).
ApiError local_clip_read_error();

}  // namespace api
