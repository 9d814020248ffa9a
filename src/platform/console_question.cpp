/*
 * Writes a message, or a yes/no question whose reply it waits for, and flushes the output before
 * going on.
 */
#include "platform/console_question.h"

#include <iostream>
#include <string>

namespace platform::detail {

void write_console_line(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

BoxAnswer ask_on_console(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputs("\n[y/N] ", stderr);
    std::fflush(stderr);
    std::string line;
    if (!std::getline(std::cin, line)) return BoxAnswer::No;
    // Folds ASCII capitals and trims nothing: "YES" counts as yes, while "y " with a trailing
    // space is No.
    for (char& c : line)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return line == "y" || line == "yes" ? BoxAnswer::Yes : BoxAnswer::No;
}

}  // namespace platform::detail
