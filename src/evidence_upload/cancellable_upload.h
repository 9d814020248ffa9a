#pragma once
// What a cancel of the account's recovery file is about: the shell's
// confirmation names it, and the cancel acts only while the file still is
// what it names.

#include "core/uuid.h"

namespace evidence_upload {

// What a cancel is about to do with the account's recovery file.
enum class CancelKind {
    Batch,          // staged, no final request: the panel drops the batch, then the files go
    RefusedReport,  // the panel refused the stored final request for good: the files go
    // The file does not load (damaged, sealed under a lost or replaced key),
    // or a receipt in it is marked attached: it can never be resumed, and
    // its files go without the panel, whose unused staged clips expire on
    // their own.
    Unusable,
};

struct CancellableUpload {
    core::Uuid batch;  // the stored request's key; nil for a file that does not load
    CancelKind kind = CancelKind::Batch;
    // The file keeps a copy of its report that the editor can read, so the
    // report comes back to be confirmed again; never for `Unusable`.
    bool comes_back = false;
    bool operator==(const CancellableUpload&) const = default;
};

}  // namespace evidence_upload
