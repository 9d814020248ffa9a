#pragma once
// The fonts made ready on a thread of their own while the program starts
// (`start_loading_fonts`). Internal to the painter.

namespace paint::detail {

// On the thread that started the warm-up: waits for it to end and makes its
// font map this thread's default, so that the first text drawn finds the
// faces loaded. Does nothing on any other thread, or once done. Called
// before the thread's first use of pango.
void adopt_warmed_fonts();

}  // namespace paint::detail
