#pragma once
// What a user does on the open review. The review screens' hit regions carry
// it, the shell's command vocabulary holds it as it is, and the review tools
// carry it out: one type from the painter to the workspace, so an added kind
// fails to build until every switch over it handles the kind. Standard
// library only, as the interaction layer includes it.

#include <array>
#include <cstdint>
#include <string>
#include <utility>

namespace review_tools {

enum class ReviewSection : std::uint8_t {
    Evidence = 0,
    Team = 1,
    Changes = 2,
    TraineeHistory = 3,
    EvidenceLog = 4,
};

// The sections in the order of their tabs.
inline constexpr std::array<ReviewSection, 5> review_section_order{
    ReviewSection::Evidence, ReviewSection::Team, ReviewSection::Changes, ReviewSection::TraineeHistory,
    ReviewSection::EvidenceLog};

// The wire values are the names of `review_change_type_name`.
enum class ReviewChangeType : std::uint8_t {
    Comment = 0,
    ResolveComment = 1,
    LinkCriterion = 2,
    AssignTask = 3,
    Handoff = 4,
    CompleteTask = 5,
    RequestAmendment = 6,
    RespondAmendment = 7,
};

// Resolving a comment, completing a task and answering an amendment act on
// one item; the other changes ignore the target id.
inline bool change_has_target(ReviewChangeType type) {
    return type == ReviewChangeType::ResolveComment || type == ReviewChangeType::CompleteTask ||
           type == ReviewChangeType::RespondAmendment;
}

enum class ReviewActionKind : std::uint8_t {
    Open,
    Close,
    Refresh,
    SelectSection,
    OpenClip,
    SeekMoment,
    Step,
    TogglePlayback,
    SelectCriterion,
    SelectTrainer,
    PrepareChange,
    EditDraftText,
    CancelChange,
    ConfirmChange,
    RetryPending,
    Scroll,
};

// Only the members of its kind are meaningful:
//   SelectSection: section          OpenClip: id (clip)
//   SeekMoment: id (clip), value (ms)   Step: delta (ms)
//   SelectCriterion: id             SelectTrainer: value (trainer id)
//   PrepareChange: change_type, value (target id)   Scroll: delta (pixels)
struct ReviewAction {
    // Implicit, so that an action without payload reads as its kind.
    ReviewAction(ReviewActionKind action_kind = ReviewActionKind::Refresh) : kind(action_kind) {}

    ReviewActionKind kind;
    ReviewSection section = ReviewSection::Evidence;
    std::string id;
    std::uint64_t value = 0;
    std::int64_t delta = 0;
    ReviewChangeType change_type = ReviewChangeType::Comment;

    static ReviewAction select_section(ReviewSection section) {
        ReviewAction action{ReviewActionKind::SelectSection};
        action.section = section;
        return action;
    }
    static ReviewAction open_clip(std::string clip_id) {
        ReviewAction action{ReviewActionKind::OpenClip};
        action.id = std::move(clip_id);
        return action;
    }
    static ReviewAction seek_moment(std::string clip_id, std::uint64_t at_ms) {
        ReviewAction action{ReviewActionKind::SeekMoment};
        action.id = std::move(clip_id);
        action.value = at_ms;
        return action;
    }
    static ReviewAction step(std::int64_t delta_ms) {
        ReviewAction action{ReviewActionKind::Step};
        action.delta = delta_ms;
        return action;
    }
    static ReviewAction select_criterion(std::string criterion_id) {
        ReviewAction action{ReviewActionKind::SelectCriterion};
        action.id = std::move(criterion_id);
        return action;
    }
    static ReviewAction select_trainer(std::uint64_t trainer_id) {
        ReviewAction action{ReviewActionKind::SelectTrainer};
        action.value = trainer_id;
        return action;
    }
    static ReviewAction prepare_change(ReviewChangeType type, std::uint64_t target_id) {
        ReviewAction action{ReviewActionKind::PrepareChange};
        action.change_type = type;
        action.value = target_id;
        return action;
    }
    static ReviewAction scroll(std::int32_t delta_pixels) {
        ReviewAction action{ReviewActionKind::Scroll};
        action.delta = delta_pixels;
        return action;
    }

    // Hit-region targets compare by this: the kind and only the payload
    // that kind carries (a change's target id only where it has one).
    friend bool operator==(const ReviewAction& a, const ReviewAction& b) {
        if (a.kind != b.kind) return false;
        switch (a.kind) {
            case ReviewActionKind::SelectSection:
                return a.section == b.section;
            case ReviewActionKind::OpenClip:
            case ReviewActionKind::SelectCriterion:
                return a.id == b.id;
            case ReviewActionKind::SeekMoment:
                return a.id == b.id && a.value == b.value;
            case ReviewActionKind::Step:
            case ReviewActionKind::Scroll:
                return a.delta == b.delta;
            case ReviewActionKind::SelectTrainer:
                return a.value == b.value;
            case ReviewActionKind::PrepareChange:
                return a.change_type == b.change_type && (!change_has_target(a.change_type) || a.value == b.value);
            case ReviewActionKind::Open:
            case ReviewActionKind::Close:
            case ReviewActionKind::Refresh:
            case ReviewActionKind::TogglePlayback:
            case ReviewActionKind::EditDraftText:
            case ReviewActionKind::CancelChange:
            case ReviewActionKind::ConfirmChange:
            case ReviewActionKind::RetryPending:
                return true;
        }
        return false;
    }
};

}  // namespace review_tools
