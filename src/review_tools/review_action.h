#pragma once
// What a user does on the open review. The review screens' hit regions carry
// it, the shell's command vocabulary holds it as it is, and the review tools
// carry it out: one type from the painter to the workspace, each action a
// struct of its own payload, so an added action does not build until every
// visit over it handles it. Standard library only, as the interaction layer
// includes it.

#include <array>
#include <cstdint>
#include <string>
#include <variant>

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

namespace review_action {
struct Open {
    bool operator==(const Open&) const = default;
};
struct Close {
    bool operator==(const Close&) const = default;
};
struct Refresh {
    bool operator==(const Refresh&) const = default;
};
struct SelectSection {
    ReviewSection section = ReviewSection::Evidence;
    bool operator==(const SelectSection&) const = default;
};
struct OpenClip {
    std::string clip_id;
    bool operator==(const OpenClip&) const = default;
};
struct SeekMoment {
    std::string clip_id;
    std::uint64_t at_ms = 0;
    bool operator==(const SeekMoment&) const = default;
};
struct Step {
    std::int64_t delta_ms = 0;
    bool operator==(const Step&) const = default;
};
struct TogglePlayback {
    bool operator==(const TogglePlayback&) const = default;
};
struct SelectCriterion {
    std::string id;
    bool operator==(const SelectCriterion&) const = default;
};
struct SelectTrainer {
    std::uint64_t trainer_id = 0;
    bool operator==(const SelectTrainer&) const = default;
};
// A change of a type without a target keeps target id 0 whatever it was
// made with, so one button's hover and press never split between two
// targets that differ only in an id the change ignores.
class PrepareChange {
  public:
    PrepareChange() = default;
    PrepareChange(ReviewChangeType type, std::uint64_t target_id)
        : m_type(type), m_target_id(change_has_target(type) ? target_id : 0) {}

    ReviewChangeType type() const { return m_type; }
    std::uint64_t target_id() const { return m_target_id; }

    bool operator==(const PrepareChange&) const = default;

  private:
    ReviewChangeType m_type = ReviewChangeType::Comment;
    std::uint64_t m_target_id = 0;
};
struct EditDraftText {
    bool operator==(const EditDraftText&) const = default;
};
struct CancelChange {
    bool operator==(const CancelChange&) const = default;
};
struct ConfirmChange {
    bool operator==(const ConfirmChange&) const = default;
};
struct RetryPending {
    bool operator==(const RetryPending&) const = default;
};
struct Scroll {
    std::int32_t delta_pixels = 0;
    bool operator==(const Scroll&) const = default;
};
}  // namespace review_action

using ReviewAction =
    std::variant<review_action::Open, review_action::Close, review_action::Refresh, review_action::SelectSection,
                 review_action::OpenClip, review_action::SeekMoment, review_action::Step, review_action::TogglePlayback,
                 review_action::SelectCriterion, review_action::SelectTrainer, review_action::PrepareChange,
                 review_action::EditDraftText, review_action::CancelChange, review_action::ConfirmChange,
                 review_action::RetryPending, review_action::Scroll>;

}  // namespace review_tools
