// A stand-in for the game on Windows: one titled top-level window with a
// client area of a given size, which writes what reaches it (clicks, keys)
// to a log file, one line each, so a test can tell what the game received.
//
//   stand_in_game --title TEXT [--at X,Y] [--size W,H] [--log FILE]
//
// The test copies it under the game's image name (hl2.exe) to be found.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

FILE* g_log = nullptr;

void log_line(const char* format, long a, long b) {
    if (g_log == nullptr) return;
    std::fprintf(g_log, format, a, b);
    std::fflush(g_log);
}

LRESULT CALLBACK game_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_LBUTTONDOWN:
            log_line("click %ld %ld\n", static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam)));
            return 0;
        case WM_KEYDOWN:
            log_line("key %ld %ld\n", static_cast<long>(wparam), 0);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            HBRUSH brush = CreateSolidBrush(RGB(30, 90, 60));
            FillRect(dc, &paint.rcPaint, brush);
            DeleteObject(brush);
            EndPaint(window, &paint);
            return 0;
        }
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wparam, lparam);
    }
}

bool read_pair(const wchar_t* text, int& a, int& b) { return std::swscanf(text, L"%d,%d", &a, &b) == 2; }

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::wstring title = L"Garry's Mod";
    int x = 100, y = 100, width = 640, height = 480;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::wstring option = argv[i];
        if (option == L"--title") {
            title = argv[i + 1];
        } else if (option == L"--at") {
            if (!read_pair(argv[i + 1], x, y)) return 2;
        } else if (option == L"--size") {
            if (!read_pair(argv[i + 1], width, height)) return 2;
        } else if (option == L"--log") {
            g_log = _wfopen(argv[i + 1], L"ab");
            if (g_log == nullptr) return 2;
        } else {
            return 2;
        }
    }

    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = game_proc;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.lpszClassName = L"OstrelStandInGame";
    if (RegisterClassW(&window_class) == 0) return 3;
    RECT frame{0, 0, width, height};
    AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
    HWND window =
        CreateWindowExW(0, window_class.lpszClassName, title.c_str(), WS_OVERLAPPEDWINDOW, x, y,
                        frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) return 3;
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    SetForegroundWindow(window);
    log_line("ready %ld %ld\n", static_cast<long>(GetCurrentProcessId()), 0);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (g_log != nullptr) std::fclose(g_log);
    return 0;
}
