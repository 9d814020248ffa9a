#include "platform/console_question.h"
#include "platform/message_box.h"

#include <cstdio>
#include <string>

#include "platform/windows_text.h"

namespace platform {

namespace {

constexpr wchar_t kCaption[] = L"Ostrel Companion";

// No owner window: the box works before the first window and after the
// last. Task-modal and in front, since nothing of ours may be active.
int show_box(std::wstring_view caption, std::string_view text, UINT type) {
    const std::wstring owned_caption(caption);
    const std::wstring owned = wide_from_utf8(text);
    return MessageBoxW(nullptr, owned.c_str(), owned_caption.c_str(), type | MB_TASKMODAL | MB_SETFOREGROUND);
}

}  // namespace

void show_error_box(std::string_view text) {
    // Also on the error stream: a run started from a console or a script
    // keeps the reason after the box is gone.
    detail::write_console_line(stderr, text);
    (void)show_box(kCaption, text, MB_OK | MB_ICONERROR);
}

void show_info_box(std::string_view caption, std::string_view text) {
    if (show_box(wide_from_utf8(caption), text, MB_OK | MB_ICONINFORMATION) == 0)
        detail::write_console_line(stdout, text);
}

BoxAnswer ask_yes_no_box(std::string_view caption, std::string_view text) {
    const int answer = show_box(wide_from_utf8(caption), text, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    if (answer == IDYES) return BoxAnswer::Yes;
    if (answer != 0) return BoxAnswer::No;
    const DWORD error = GetLastError();
    detail::write_console_line(
        stderr, "The question box could not be shown: " + win32_error("MessageBoxW failed", error).message);
    // Nobody to ask: the caller must not take that for an answer.
    DWORD mode = 0;
    if (GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) == 0) return BoxAnswer::Unasked;
    return detail::ask_on_console(text);
}

}  // namespace platform
