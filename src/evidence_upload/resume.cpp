/*
 * Turns a stored snapshot back into a report that a run can continue with. The snapshot is loaded
 * and its state decides whether there is anything to resume; its confirmed and final writes then
 * both pass through `parse_saved_request` before the report is built. `job_from_restored_report`
 * makes the run's job from that report. A failing step ends the restore with its error, so no
 * partly filled report comes back.
 */
#include "evidence_upload/resume.h"

#include <algorithm>
#include <system_error>

#include "evidence_upload/recovery_file.h"
#include "evidence_upload/saved_request.h"
#include "workflow/drafts.h"

namespace evidence_upload {

core::Json report_copy(const Snapshot& snapshot) {
    core::Json copy = snapshot.editor;
    std::optional<workflow::ReportOperation> operation;
    // A write that does not parse leaves `operation` empty and its error is dropped, so a caller
    // that has not checked the snapshot still gets a copy.
    if (const auto read = parse_saved_request(snapshot.write, snapshot.record); read.ok())
        operation = read->request.operation;
    workflow::name_record_in_copy(copy, snapshot.record, operation);
    return copy;
}

core::Result<std::optional<RestoredReport>> restore_report_recovery(const RecoveryLocation& location,
                                                                    const std::filesystem::path& clips_folder) {
    const auto loaded = TRY(load_recovery_envelope(location));
    // A discarded upload is on its way back to the editor: nothing to resume.
    if (!loaded || loaded->given_back) return std::optional<RestoredReport>();
    const Snapshot& snapshot = *loaded;
    // Once the final request is stored the receipts no longer matter: the
    // request is sent as it was stored.
    if (!snapshot.final_write && std::any_of(snapshot.clips.begin(), snapshot.clips.end(), [](const SavedClip& slot) {
            return slot.accepted && slot.accepted->attached;
        })) {
        return core::Error{std::string(saved_clip_attached_text)};
    }
    ConfirmedRequest confirmed = TRY(parse_saved_request(snapshot.write, snapshot.record));
    std::optional<workflow::WorkflowRequest> final_request;
    if (snapshot.final_write) {
        ConfirmedRequest final_confirmed = TRY(parse_saved_request(*snapshot.final_write, snapshot.record));
        final_request = workflow::WorkflowRequest(std::move(final_confirmed.request));
    }
    RestoredReport report{snapshot.record,          workflow::WorkflowRequest(std::move(confirmed.request)),
                          std::move(final_request), {},
                          snapshot.final_refused,   report_copy(snapshot)};
    for (const SavedClip& slot : snapshot.clips) {
        // The source is named by the selection id, not by the slot key: two slots with one
        // selection id and different clip keys share a source file and are told apart by the last
        // member.
        report.clips.push_back(StagedClip{slot.selection.trim, slot.selection.id,
                                          clips_folder / (slot.selection.id.hyphenated() + ".mp4"), slot.title,
                                          slot.accepted, slot_key(slot)});
    }
    return std::optional<RestoredReport>(std::move(report));
}

EvidenceUploadJob job_from_restored_report(const RestoredReport& report, const RecoveryLocation& location) {
    // `report.request` is the confirmed request even when a final one is stored. The final request
    // and `final_refused` do not travel in the job and must be read from the report.
    return EvidenceUploadJob{report.record_number, report.clips, report.request, location, true, report.editor};
}

bool recovery_file_present(const RecoveryLocation& location) {
    std::error_code error;
    return std::filesystem::status(location.path, error).type() == std::filesystem::file_type::regular && !error;
}

}  // namespace evidence_upload
