#include "platform/message_box.h"

#include <cstdio>
#include <iostream>
#include <string>

#include "platform/windows_text.h"

namespace platform {

namespace {

constexpr wchar_t kCaption[] = L"Ostrel Companion";

void write_line(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

std::string lower_ascii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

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
    write_line(stderr, text);
    (void)show_box(kCaption, text, MB_OK | MB_ICONERROR);
}

void show_info_box(std::string_view caption, std::string_view text) {
    if (show_box(wide_from_utf8(caption), text, MB_OK | MB_ICONINFORMATION) == 0) write_line(stdout, text);
}

BoxAnswer ask_yes_no_box(std::string_view caption, std::string_view text) {
    const int answer = show_box(wide_from_utf8(caption), text, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    if (answer == IDYES) return BoxAnswer::Yes;
    if (answer != 0) return BoxAnswer::No;
    const DWORD error = GetLastError();
    write_line(stderr, "The question box could not be shown: " + win32_error("MessageBoxW failed", error).message);
    // Nobody to ask: the caller must not take that for an answer.
    DWORD mode = 0;
    if (GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) == 0) return BoxAnswer::Unasked;
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputs("\n[y/N] ", stderr);
    std::fflush(stderr);
    std::string line;
    if (!std::getline(std::cin, line)) return BoxAnswer::No;
    while (!line.empty() && line.back() == '\r') line.pop_back();
    line = lower_ascii(line);
    return line == "y" || line == "yes" ? BoxAnswer::Yes : BoxAnswer::No;
}

}  // namespace platform
