/*
 * Sends a clip for a training report to the panel, in resumable chunks or, when the panel lacks
 * that service, as one multipart request. upload_report_clip checks the target, hashes the file in
 * open_and_hash and posts a manifest of the digests. The answer names the chunks the panel already
 * holds; upload_missing_chunks sends the rest, and a last request completes the upload. The open
 * file and one block of chunk buffers serve first the hashing and then the sending, so these
 * passes must not overlap. cancel_report_batch stands apart and withdraws a batch.
 */
#include "api/report_upload.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "api/record_reader.h"
#include "api/status_message.h"
#include "core/json.h"
#include "core/sha256.h"
#include "platform/memory.h"
#include "platform/read_only_file.h"
#include "platform/thread.h"

namespace api {
namespace {

// send_multipart reads, hashes and sends through one buffer of this size, so its memory use does
// not grow with the clip.
constexpr std::size_t multipart_block = 65'536;

constexpr std::array<std::string_view, 3> upload_kinds{"CADET_TRAINING", "NCO_TRAINING", "CO_TRAINING"};
constexpr std::array<std::string_view, 5> upload_operations{"DRAFT", "SUBMIT", "UPDATE", "AUTHORIZE", "SEND_TRAINING"};

bool is_nil(const core::Uuid& id) {
    return std::all_of(id.bytes().begin(), id.bytes().end(), [](std::uint8_t b) { return b == 0; });
}

template <std::size_t N>
bool is_one_of(std::string_view value, const std::array<std::string_view, N>& names) {
    return std::find(names.begin(), names.end(), value) != names.end();
}

// Kind and operation have to match the lists exactly, case included. DRAFT and SUBMIT may come
// without a record ID, but one that is given must not be 0. write_multipart_fields relies on this
// check when it puts both texts into the body unescaped.
bool is_valid_target(const ReportUploadTarget& target) {
    if (!is_one_of(target.kind, upload_kinds) || !is_one_of(target.operation, upload_operations)) return false;
    if (target.record_id && *target.record_id == 0) return false;
    if (is_nil(target.batch_id) || is_nil(target.clip_key)) return false;
    const bool needs_record =
        target.operation == "UPDATE" || target.operation == "AUTHORIZE" || target.operation == "SEND_TRAINING";
    return !needs_record || target.record_id.has_value();
}

ApiError invalid_target_error() {
    return api_error_from_message("Select a valid training report and operation before sending a recording.");
}

// The ranges are spelled out so that the current locale has no say in what counts as a letter.
bool is_clip_id(std::string_view id) {
    return !id.empty() && id.size() <= 160 && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

// Takes {"index":0,"sha256":"..."} or [0,"..."]. The digest's form is not checked here; the
// callers compare it with the one computed locally.
std::optional<ChunkAck> read_chunk_ack(const core::Json& value) {
    const auto record = RecordReader::open(value, {"index", "sha256"});
    ChunkAck ack;
    if (!record || !record->count("index", ack.index) || !record->text("sha256", ack.sha256)) return std::nullopt;
    return ack;
}

// Requires a JSON body, then reads it with `read`.
template <class Read>
auto read_json_body(const PanelResponse& response, Read read)
    -> ApiResult<typename decltype(read(core::Json()))::value_type> {
    // `read` has to return a std::optional, whose value type becomes the type of the result.
    // Nothing from it means that the JSON parsed but had the wrong shape, which gives the same
    // error as JSON that does not parse.
    if (!response.is_json) return api_error_from_message("The panel returned a non-JSON response.");
    auto value = core::parse_json(response.body);
    if (!value) return unexpected_response();
    auto record = read(value.value());
    if (!record) return unexpected_response();
    return std::move(*record);
}

// A clip of two and a half chunks gives a full chunk for index 0 and 1 and half a chunk for index
// 2. The index must be below chunk_count(size); beyond it the unsigned subtraction would wrap and
// a full chunk would be reported.
std::uint64_t chunk_length(std::uint64_t index, std::uint64_t size) {
    return std::min(upload_chunk_size, size - index * upload_chunk_size);
}

// An empty callback is allowed. It runs on the uploading thread between the transfer's own steps,
// so a slow one holds up the upload.
void report(const UploadProgress& progress, std::uint64_t done, std::uint64_t total) {
    if (progress) progress(done, total);
}

// The file stays open in here, so that the sending pass reads through the same descriptor that was
// hashed, even if the path names another file by then.
struct HashedClip {
    platform::ReadOnlyFile file;
    std::vector<std::string> chunk_digests;
    std::string sha256;
};

// Rounds up: one chunk plus one byte makes 2, and exactly two chunks also make 2, with no empty
// chunk at the end.
std::uint64_t chunk_count(std::uint64_t size) { return (size + upload_chunk_size - 1) / upload_chunk_size; }

// The hashing pass: two threads read the chunks (alternately) and hash
// each one alone, while the calling thread feeds them in order to the
// whole-file digest, so the pass costs about one digest over the file.
constexpr std::size_t chunk_hashers = 2;
// Chunk buffers in turn; a multiple of `chunk_hashers`, so a hasher only
// ever reuses a buffer whose chunk it hashed itself.
constexpr std::size_t hash_ring_size = 4;
// With 4 buffers and 2 hashers, one hasher takes chunks 0, 2, 4 in buffers 0, 2, 0 and the other
// takes 1, 3, 5 in buffers 1, 3, 1. With 3 buffers, chunk 3 would go to the other hasher but into
// the buffer of chunk 0, which might still be being hashed.
static_assert(hash_ring_size % chunk_hashers == 0);

// The chunk buffers of one upload, made resident at once: the hashing pass
// fills them all in turn, the sending pass two of them. Fresh memory costs
// a fault per page, which on virtual machines adds up to milliseconds per
// megabyte; one block for both passes pays that once.
class ChunkBuffers {
  public:
    // The array is not initialized, so a buffer holds nothing meaningful until a chunk has been
    // read into it.
    ChunkBuffers() : m_bytes(new std::uint8_t[hash_ring_size * upload_chunk_size]) {
        platform::prefault({m_bytes.get(), hash_ring_size * upload_chunk_size});
    }
    // `i` is a buffer number from 0 to 3 and not a chunk index; the callers reduce it with %
    // first, as no bound is checked here.
    std::uint8_t* operator[](std::size_t i) { return m_bytes.get() + i * upload_chunk_size; }

  private:
    std::unique_ptr<std::uint8_t[]> m_bytes;
};

// Hashers read chunks into the ring and mark them in `read`; the calling thread digests them in
// file order and moves `whole_up_to` on, which frees their buffers for later chunks. `mutex`
// guards these two and both flags, while the chunk bytes themselves are read and hashed outside
// it.
ApiResult<HashedClip> open_and_hash(const std::filesystem::path& clip_path, ChunkBuffers& ring) {
    auto opened = platform::open_read_only(clip_path);
    if (!opened) return local_clip_read_error();
    HashedClip clip{std::move(opened.value()), {}, {}};
    // An empty file is refused here, so there is at least one chunk from this point on. The size
    // seen at opening sets the chunk count and the offsets of both passes.
    if (clip.file.kind != platform::FileKind::Regular || clip.file.size == 0 || clip.file.size > upload_size_limit) {
        return api_error_from_message("The selected recording exceeds the panel's file limits.");
    }
    const std::uint64_t count = chunk_count(clip.file.size);
    // Sized before the threads start: they store digests without the mutex, which works because
    // they write different elements and the vector does not grow meanwhile.
    clip.chunk_digests.resize(count);

    std::mutex mutex;
    std::condition_variable changed;
    // std::vector<bool> packs its elements into shared words, so even marks for different chunks
    // have to be made under the mutex.
    std::vector<bool> read(count, false);  // chunk i is in its buffer
    std::uint64_t whole_up_to = 0;         // chunks fed to the whole-file digest
    bool read_failed = false;
    bool stopping = false;

    const auto hash_chunks = [&](std::uint64_t first) {
        for (std::uint64_t i = first; i < count; i += chunk_hashers) {
            {
                // The buffer is free once the whole-file digest is past the
                // chunk that held it before.
                std::unique_lock lock(mutex);
                // Chunk 4 shares buffer 0 with chunk 0. While `whole_up_to` is 0, 4 < 0 + 4 fails
                // and the hasher waits; once chunk 0 is digested, 4 < 1 + 4 holds and the buffer
                // may be overwritten.
                changed.wait(lock, [&] { return stopping || i < whole_up_to + hash_ring_size; });
                if (stopping) return;
            }
            const auto length = static_cast<std::size_t>(chunk_length(i, clip.file.size));
            const std::span piece(ring[i % hash_ring_size], length);
            const bool ok = platform::read_exact_at(clip.file.file, i * upload_chunk_size, piece).ok();
            {
                std::lock_guard lock(mutex);
                // The chunk is announced before its own digest is made, so that the calling thread
                // can digest the same bytes at the same time. Both merely read the buffer from
                // here on.
                if (ok) {
                    read[i] = true;
                } else {
                    read_failed = true;
                }
                // The hashers and the calling thread wait on the same condition variable for
                // different things, so waking just one could wake the wrong one.
                changed.notify_all();
            }
            // The other hasher is not told here; it leaves after the calling thread has seen
            // `read_failed` and called `stop`.
            if (!ok) return;
            clip.chunk_digests[i] = core::sha256_hex(std::span<const std::uint8_t>(piece));
        }
    };
    const auto stop = [&] {
        std::lock_guard lock(mutex);
        stopping = true;
        changed.notify_all();
    };
    // Ended (and joined) before what its jobs look at goes. A hasher that
    // cannot be made leaves chunks nobody reads: those started are stopped
    // and joined, and the upload fails with the system's text.
    platform::Workers hashers("upload-hasher", chunk_hashers);
    // A clip of a single chunk starts one hasher. `k` is captured by value because the loop goes
    // on changing it.
    for (std::size_t k = 0; k < chunk_hashers && k < count; ++k) {
        if (auto started = hashers.start([&hash_chunks, k] { hash_chunks(k); }); !started) {
            // `stop` has to come before the join: with one hasher missing, the other can be
            // waiting for a buffer that the calling thread will not free.
            stop();
            hashers.end();
            return api_error_from_message(started.error().message);
        }
    }

    core::Sha256 whole;
    for (std::uint64_t i = 0; i < count; ++i) {
        {
            std::unique_lock lock(mutex);
            // A failed read also ends the wait, since the chunk waited for may be one that no
            // hasher will deliver any more.
            changed.wait(lock, [&] { return read_failed || read[i]; });
            if (read_failed) break;
        }
        const auto length = static_cast<std::size_t>(chunk_length(i, clip.file.size));
        // SHA-256 depends on the order of its input, hence the strict count from 0. The mutex is
        // not needed during the update, because the buffer is not reused until `whole_up_to` has
        // passed i.
        whole.update(std::span<const std::uint8_t>(ring[i % hash_ring_size], length));
        std::lock_guard lock(mutex);
        whole_up_to = i + 1;
        changed.notify_all();
    }
    // After a full pass this cuts nothing short: all chunks have been read by then, so no hasher
    // has a wait left, and a digest still being made is finished before the join. After a failed
    // read it releases a hasher that is still waiting.
    stop();
    hashers.end();
    // With the threads joined, the flag and the digests can be read without the mutex.
    if (read_failed) return local_clip_read_error();
    clip.sha256 = whole.finish_hex();
    return clip;
}

ApiResult<void> upload_missing_chunks(const HashedClip& clip, const std::vector<bool>& verified,
                                      const UploadProgress& progress, HttpSession& session,
                                      std::string_view access_token, const std::string& prefix,
                                      const PanelEndpoint& endpoint, ChunkBuffers& buffers) {
    const std::uint64_t size = clip.file.size;
    std::uint64_t done = 0;
    std::vector<std::uint64_t> missing;
    for (std::size_t i = 0; i < verified.size(); ++i) {
        if (verified[i]) {
            // Chunks the panel already holds count as done, so a resumed upload starts its
            // progress there. With chunk 0 of three equal chunks verified, the first report is one
            // third, and `missing` is {1, 2}.
            done += chunk_length(i, size);
        } else {
            missing.push_back(i);
        }
    }
    report(progress, done, size);

    // Two buffers: the next chunk is read while the panel checks the one
    // just sent, so the wait for its acknowledgement hides the read.
    const auto read_chunk = [&](std::size_t n) -> std::optional<std::span<const std::uint8_t>> {
        // `n` is a place in `missing`, not a chunk index. With `missing` {1, 4}, n = 1 reads chunk
        // 4 into buffer 1, while chunk 1 stays untouched in buffer 0.
        const std::uint64_t i = missing[n];
        const std::span piece(buffers[n % 2], static_cast<std::size_t>(chunk_length(i, size)));
        if (!platform::read_exact_at(clip.file.file, i * upload_chunk_size, piece)) return std::nullopt;
        return piece;
    };
    // The chunks are read again from the file; of the hashing pass only the
    // digests are kept.
    std::optional<std::span<const std::uint8_t>> chunk;
    if (!missing.empty()) chunk = read_chunk(0);
    for (std::size_t n = 0; n < missing.size(); ++n) {
        const std::uint64_t i = missing[n];
        // A failed read-ahead shows up here, one round later, after the acknowledgement of the
        // chunk before it has been checked.
        if (!chunk) return local_clip_read_error();
        const std::span<const std::uint8_t> body = *chunk;

        PanelResponse response;
        {
            auto request = TRY(open_request(session, "PUT", prefix + "/chunks/" + std::to_string(i)));
            TRY(send_request(request, access_token, "application/octet-stream", body.size()));
            TRY(write_request_body(request, body));
            // This comes after the body has been written and before the answer is awaited. `chunk`
            // now means the next chunk, while `body` still refers to the one just sent, whose size
            // is needed below.
            if (n + 1 < missing.size()) chunk = read_chunk(n + 1);
            response = TRY(receive_response(request, json_body_limit));
        }
        TRY(check_status(response, {200, 201}, endpoint));
        const auto ack = TRY(read_json_body(response, read_chunk_ack));
        // The panel must have received exactly what was hashed.
        if (ack.index != i || ack.sha256 != clip.chunk_digests[i]) {
            return api_error_from_message("The panel did not verify the uploaded chunk.");
        }
        done += body.size();
        report(progress, done, size);
    }
    return {};
}

// The single request of a panel without the chunked service, read from
// `file` and hashed as it goes. With `expected_sha256`, bytes that differ
// from it are never completed: the request is abandoned before its closing
// boundary, so the panel stores nothing.
ApiResult<Clip> send_multipart(const PanelEndpoint& endpoint, std::string_view access_token,
                               const platform::ReadOnlyFile& file, const ReportUploadTarget& target,
                               const UploadProgress& progress, std::string_view expected_sha256) {
    const std::string boundary = multipart_boundary(target);
    // Building the fields also validates the target, so a bad one fails before a connection is
    // made.
    const std::string preamble = TRY(write_multipart_fields(target, boundary));
    const std::string closing = multipart_closing(boundary);
    if (file.kind != platform::FileKind::Regular || file.size == 0 || file.size > upload_size_limit) {
        return api_error_from_message("Select a nonempty MP4 at or below 100 MiB.");
    }

    auto session = TRY(open_http_session(endpoint));
    PanelResponse response;
    {
        auto request = TRY(open_request(session, "POST", "/evidence/report-uploads"));
        // The announced length has to equal what is written below, byte for byte: the fields, the
        // file at the size seen when it was opened, and the closing boundary.
        TRY(send_request(request, access_token, "multipart/form-data; boundary=" + boundary,
                         preamble.size() + file.size + closing.size()));
        TRY(write_request_body(request, preamble));
        core::Sha256 sent;
        std::vector<std::uint8_t> buffer(multipart_block, 0);
        for (std::uint64_t offset = 0; offset < file.size;) {
            const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(multipart_block, file.size - offset));
            const std::span block(buffer.data(), length);
            if (!platform::read_exact_at(file.file, offset, block)) return local_clip_read_error();
            sent.update(std::span<const std::uint8_t>(block));
            TRY(write_request_body(request, std::span<const std::uint8_t>(block)));
            offset += length;
            report(progress, offset, file.size);
        }
        // With an empty `expected_sha256`, as upload_report_clip_multipart passes it, there is
        // nothing to compare and the digest is not used.
        if (!expected_sha256.empty() && sent.finish_hex() != expected_sha256) {
            return api_error_from_message(std::string(prepared_copy_changed_text));
        }
        TRY(write_request_body(request, closing));
        response = TRY(receive_response(request, json_body_limit));
    }
    return parse_upload_receipt(response, file.size, endpoint);
}

}  // namespace

ApiError local_clip_read_error() { return api_error_from_message("Could not read the local clip."); }

// Derived from the clip key, so the same target gives the same boundary again. The request header,
// the fields and the closing line have to agree on it.
std::string multipart_boundary(const ReportUploadTarget& target) { return "Ostrel" + target.clip_key.simple(); }

// The leading line break ends the file's bytes, and the two dashes after the boundary mark the end
// of the whole body. For the boundary B this is "--B--" on its own line.
std::string multipart_closing(std::string_view boundary) { return "\r\n--" + std::string(boundary) + "--\r\n"; }

// Returns all that precedes the file's bytes in the body. The upload functions also call it early
// and drop the text, just to have the target checked.
ApiResult<std::string> write_multipart_fields(const ReportUploadTarget& target, std::string_view boundary) {
    if (!is_valid_target(target)) return invalid_target_error();
    std::string text;
    // Nothing is escaped: the values passed below are texts from the fixed lists, a decimal number
    // and formatted UUIDs.
    const auto field = [&](std::string_view name, std::string_view value) {
        text += "--";
        text += boundary;
        text += "\r\nContent-Disposition: form-data; name=\"";
        text += name;
        text += "\"\r\n\r\n";
        text += value;
        text += "\r\n";
    };
    field("kind", target.kind);
    // A missing record ID leaves the whole part out, whereas the chunked manifest sends null for
    // it.
    if (target.record_id) field("recordId", std::to_string(*target.record_id));
    field("operation", target.operation);
    field("batchId", target.batch_id.hyphenated());
    field("clipKey", target.clip_key.hyphenated());
    // This part is left open after its blank line: the file's bytes follow directly, and
    // multipart_closing adds the line break that ends them.
    text += "--";
    text += boundary;
    text +=
        "\r\nContent-Disposition: form-data; name=\"clip\"; filename=\"gmod-recording.mp4\"\r\n"
        "Content-Type: video/mp4\r\n\r\n";
    return text;
}

ApiResult<ChunkStatus> parse_chunk_status(const PanelResponse& response, const PanelEndpoint& endpoint) {
    TRY(check_status(response, {200, 201}, endpoint));
    return read_json_body(response, [](const core::Json& value) -> std::optional<ChunkStatus> {
        const auto record = RecordReader::open(value, {"clip", "verifiedChunks"});
        if (!record) return std::nullopt;
        ChunkStatus status;
        // Two levels of "nothing" meet here: an empty result means a malformed clip and fails the
        // read, while a result that holds no clip means the panel has none yet.
        auto clip = deserialize_optional_clip(record->find("clip"));
        if (!clip) return std::nullopt;
        status.clip = std::move(*clip);
        const core::Json* chunks = record->find("verifiedChunks");
        // The list has to be there even when no chunk is verified; an empty array is fine.
        if (chunks == nullptr || !chunks->is_array()) return std::nullopt;
        for (const auto& item : *chunks) {
            auto ack = read_chunk_ack(item);
            if (!ack) return std::nullopt;
            status.verified_chunks.push_back(std::move(*ack));
        }
        return status;
    });
}

ApiResult<std::vector<bool>> check_chunk_receipt(const std::vector<std::string>& chunk_digests,
                                                 const std::vector<ChunkAck>& acks) {
    std::vector<bool> verified(chunk_digests.size(), false);
    for (const auto& ack : acks) {
        // The bound is tested first, as the other two tests index with it. For three digests,
        // acknowledgements for 2 and 0 in this order give {true, false, true}; index 3, a foreign
        // digest or a second 0 rejects the whole receipt, so no chunk is skipped on a doubtful
        // answer.
        if (ack.index >= chunk_digests.size() || ack.sha256 != chunk_digests[ack.index] || verified[ack.index]) {
            return api_error_from_message("The panel returned an inconsistent chunk receipt.");
        }
        verified[ack.index] = true;
    }
    return verified;
}

ApiResult<Clip> check_staged_clip(const Clip& clip, std::uint64_t expected_size) {
    // A clip that is already attached is refused too, since this step expects one that is merely
    // staged.
    if (!is_clip_id(clip.id) || clip.size != expected_size || clip.attached) {
        return api_error_from_message(
            "The panel returned an invalid staged recording. Retry the same selection before sending the report.");
    }
    return clip;
}

ApiResult<Clip> parse_upload_receipt(const PanelResponse& response, std::uint64_t expected_size,
                                     const PanelEndpoint& endpoint) {
    auto checked = check_status(response, {200, 201}, endpoint);
    if (!checked) {
        ApiError error = checked.take_error();
        // Only the text is replaced; the error keeps its status for callers that look at it.
        if (error.status == 404) {
            error.message = "The panel could not find the training record or its report-upload service.";
        } else if (error.status == 405 || error.status == 501) {
            error.message =
                "Report uploads are unavailable on this panel. The report and its local selections can be retried "
                "after the panel is updated.";
        }
        return error;
    }
    const auto clip = TRY(read_json_body(response, [](const core::Json& value) -> std::optional<Clip> {
        const auto record = RecordReader::open(value, {"clip"});
        // Unlike in the resume answer, the clip is required here, because this answer ends the
        // upload.
        if (!record || record->find("clip") == nullptr) return std::nullopt;
        return read_clip(*record->find("clip"));
    }));
    return check_staged_clip(clip, expected_size);
}

ApiResult<Clip> upload_report_clip(std::string_view access_token, const std::filesystem::path& clip_path,
                                   const ReportUploadTarget& target, const UploadProgress& progress) {
    return upload_report_clip(PanelEndpoint::built_in(), access_token, clip_path, target, progress);
}

ApiResult<Clip> upload_report_clip(const PanelEndpoint& endpoint, std::string_view access_token,
                                   const std::filesystem::path& clip_path, const ReportUploadTarget& target,
                                   const UploadProgress& progress) {
    return upload_report_clip(endpoint, access_token, clip_path, target, progress, {});
}

ApiResult<Clip> upload_report_clip(const PanelEndpoint& endpoint, std::string_view access_token,
                                   const std::filesystem::path& clip_path, const ReportUploadTarget& target,
                                   const UploadProgress& progress, std::string_view expected_sha256) {
    // Run for its check alone, so that a bad target fails before the clip is hashed.
    TRY(write_multipart_fields(target, multipart_boundary(target)));
    // The clip is never held whole: a few chunk buffers serve hashing and
    // sending.
    ChunkBuffers buffers;
    const HashedClip clip = TRY(open_and_hash(clip_path, buffers));
    // Compared before the panel is contacted, so a changed file sends nothing at all.
    if (!expected_sha256.empty() && clip.sha256 != expected_sha256) {
        return api_error_from_message(std::string(prepared_copy_changed_text));
    }

    core::Json chunks = core::Json::array();
    // The place in this array is the chunk's index, the same number that the chunk path and the
    // acknowledgements use.
    for (const auto& digest : clip.chunk_digests) chunks.push_back(digest);
    core::Json manifest = {
        {"batchId", target.batch_id.hyphenated()},
        {"chunkSize", upload_chunk_size},
        {"chunks", std::move(chunks)},
        {"clipKey", target.clip_key.hyphenated()},
        {"kind", target.kind},
        {"operation", target.operation},
        {"recordId", target.record_id ? core::Json(*target.record_id) : core::Json(nullptr)},
        {"sha256", clip.sha256},
        {"size", clip.file.size},
    };

    auto session = TRY(open_http_session(endpoint));
    const auto resumed = TRY(post_json(session, "/evidence/report-uploads/resume", access_token, manifest));
    // These statuses are taken to mean that the chunked service is missing. send_multipart opens a
    // session of its own and checks the receipt itself, so its result is final.
    if (resumed.status == 404 || resumed.status == 405 || resumed.status == 501) {
        // The very descriptor that was hashed, checked again as it is sent:
        // the panel keeps no other bytes than the ones recorded.
        return send_multipart(endpoint, access_token, clip.file, target, progress, clip.sha256);
    }
    const auto status = TRY(parse_chunk_status(resumed, endpoint));
    const auto verified = TRY(check_chunk_receipt(clip.chunk_digests, status.verified_chunks));
    // The panel already has the whole clip, for example after an earlier try whose answer was
    // lost. Nothing is sent and `progress` is not called.
    if (status.clip) return check_staged_clip(*status.clip, clip.file.size);

    const std::string prefix =
        "/evidence/report-uploads/" + target.batch_id.hyphenated() + "/" + target.clip_key.hyphenated();
    // Returns without error only once all missing chunks are acknowledged, which is why the
    // completing request may follow directly.
    TRY(upload_missing_chunks(clip, verified, progress, session, access_token, prefix, endpoint, buffers));

    const core::Json complete = {{"sha256", clip.sha256}, {"size", clip.file.size}};
    const auto answer = TRY(post_json(session, prefix + "/complete", access_token, complete));
    return parse_upload_receipt(answer, clip.file.size, endpoint);
}

ApiResult<Clip> upload_report_clip_multipart(const PanelEndpoint& endpoint, std::string_view access_token,
                                             const std::filesystem::path& clip_path, const ReportUploadTarget& target,
                                             const UploadProgress& progress) {
    // Skips the hashing pass and the resume request. The target is checked before the file is
    // opened, so its error comes first.
    TRY(write_multipart_fields(target, multipart_boundary(target)));
    auto opened = platform::open_read_only(clip_path);
    if (!opened) return local_clip_read_error();
    return send_multipart(endpoint, access_token, opened.value(), target, progress, {});
}

ApiResult<void> cancel_report_batch(std::string_view access_token, const core::Uuid& batch_id) {
    return cancel_report_batch(PanelEndpoint::built_in(), access_token, batch_id);
}

ApiResult<void> cancel_report_batch(const PanelEndpoint& endpoint, std::string_view access_token,
                                    const core::Uuid& batch_id) {
    if (is_nil(batch_id)) return api_error_from_message("The staged report batch is invalid.");
    auto session = TRY(open_http_session(endpoint));
    const auto response = TRY(request_json(session, "DELETE", "/evidence/report-uploads/" + batch_id.hyphenated(),
                                           access_token, std::nullopt));
    // check_status accepts just 204 here, so it yields an error for these statuses; that error is
    // kept for its status and gets a text that fits a cancellation.
    if (response.status == 404 || response.status == 405 || response.status == 501) {
        ApiError error = check_status(response, {204}, endpoint).take_error();
        error.message =
            "The panel did not confirm cancellation. Local recovery was kept. The panel controls when its unused "
            "staged clips expire.";
        return error;
    }
    // 204 counts as confirmation by itself. Any other accepted answer has to be a 200 whose JSON
    // says so.
    if (response.status == 204) return {};
    const auto value = TRY(parse_json_response(response, {200}, endpoint));
    const auto not_confirmed = [] {
        return api_error_from_message("The panel did not confirm cancellation. Local recovery was kept.");
    };
    if (!value.is_object()) return not_confirmed();
    const auto cancelled = value.find("cancelled");
    // A missing field, a value such as 1 or "true", and false are all treated as not confirmed, so
    // the caller does not take the batch for gone.
    if (cancelled == value.end() || !cancelled->is_boolean() || !cancelled->get<bool>()) return not_confirmed();
    const auto echoed = value.find("batchId");
    // The echoed ID may be left out, but one that is present has to be this batch. It is compared
    // as a parsed UUID and not as text; null fails as it is not a string.
    if (echoed != value.end()) {
        if (!echoed->is_string()) return not_confirmed();
        const auto parsed = core::Uuid::parse(echoed->get<std::string>());
        if (!parsed || *parsed != batch_id) return not_confirmed();
    }
    return {};
}

}  // namespace api
