// The main of every Windows test program, in place of GoogleTest's: it runs
// the tests, then the C runtime's end as exit() runs it (atexit handlers,
// static destructors, the streams flushed), and ends the process with
// TerminateProcess rather than ExitProcess.
//
// Under Wine, ExitProcess tells the wineserver that the process has ended
// and only then runs the Unix exit(): the C library's exit handlers and the
// destructors of every library Wine loaded. The wineserver sends SIGKILL to
// a process still there half a second after its end (it looks after 1/64 s,
// then after twice as long each time, and kills at 1/2 s). On a heavily
// loaded machine exit() can take that long, and a test program whose tests
// all passed, its exit code already recorded, is reported by the shell that
// started it as "Killed". A process that terminates itself leaves Wine's
// Unix side at once (_exit), before the wineserver learns of its end, and
// its status is its exit code. A process killed from outside still shows as
// killed. On Windows the two ends differ only in the DLLs' detach
// notifications, which a test program has no use for.

#include <gtest/gtest.h>
#include <process.h>
#include <windows.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    _cexit();
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    return status;
}
