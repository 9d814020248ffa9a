#pragma once
// What a hit region activates. Painters record a target with each region;
// the shell performs the targets that belong to it and hands the rest to
// apply_ui_action. A row's target names its clip id or record number, never
// its list index, so a refresh cannot move a press onto another row.

#include <cstdint>
#include <string>
#include <variant>

#include "core/uuid.h"
#include "ui/app_action.h"
#include "ui/palette_command.h"

namespace ui {

// What the Overlay layout page's game preview shows.
enum class LayoutPreview : std::uint8_t { Recording, Idle };

namespace target {
struct None {
    bool operator==(const None&) const = default;
};
struct Palette {
    PaletteCommand command;
    bool operator==(const Palette&) const = default;
};
struct RecordingTool {
    recording_tools::StudioCommand command;
    bool operator==(const RecordingTool&) const = default;
};
struct LayoutWidget {
    std::uint8_t widget = 0;
    bool operator==(const LayoutWidget&) const = default;
};
// The game preview of the Overlay layout page's "Idle" and "Recording"
// switch: the button of the other one shows it.
struct PreviewState {
    LayoutPreview state = LayoutPreview::Idle;
    bool operator==(const PreviewState&) const = default;
};
struct SliderValue {
    std::uint64_t discriminator = 0;
    std::uint64_t value = 0;
    bool operator==(const SliderValue&) const = default;
};
struct Action {
    AppAction action;
    bool operator==(const Action&) const = default;
};
struct GoToPage {
    Page page = Page::Recorder;
    bool operator==(const GoToPage&) const = default;
};
struct SelectTab {
    std::uint8_t tab = 0;
    bool operator==(const SelectTab&) const = default;
};
struct PreviousListPage {
    bool operator==(const PreviousListPage&) const = default;
};
struct NextListPage {
    bool operator==(const NextListPage&) const = default;
};
struct AskConfirmation {
    AppAction action;
    bool operator==(const AskConfirmation&) const = default;
};
struct CancelConfirmation {
    bool operator==(const CancelConfirmation&) const = default;
};
struct ConfirmPending {
    bool operator==(const ConfirmPending&) const = default;
};
// A confirmation's other answer: closes it and performs `action` instead of
// the pending one.
struct AnswerPending {
    AppAction action;
    bool operator==(const AnswerPending&) const = default;
};
// Shows the whole of a status text the banner cuts (`text`: its key, see
// `notice_text_key`), or puts it away (0).
struct NoticeDetail {
    std::uint64_t text = 0;
    bool operator==(const NoticeDetail&) const = default;
};
}  // namespace target

// The variant's index minus one is the target's tag; None (index 0) is the
// empty slot.
class UiTarget {
  public:
    using Value =
        std::variant<target::None, target::Palette, target::RecordingTool, target::LayoutWidget, target::PreviewState,
                     target::SliderValue, target::Action, target::GoToPage, target::SelectTab, target::PreviousListPage,
                     target::NextListPage, target::AskConfirmation, target::CancelConfirmation, target::ConfirmPending,
                     target::AnswerPending, target::NoticeDetail>;

    UiTarget();
    UiTarget(const UiTarget& other);
    UiTarget(UiTarget&& other) noexcept;
    UiTarget& operator=(const UiTarget& other);
    UiTarget& operator=(UiTarget&& other) noexcept;
    ~UiTarget();
    template <class T>
    requires(!std::is_same_v<std::decay_t<T>, UiTarget> && std::is_constructible_v<Value, T>) UiTarget(T value)
        : m_value(std::move(value)) {}

    static constexpr std::uint8_t kNoneTag = 255;
    std::uint8_t tag() const {
        return m_value.index() == 0 ? kNoneTag : static_cast<std::uint8_t>(m_value.index() - 1);
    }
    bool is_none() const { return m_value.index() == 0; }
    explicit operator bool() const { return !is_none(); }
    template <class T>
    bool is() const {
        return std::holds_alternative<T>(m_value);
    }
    template <class T>
    const T* get() const {
        return std::get_if<T>(&m_value);
    }
    const Value& value() const { return m_value; }

    // Like the action's, compiled once in ui_target.cpp.
    bool operator==(const UiTarget& other) const;

  private:
    Value m_value;
};

// Shorthands for painters.
inline UiTarget action_target(AppAction action) { return target::Action{std::move(action)}; }
inline UiTarget page_target(Page page) { return target::GoToPage{page}; }
inline UiTarget palette_target(PaletteCommand command) { return target::Palette{command}; }

}  // namespace ui
