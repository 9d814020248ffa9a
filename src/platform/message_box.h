#pragma once
// Modal message boxes with no owner window. They work before any window
// exists and after the event loop has ended. Where no box can be shown (no
// display), the message goes to the terminal instead, so that a command run
// from a console never fails or decides in silence.

#include <string_view>

namespace platform {

// Shows `text` (UTF-8) with the error icon and the caption
// "Ostrel Companion"; returns when the user dismisses it. The text is also
// written to standard error, so that the reason outlives the box.
void show_error_box(std::string_view text);

// An information box with an OK button and the given caption. Without a
// display the text is written to standard output.
void show_info_box(std::string_view caption, std::string_view text);

enum class BoxAnswer {
    Yes,
    No,
    Unasked,  // no display, and standard input is not a terminal to ask on
};

// A question with the buttons Yes and No; No is the default (Return) and
// the answer of Escape or closing the box. Without a display it is asked on
// the terminal (standard error, answered on standard input: "y" or "yes"
// is Yes, anything else No).
BoxAnswer ask_yes_no_box(std::string_view caption, std::string_view text);

}  // namespace platform
