#pragma once
// The shell's home of the evidence upload: the job waiting for (another)
// upload run and the evidence save panel's rows and message. The job, its
// rows and its outcome are the upload run's own values.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/cooldown.h"
#include "core/uuid.h"
#include "evidence/evidence_picker.h"
#include "evidence_upload/upload_run.h"
#include "ui/app_action.h"
#include "workflow/drafts.h"

namespace app {

using evidence_upload::ClipStatusRow;
using evidence_upload::EvidenceUploadJob;
using evidence_upload::UploadOutcome;
using ui::EvidenceAction;

// Starts the probe of one request of the picker. Start-up leaves it empty,
// which runs the probe on a worker; tests put their own here.
using ClipProbeStarter = std::function<void(std::filesystem::path clip, evidence::ProbeRequest request)>;

// A report whose own file (given back, or its upload's) could not take its
// newest copy: written again every second from what the editor holds; a
// close or a sign-out waits for it.
struct UnsavedReport {
    core::Uuid key;
    workflow::ActionType kind = workflow::ActionType::CadetTraining;
    std::optional<std::uint64_t> record;
    // Its upload's file, whose locks our own upload or cancel holds for its
    // run: written once that ends, and not said meanwhile.
    bool behind_our_job = false;
    bool operator==(const UnsavedReport&) const = default;
};

inline constexpr std::string_view kReportNotSavedText =
    "The companion couldn't save your report. Your changes are still available here.";

// The evidence of a report: the picker while it is open, and on the way to
// the panel the job waiting for (another) upload run and the evidence save
// panel's rows and message.
struct EvidenceUpload {
    // None while the picker is closed.
    std::optional<evidence::EvidencePicker> picker;
    // The picker asked for and waiting for the library list of this scan (or
    // a newer one): it drops chosen clips that are not listed, so it must not
    // open over a list read before it was asked for.
    std::optional<std::uint64_t> picker_waits_for_scan;
    std::optional<EvidenceUploadJob> pending_upload;
    std::vector<ClipStatusRow> upload_rows;
    std::string upload_message;
    // The account's reports given back by a cancelled upload that wait, each
    // in its own file, for their kind's draft place: read from those files
    // when they change, for the cards and the palette.
    std::vector<workflow::GivenBackEntry> given_back;
    // A report went to its own file since `given_back` was read.
    bool given_back_stale = false;
    // Files set aside for given-back reports that do not load: offered only
    // to be discarded, by their keys.
    std::vector<core::Uuid> unreadable_given_back;
    // The look for given-back reports met a lock held elsewhere (the hourly
    // sweep visiting the account's file): it is tried again each second
    // until this instant.
    std::optional<Instant> given_back_look_until;
    // The status line's sentence that said so (status_line.h), put away once
    // the look succeeds.
    std::optional<std::uint64_t> given_back_look_said;
    // Reports whose copy the last write could not take, and the status
    // line's sentence that said so (put away once they are written).
    std::vector<UnsavedReport> unsaved_reports;
    std::optional<std::uint64_t> unsaved_reports_said;
    // A clip probe worker runs.
    bool probe_running = false;
    ClipProbeStarter probe_starter;

    // The evidence save panel covers the page.
    bool panel_shown() const { return !upload_rows.empty() || !upload_message.empty(); }
    void clear_panel() {
        upload_rows.clear();
        upload_message.clear();
    }
};

}  // namespace app
