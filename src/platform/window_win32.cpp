/*
 * Creates a native window, turns its messages into window events and carries out the calls made on
 * a Window object. create_window stores the address of the WindowImpl in the native window's user
 * data; window_procedure reads it back for each message and lets handle_message answer, with
 * DefWindowProcW taking what is left. Events leave through the shell's deliver under the window's
 * id. Painting is split in two: messages and request_redraw only put the id into the shell's
 * redraws, and present copies a finished frame to the client area. Modifiers, redraws and the
 * size-loop flag live in the shell, not in the window.
 */
#include "platform/window.h"

#include <dwmapi.h>
#include <imm.h>
#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/utf8.h"
#include "platform/win32_shell_internal.h"
#include "platform/windows_text.h"

namespace platform {
namespace detail {

namespace {

constexpr wchar_t kWindowClass[] = L"OstrelCompanionWindow";
// Not in mingw-w64 10's headers: the attribute Windows 11 (and late
// Windows 10) reads for a dark frame and shadow.
constexpr DWORD kUseImmersiveDarkMode = 20;

// Scale 1.0 stands for 96 DPI, so 144 DPI gives 1.5. GetDpiForWindow answers 0 for an invalid
// handle, and the fallback of 1.0 keeps later size calculations from collapsing to nothing.
double dpi_scale(HWND hwnd) {
    const UINT dpi = GetDpiForWindow(hwnd);
    return dpi == 0 ? 1.0 : dpi / 96.0;
}

DWORD style_of(const WindowAttributes& attributes) {
    if (attributes.decorations) {
        DWORD style = WS_OVERLAPPEDWINDOW;
        // Without these two bits the edges cannot be dragged and the maximise button is disabled,
        // which together make the size fixed for the user.
        if (!attributes.resizable) style &= ~static_cast<DWORD>(WS_THICKFRAME | WS_MAXIMIZEBOX);
        return style;
    }
    // A frame of our own: no caption or border is drawn (the non-client area
    // is taken away below), but the sizing frame and the caption buttons'
    // styles keep the system's maximise, minimise and snap.
    DWORD style = WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX;
    if (attributes.resizable) style |= WS_THICKFRAME | WS_MAXIMIZEBOX;
    return style;
}

DWORD ex_style_of(const WindowAttributes& attributes) {
    DWORD ex = 0;
    if (attributes.always_on_top) ex |= WS_EX_TOPMOST;
    // A tool window gets no taskbar button, and the system leaves it out of Alt+Tab as well.
    if (attributes.skip_taskbar) ex |= WS_EX_TOOLWINDOW;
    return ex;
}

// The whole window for a client area of `size` device pixels.
SIZE outer_size(HWND hwnd, bool decorations, int width, int height) {
    // Without decorations the client area covers the whole window, so the size comes back
    // unchanged. With them, the styles are read from the live window, which must therefore exist
    // already. The adjusted rectangle usually has a negative left and top, so the size is taken as
    // differences and not from right and bottom.
    RECT rect{0, 0, width, height};
    if (decorations) {
        AdjustWindowRectExForDpi(&rect, static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)), FALSE,
                                 static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)), GetDpiForWindow(hwnd));
    }
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

// Gives null when the sides are not positive, when the byte count is not width * height * 4 (a 32
// x 32 icon needs 4096 bytes), or when the system cannot make the icon. The caller owns the result
// and must pass it to DestroyIcon.
HICON icon_of(const WindowIcon& icon) {
    if (icon.width <= 0 || icon.height <= 0 ||
        icon.rgba.size() != static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4) {
        return nullptr;
    }
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = icon.width;
    // A negative height makes the rows run top-down, in the order of the source, so the copy below
    // can walk both buffers with one index.
    header.bV5Height = -icon.height;
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    // The system allocates the pixel memory and stores its address in bits. That memory belongs to
    // the bitmap and goes with it, so it is filled before the icon is made and never freed by
    // itself.
    HBITMAP colour =
        CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (colour == nullptr) return nullptr;
    // Icons take straight alpha in B, G, R, A order.
    auto* to = static_cast<std::uint8_t*>(bits);
    // Swaps red and blue and keeps green and alpha: the bytes 10, 20, 30, 40 become 30, 20, 10,
    // 40.
    for (std::size_t i = 0; i < icon.rgba.size(); i += 4) {
        to[i] = icon.rgba[i + 2];
        to[i + 1] = icon.rgba[i + 1];
        to[i + 2] = icon.rgba[i];
        to[i + 3] = icon.rgba[i + 3];
    }
    // CreateIconIndirect wants a mask bitmap even when the colour bitmap carries its own alpha.
    HBITMAP mask = CreateBitmap(icon.width, icon.height, 1, 1, nullptr);
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = colour;
    info.hbmMask = mask;
    HICON made = CreateIconIndirect(&info);
    // The icon holds copies of both bitmaps, so these are deleted whether or not it could be made.
    DeleteObject(colour);
    if (mask != nullptr) DeleteObject(mask);
    return made;
}

// GetKeyState gives the state as of the message being handled, not of this instant, so a modifier
// released while messages were queued still counts for the earlier key. The high bit means "down";
// the low bit is the toggle state and is ignored.
Modifiers current_modifiers() {
    Modifiers m;
    m.shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    m.ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    m.alt = (GetKeyState(VK_MENU) & 0x8000) != 0;
    m.super = (GetKeyState(VK_LWIN) & 0x8000) != 0 || (GetKeyState(VK_RWIN) & 0x8000) != 0;
    return m;
}

// Unpacks a key message: bits 16 to 23 of lparam are the scan code, bit 24 marks an extended key
// and bit 30 tells whether the key was down before. An lparam of 0x011C0001 thus gives scan code
// 0x1C with extended set, which is Enter on the numeric keypad.
KeyInput key_input_of(WPARAM vk, LPARAM lparam, bool pressed) {
    KeyInput input;
    input.state = pressed ? ButtonState::Pressed : ButtonState::Released;
    // Bit 30 is also set in every key-up message, so without the check on pressed each release
    // would count as a repeat.
    input.repeat = pressed && (lparam & (1 << 30)) != 0;
    input.modifiers = current_modifiers();
    input.scan_code = static_cast<std::uint8_t>((lparam >> 16) & 0xFF);
    input.extended = (lparam & (1 << 24)) != 0;
    input.virtual_key = static_cast<std::uint32_t>(vk);
    switch (vk) {
        case VK_RETURN:
            input.key = NamedKey::Enter;
            break;
        case VK_TAB:
            input.key = NamedKey::Tab;
            break;
        case VK_SPACE:
            input.key = NamedKey::Space;
            break;
        case VK_BACK:
            input.key = NamedKey::Backspace;
            break;
        case VK_DELETE:
            input.key = NamedKey::Delete;
            break;
        case VK_ESCAPE:
            input.key = NamedKey::Escape;
            break;
        case VK_LEFT:
            input.key = NamedKey::ArrowLeft;
            break;
        case VK_RIGHT:
            input.key = NamedKey::ArrowRight;
            break;
        case VK_UP:
            input.key = NamedKey::ArrowUp;
            break;
        case VK_DOWN:
            input.key = NamedKey::ArrowDown;
            break;
        case VK_PRIOR:
            input.key = NamedKey::PageUp;
            break;
        case VK_NEXT:
            input.key = NamedKey::PageDown;
            break;
        case VK_HOME:
            input.key = NamedKey::Home;
            break;
        case VK_END:
            input.key = NamedKey::End;
            break;
        case VK_INSERT:
            input.key = NamedKey::Insert;
            break;
        case VK_CLEAR:
            input.key = NamedKey::Clear;
            break;
        case VK_SHIFT:
        case VK_LSHIFT:
        case VK_RSHIFT:
            input.key = NamedKey::Shift;
            break;
        case VK_CONTROL:
        case VK_LCONTROL:
        case VK_RCONTROL:
            input.key = NamedKey::Control;
            break;
        case VK_MENU:
        case VK_LMENU:
        case VK_RMENU:
            input.key = NamedKey::Alt;
            break;
        case VK_LWIN:
        case VK_RWIN:
            input.key = NamedKey::Super;
            break;
        default:
            if (vk >= VK_F1 && vk <= VK_F24) {
                // The virtual key codes of F1 to F24 are consecutive, and this relies on NamedKey
                // listing them in the same order without gaps: VK_F5 is VK_F1 + 4 and becomes F1 +
                // 4.
                input.key = static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + static_cast<int>(vk - VK_F1));
                break;
            }
            // The character the key types without modifiers (the layout's
            // own, lower case for letters), as the other backend names keys.
            // The top bit marks a dead key, which types nothing by itself.
            const UINT mapped = MapVirtualKeyW(static_cast<UINT>(vk), MAPVK_VK_TO_CHAR);
            wchar_t unit = static_cast<wchar_t>(mapped & 0xFFFF);
            // A key that types nothing maps to 0 and so fails the 0x20 test, as control characters
            // do. Half of a surrogate pair is refused because it cannot be written as UTF-8 alone.
            // All of these are reported as Other, with the virtual key and scan code still filled
            // in.
            if ((mapped & 0x80000000u) == 0 && unit >= 0x20 && unit != 0x7F && (unit < 0xD800 || unit > 0xDFFF)) {
                CharLowerBuffW(&unit, 1);
                input.key = NamedKey::Character;
                append_utf8(input.character, static_cast<char32_t>(unit));
            } else {
                input.key = NamedKey::Other;
            }
    }
    return input;
}

// Null until create_window has stored the pointer, and again once the destructor has cleared it.
WindowImpl* impl_of(HWND hwnd) { return reinterpret_cast<WindowImpl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }

void send(WindowImpl& impl, WindowEvent event) { impl.shell->deliver(impl.id, std::move(event)); }

void key_event(WindowImpl& impl, WPARAM vk, LPARAM lparam, bool pressed) {
    KeyInput input = key_input_of(vk, lparam, pressed);
    Win32Shell& shell = *impl.shell;
    // The modifiers are held in the shell, so a change is reported once even if the focus moves
    // between windows. ModifiersChanged goes out before the key that caused it: pressing Shift
    // sends the new modifiers first and then the Shift key itself.
    if (input.modifiers != shell.modifiers) {
        shell.modifiers = input.modifiers;
        send(impl, window_event::ModifiersChanged{input.modifiers});
    }
    send(impl, window_event::Key{std::move(input)});
}

void mouse_button(WindowImpl& impl, HWND hwnd, MouseButton button, ButtonState state, LPARAM lparam) {
    // Held while a button is down, so the release reaches us wherever the
    // pointer is by then (as an X server's implicit grab does).
    const unsigned bit = 1u << static_cast<unsigned>(button);
    if (state == ButtonState::Pressed) {
        // Only the first button takes the capture and only the last one gives it back. With left
        // and right both held, letting go of left clears its bit, but right keeps the capture.
        if (impl.buttons_down == 0) SetCapture(hwnd);
        impl.buttons_down |= bit;
    } else {
        impl.buttons_down &= ~bit;
        // Another window may have taken the capture meanwhile, and releasing it then would take it
        // from that window. ReleaseCapture sends WM_CAPTURECHANGED back into handle_message before
        // it returns, which finds buttons_down already 0.
        if (impl.buttons_down == 0 && GetCapture() == hwnd) ReleaseCapture();
    }
    // The signed macros matter while the mouse is captured, since the pointer may then be left of
    // or above the client area: a low word of 0xFFF6 is -10, not 65526.
    send(impl, window_event::MouseInput{
                   button, state,
                   window_event::MouseInput::Position{double(GET_X_LPARAM(lparam)), double(GET_Y_LPARAM(lparam))}});
}

void text_committed(WindowImpl& impl, std::wstring_view text) {
    // Typed characters and composed text both pass through here, so turning ime_allowed off
    // silences ordinary typing as text too. Key events are still sent.
    if (!impl.ime_allowed || text.empty()) return;
    std::string utf8 = utf8_from_wide(text);
    if (!utf8.empty()) send(impl, window_event::TextCommitted{std::move(utf8)});
}

// WM_CHAR brings one UTF-16 unit at a time: a character beyond U+FFFF as
// two messages.
void character(WindowImpl& impl, wchar_t unit) {
    // The first half of a pair waits here for its second. U+1F600, for instance, comes as 0xD83D
    // and then 0xDE00, and only the second message commits text.
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        impl.high_surrogate = unit;
        return;
    }
    // Taking the stored half also clears it, so a first half followed by an ordinary character is
    // forgotten and cannot join a later second half.
    const wchar_t high = std::exchange(impl.high_surrogate, 0);
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
        // A second half without its first has no meaning as text and is dropped.
        if (high == 0) return;
        const wchar_t pair[] = {high, unit};
        text_committed(impl, std::wstring_view(pair, 2));
        return;
    }
    // Control characters (Enter, Tab, Backspace, Ctrl+letter) arrive as
    // keys; they are not text.
    if (unit < 0x20 || unit == 0x7F) return;
    text_committed(impl, std::wstring_view(&unit, 1));
}

// A value is the final answer to the message; nullopt lets window_procedure pass the message on to
// DefWindowProcW. Handlers that only take note of something, such as WM_ENTERSIZEMOVE, return
// nullopt so that the system still does its part.
std::optional<LRESULT> handle_message(WindowImpl& impl, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    Win32Shell& shell = *impl.shell;
    switch (message) {
        case WM_NCCALCSIZE:
            // With wparam TRUE, rgrc[0] comes in as the proposed window rectangle and is read back
            // as the client rectangle. Returning 0 with it untouched makes the two equal.
            if (!impl.decorations && wparam == TRUE) {
                // No non-client area: the client covers the window. A
                // maximised window reaches past the monitor by its sizing
                // frame, which must not hide the edges of our drawing.
                if (IsZoomed(hwnd)) {
                    auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(lparam);
                    const UINT dpi = GetDpiForWindow(hwnd);
                    // The padding metric exists only in a CX form and applies to both axes. With a
                    // frame of 4 and a padding of 4, each edge of the client moves in by 8 pixels.
                    const int frame_x =
                        GetSystemMetricsForDpi(SM_CXFRAME, dpi) + GetSystemMetricsForDpi(SM_CXPADDEDBORDER, dpi);
                    const int frame_y =
                        GetSystemMetricsForDpi(SM_CYFRAME, dpi) + GetSystemMetricsForDpi(SM_CXPADDEDBORDER, dpi);
                    params->rgrc[0].left += frame_x;
                    params->rgrc[0].right -= frame_x;
                    params->rgrc[0].top += frame_y;
                    params->rgrc[0].bottom -= frame_y;
                }
                return 0;
            }
            return std::nullopt;
        case WM_GETMINMAXINFO:
            // min_size is a client size in device pixels, while the system asks for the limit of
            // the whole window, so the frame is added first. If either side is 0 there is no
            // minimum of ours and the system's own limits hold.
            if (impl.min_size.width > 0 && impl.min_size.height > 0) {
                const SIZE outer = outer_size(hwnd, impl.decorations, impl.min_size.width, impl.min_size.height);
                auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
                info->ptMinTrackSize.x = outer.cx;
                info->ptMinTrackSize.y = outer.cy;
                return 0;
            }
            return std::nullopt;
        case WM_SIZE: {
            // A minimised window reports an empty client area. Leaving last_size alone means that
            // coming back at the old size sends no Resized.
            if (wparam == SIZE_MINIMIZED) return 0;
            const PhysicalSize size{LOWORD(lparam), HIWORD(lparam)};
            if (size != impl.last_size) {
                impl.last_size = size;
                send(impl, window_event::Resized{size.width, size.height});
                shell.redraws.insert(impl.id);
                // The system's size loop pumps messages itself until the
                // button is released: the window follows the pointer only
                // when it is drawn from inside that loop.
                if (shell.in_size_move) shell.run_redraws();
            }
            return 0;
        }
        case WM_ENTERSIZEMOVE:
            shell.in_size_move = true;
            return std::nullopt;
        case WM_EXITSIZEMOVE:
            shell.in_size_move = false;
            return std::nullopt;
        case WM_DPICHANGED: {
            // The system suggests a rectangle for the new DPI. Setting it brings a WM_SIZE, which
            // reports the new size; the redraw is requested separately because the content must be
            // drawn at the new scale even if the size stays the same.
            const auto* suggested = reinterpret_cast<const RECT*>(lparam);
            SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
            shell.redraws.insert(impl.id);
            return 0;
        }
        case WM_CLOSE:
            // The application decides; the window goes with its object.
            send(impl, window_event::CloseRequested{});
            // Answering here keeps the message from DefWindowProcW, which would destroy the window
            // at once.
            return 0;
        case WM_SETFOCUS:
            send(impl, window_event::Focused{true});
            return 0;
        case WM_KILLFOCUS:
            // A first half still waiting must not be joined to something typed after the focus
            // returns.
            impl.high_surrogate = 0;
            send(impl, window_event::Focused{false});
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            // The pair paints nothing but marks the area as valid. Without it the system would
            // keep sending WM_PAINT for the same area.
            BeginPaint(hwnd, &paint);
            EndPaint(hwnd, &paint);
            shell.redraws.insert(impl.id);
            return 0;
        }
        case WM_ERASEBKGND:
            // The next frame covers everything; erasing first would flicker.
            return 1;
        case WM_SETCURSOR:
            // Outside the client area the system picks the cursor, such as the resize arrows over
            // a frame, so only client hits are answered here.
            if (LOWORD(lparam) == HTCLIENT && impl.cursor != nullptr) {
                SetCursor(impl.cursor);
                return TRUE;
            }
            return std::nullopt;
        case WM_MOUSEMOVE:
            // A leave request is used up by the one WM_MOUSELEAVE it brings, so it is made anew on
            // each entry. PointerEntered therefore comes before the first PointerMoved, and once
            // until PointerLeft.
            if (!impl.pointer_inside) {
                impl.pointer_inside = true;
                TRACKMOUSEEVENT track{};
                track.cbSize = sizeof track;
                track.dwFlags = TME_LEAVE;
                track.hwndTrack = hwnd;
                TrackMouseEvent(&track);
                send(impl, window_event::PointerEntered{});
            }
            send(impl, window_event::PointerMoved{double(GET_X_LPARAM(lparam)), double(GET_Y_LPARAM(lparam))});
            return 0;
        case WM_MOUSELEAVE:
            impl.pointer_inside = false;
            send(impl, window_event::PointerLeft{});
            return 0;
        case WM_LBUTTONDOWN:
            mouse_button(impl, hwnd, MouseButton::Left, ButtonState::Pressed, lparam);
            return 0;
        case WM_LBUTTONUP:
            mouse_button(impl, hwnd, MouseButton::Left, ButtonState::Released, lparam);
            return 0;
        case WM_MBUTTONDOWN:
            mouse_button(impl, hwnd, MouseButton::Middle, ButtonState::Pressed, lparam);
            return 0;
        case WM_MBUTTONUP:
            mouse_button(impl, hwnd, MouseButton::Middle, ButtonState::Released, lparam);
            return 0;
        case WM_RBUTTONDOWN:
            mouse_button(impl, hwnd, MouseButton::Right, ButtonState::Pressed, lparam);
            return 0;
        case WM_RBUTTONUP:
            mouse_button(impl, hwnd, MouseButton::Right, ButtonState::Released, lparam);
            return 0;
        case WM_XBUTTONDOWN:
            mouse_button(impl, hwnd, MouseButton::Other, ButtonState::Pressed, lparam);
            // The messages of the extra buttons are answered with TRUE when handled, unlike those
            // of the other buttons, which take 0.
            return TRUE;
        case WM_XBUTTONUP:
            mouse_button(impl, hwnd, MouseButton::Other, ButtonState::Released, lparam);
            return TRUE;
        case WM_CAPTURECHANGED:
            // Once the capture is gone the releases may go elsewhere, so the held buttons are
            // forgotten here; otherwise the next press would not see a count of 0 and would not
            // take the capture. No Released event is sent for them.
            impl.buttons_down = 0;
            return 0;
        // The division is done in double, so finer wheels keep their fractions: a delta of 30 out
        // of 120 gives 0.25 and not 0.
        case WM_MOUSEWHEEL:
            // One notch is WHEEL_DELTA; positive rolls away from the user.
            send(impl, window_event::Wheel{0, GET_WHEEL_DELTA_WPARAM(wparam) / double(WHEEL_DELTA), true});
            return 0;
        case WM_MOUSEHWHEEL:
            send(impl, window_event::Wheel{GET_WHEEL_DELTA_WPARAM(wparam) / double(WHEEL_DELTA), 0, true});
            return 0;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            key_event(impl, wparam, lparam, true);
            // Alt+F4 still closes through the system; other Alt keys must not
            // open the window menu, whose loop would swallow the next keys.
            if (message == WM_SYSKEYDOWN && wparam == VK_F4) return std::nullopt;
            return 0;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            key_event(impl, wparam, lparam, false);
            return 0;
        case WM_CHAR:
            character(impl, static_cast<wchar_t>(wparam));
            return 0;
        case WM_SYSCHAR:
            // Alt with a key is a shortcut, not text (and no menu beeps).
            return 0;
        case WM_IME_COMPOSITION:
            if ((lparam & GCS_RESULTSTR) != 0) {
                // The composed text as one commit; the system's own answer
                // would send it again as single characters.
                if (HIMC context = ImmGetContext(hwnd)) {
                    // The first call only asks for the length, which is in bytes: 6 bytes make 3
                    // UTF-16 units. An error comes back as a negative number, leaves the text
                    // empty and so commits nothing.
                    const LONG bytes = ImmGetCompositionStringW(context, GCS_RESULTSTR, nullptr, 0);
                    std::wstring text(bytes > 0 ? static_cast<std::size_t>(bytes) / sizeof(wchar_t) : 0, L'\0');
                    if (bytes > 0) ImmGetCompositionStringW(context, GCS_RESULTSTR, text.data(), bytes);
                    ImmReleaseContext(hwnd, context);
                    text_committed(impl, text);
                    // What is still being composed stays with the system.
                    if ((lparam & GCS_COMPSTR) == 0) return 0;
                }
            }
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

}  // namespace

LRESULT CALLBACK window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    // Null while CreateWindowExW is still running, although that call already sends messages,
    // WM_NCCREATE among them. Those get the system's default handling.
    WindowImpl* impl = impl_of(hwnd);
    if (impl != nullptr) {
        if (auto answer = handle_message(*impl, hwnd, message, wparam, lparam)) return *answer;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

WindowImpl::~WindowImpl() {
    if (hwnd != nullptr) {
        // Nothing of this object is reached by the messages its end sends.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        // Sends its messages, WM_DESTROY among them, before it returns, and works only on the
        // thread that created the window.
        DestroyWindow(hwnd);
        // Redraw requests and undelivered events refer to the window by id, so both are removed
        // here; otherwise the shell would go on holding work for a window that is gone.
        shell->redraws.erase(id);
        std::erase_if(shell->pending, [&](const auto& entry) { return entry.first == id; });
    }
    // Destroyed after the window, which shows it but does not own it. This stands outside the
    // check because the two handles are independent.
    if (icon != nullptr) DestroyIcon(icon);
}

core::Result<Window> LoopState::create_window(const WindowAttributes& attributes) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.lpszClassName = kWindowClass;
    // The class stays registered for the whole process, so from the second window on the call
    // fails with ERROR_CLASS_ALREADY_EXISTS, which is expected and passed over.
    if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return win32_error("The window could not be created", GetLastError());
    }
    auto impl = std::make_unique<WindowImpl>();
    impl->shell = shell;
    // Ids only count up, so an id kept from a closed window does not come to mean a newer one.
    impl->id = shell->next_window_id++;
    impl->decorations = attributes.decorations;
    impl->cursor = LoadCursorW(nullptr, IDC_ARROW);
    const std::wstring title = wide_from_utf8(attributes.title);
    // Made hidden and at the system's size first: its DPI, and so its size
    // in device pixels, is known only once it exists.
    impl->hwnd =
        CreateWindowExW(ex_style_of(attributes), kWindowClass, title.c_str(), style_of(attributes), CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
    // The impl is freed on this path with hwnd still null, and its destructor then skips
    // everything that needs a window.
    if (impl->hwnd == nullptr) return win32_error("The window could not be created", GetLastError());
    // From here on messages reach handle_message, including those sent by the SetWindowPos calls
    // below. That is why shell, id and decorations are filled in before this line. The pointer
    // refers to the heap object, so it stays valid when the Window that owns it is moved.
    SetWindowLongPtrW(impl->hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(impl.get()));
    // The style change above takes effect (our non-client rule included)
    // only with a frame change.
    SetWindowPos(impl->hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);

    const double scale = dpi_scale(impl->hwnd);
    // Both sides must be given; a minimum for one side alone is ignored, just as WM_GETMINMAXINFO
    // ignores it.
    if (attributes.min_width > 0 && attributes.min_height > 0) {
        impl->min_size = {to_device_pixels(attributes.min_width, scale),
                          to_device_pixels(attributes.min_height, scale)};
    }
    const int width = to_device_pixels(attributes.width, scale);
    const int height = to_device_pixels(attributes.height, scale);
    const SIZE outer = outer_size(impl->hwnd, impl->decorations, width, height);
    // Centred in the work area of the monitor the system chose, and never
    // larger than it.
    MONITORINFO monitor{};
    // GetMonitorInfoW refuses the structure unless its size is filled in first.
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(impl->hwnd, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& work = monitor.rcWork;
    const int outer_width = static_cast<int>(outer.cx);
    const int outer_height = static_cast<int>(outer.cy);
    const ScreenArea place =
        centred_in_work_area({static_cast<int>(work.left), static_cast<int>(work.top),
                              static_cast<int>(work.right - work.left), static_cast<int>(work.bottom - work.top)},
                             outer_width, outer_height);
    // Suppose a client width of 1000 and an outer width of 1016, with only 916 granted: the client
    // loses 100, so a minimum of 950 drops to 900. If nothing was cut, the minimum is still capped
    // at the requested size, and it never falls below 1.
    if (impl->min_size.width > 0 && impl->min_size.height > 0) {
        // The client's minimum shrinks with the client, so that the system
        // does not enlarge the window past the work area again.
        impl->min_size.width = std::max(1, std::min(impl->min_size.width, width - (outer_width - place.width)));
        impl->min_size.height = std::max(1, std::min(impl->min_size.height, height - (outer_height - place.height)));
    }
    // Comes after the minimum is settled, because the system may ask for WM_GETMINMAXINFO while it
    // applies this size.
    SetWindowPos(impl->hwnd, nullptr, place.x, place.y, place.width, place.height, SWP_NOZORDER | SWP_NOACTIVATE);

    if (!attributes.decorations) {
        // The system's shadow around a window without a frame.
        const MARGINS margins{0, 0, 1, 0};
        // The 1 is the top margin; extending the frame by a single pixel is enough for the shadow.
        // The result is not checked, since a failure costs only the shadow.
        DwmExtendFrameIntoClientArea(impl->hwnd, &margins);
    }
    if (attributes.dark_theme) {
        const BOOL dark = TRUE;
        // Windows versions that do not know the attribute return an error, which is ignored, and
        // the frame keeps its usual colours.
        DwmSetWindowAttribute(impl->hwnd, kUseImmersiveDarkMode, &dark, sizeof dark);
    }
    if (attributes.icon) {
        impl->icon = icon_of(*attributes.icon);
        // An icon that could not be made is no reason to fail; the window then goes without one.
        // WM_SETICON does not pass ownership, so impl keeps the handle until its destructor.
        if (impl->icon != nullptr) {
            SendMessageW(impl->hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(impl->icon));
            SendMessageW(impl->hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(impl->icon));
        }
    }
    RECT client{};
    GetClientRect(impl->hwnd, &client);
    // Recorded before the window is shown, so that the WM_SIZE that comes with showing it sends
    // Resized only if the size really differs.
    impl->last_size = {client.right - client.left, client.bottom - client.top};
    if (attributes.visible) {
        ShowWindow(impl->hwnd, SW_SHOW);
        SetForegroundWindow(impl->hwnd);
    }
    return Window(std::move(impl));
}

}  // namespace detail

// The Window is the sole owner of the impl, so dropping it destroys the native window too.
Window::Window(std::unique_ptr<detail::WindowImpl> impl) : m_impl(std::move(impl)) {}
// Leaves the source without an impl. The methods below use m_impl unchecked, so a moved-from
// Window may only be assigned to or destroyed.
Window::Window(Window&&) noexcept = default;
Window& Window::operator=(Window&&) noexcept = default;
Window::~Window() = default;

WindowId Window::id() const { return WindowId{m_impl->id}; }

PhysicalSize Window::inner_size() const {
    // While minimised the answer is 0 by 0, which present takes as nothing to show.
    if (IsIconic(m_impl->hwnd)) return {0, 0};
    RECT client{};
    GetClientRect(m_impl->hwnd, &client);
    return {client.right - client.left, client.bottom - client.top};
}

double Window::scale_factor() const { return detail::dpi_scale(m_impl->hwnd); }

// GetFocus knows only the windows of the calling thread, so this must be asked on the thread that
// created the window.
bool Window::has_focus() const { return GetFocus() == m_impl->hwnd; }
bool Window::is_minimized() const { return IsIconic(m_impl->hwnd) != FALSE; }
bool Window::is_maximized() const { return IsZoomed(m_impl->hwnd) != FALSE; }

std::string Window::title() const {
    const int length = GetWindowTextLengthW(m_impl->hwnd);
    // One unit more than the length, for the terminator that GetWindowTextW writes: a title of 5
    // units needs 6. The reported length can exceed the real one, so the text is then cut to what
    // was copied.
    std::wstring text(static_cast<std::size_t>(std::max(0, length)) + 1, L'\0');
    const int copied = GetWindowTextW(m_impl->hwnd, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(std::max(0, copied)));
    return utf8_from_wide(text);
}

// Only marks the window and returns; nothing is painted inside this call.
void Window::request_redraw() { m_impl->shell->redraws.insert(m_impl->id); }

// SW_RESTORE also brings back a minimised window, so passing false does more than undo maximising.
void Window::set_maximized(bool maximized) { ShowWindow(m_impl->hwnd, maximized ? SW_MAXIMIZE : SW_RESTORE); }

void Window::set_minimized(bool minimized) { ShowWindow(m_impl->hwnd, minimized ? SW_MINIMIZE : SW_RESTORE); }

void Window::focus_window() {
    // SetForegroundWindow alone would activate a minimised window without opening it.
    if (IsIconic(m_impl->hwnd)) ShowWindow(m_impl->hwnd, SW_RESTORE);
    SetForegroundWindow(m_impl->hwnd);
}

void Window::set_ime_allowed(bool allowed) {
    // The flag acts on text_committed and the context on the input method, so both must change
    // together.
    m_impl->ime_allowed = allowed;
    // Without a context the input method stays out of the window's keys.
    ImmAssociateContextEx(m_impl->hwnd, nullptr, allowed ? IACE_DEFAULT : 0);
}

bool Window::ime_allowed() const { return m_impl->ime_allowed; }

void Window::set_cursor(PointerShape shape) {
    // Also the result for a value that matches no case.
    const wchar_t* name = IDC_ARROW;
    switch (shape) {
        case PointerShape::Arrow:
            name = IDC_ARROW;
            break;
        case PointerShape::Hand:
        case PointerShape::Grab:
            name = IDC_HAND;
            break;
        case PointerShape::Crosshair:
            name = IDC_CROSS;
            break;
        // The system has no closed hand; the move arrows say "dragging".
        case PointerShape::Grabbing:
            name = IDC_SIZEALL;
            break;
        case PointerShape::ResizeWestEast:
            name = IDC_SIZEWE;
            break;
        case PointerShape::ResizeNorthSouth:
            name = IDC_SIZENS;
            break;
        case PointerShape::ResizeNorthEastSouthWest:
            name = IDC_SIZENESW;
            break;
        case PointerShape::ResizeNorthWestSouthEast:
            name = IDC_SIZENWSE;
            break;
    }
    // Shared system cursors: loaded, never destroyed.
    m_impl->cursor = LoadCursorW(nullptr, name);
    // WM_SETCURSOR comes only with mouse activity, so a resting pointer would keep its old shape.
    // It is changed at once, but only when it lies over the client area, since elsewhere the
    // cursor is not this window's to set.
    POINT pointer{};
    RECT client{};
    if (GetCursorPos(&pointer) && ScreenToClient(m_impl->hwnd, &pointer) && GetClientRect(m_impl->hwnd, &client) &&
        PtInRect(&client, pointer)) {
        SetCursor(m_impl->cursor);
    }
}

namespace {

// Hands the pointer to the system's move or size loop. Posted, not sent:
// the loop then runs from the event loop's own pump and not inside the
// handler that asked for it, which must never be entered twice.
core::Result<void> start_system_drag(HWND hwnd, WPARAM hit, double x, double y) {
    // The position comes in client coordinates and is rounded to whole pixels; the message needs
    // screen coordinates.
    POINT at{static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y))};
    // The drag starts where the press was, not where the pointer is now.
    ClientToScreen(hwnd, &at);
    // The press that led here has captured the mouse, and the system's loop needs it for itself.
    // This also brings WM_CAPTURECHANGED, which clears buttons_down; the loop consumes the
    // release, so no button-up would do it.
    ReleaseCapture();
    // Each coordinate travels in 16 bits. The casts keep the sign for monitors left of or above
    // the primary one: -100 becomes 0xFF9C and is read back as -100.
    if (!PostMessageW(hwnd, WM_NCLBUTTONDOWN, hit, MAKELPARAM(static_cast<short>(at.x), static_cast<short>(at.y)))) {
        return win32_error("The window could not be moved", GetLastError());
    }
    return core::success();
}

WPARAM hit_of(ResizeDirection direction) {
    switch (direction) {
        case ResizeDirection::East:
            return HTRIGHT;
        case ResizeDirection::North:
            return HTTOP;
        case ResizeDirection::NorthEast:
            return HTTOPRIGHT;
        case ResizeDirection::NorthWest:
            return HTTOPLEFT;
        case ResizeDirection::South:
            return HTBOTTOM;
        case ResizeDirection::SouthEast:
            return HTBOTTOMRIGHT;
        case ResizeDirection::SouthWest:
            return HTBOTTOMLEFT;
        case ResizeDirection::West:
            return HTLEFT;
    }
    // Reached only by a value outside the cases above; the drag then moves the window instead of
    // resizing it.
    return HTCAPTION;
}

}  // namespace

// A caption hit makes the system move the window even when no caption is drawn. The x and y are
// those of the press, in client coordinates as MouseInput reports them.
core::Result<void> Window::drag_window(double x, double y) { return start_system_drag(m_impl->hwnd, HTCAPTION, x, y); }

core::Result<void> Window::drag_resize_window(ResizeDirection direction, double x, double y) {
    return start_system_drag(m_impl->hwnd, hit_of(direction), x, y);
}

core::Result<void> Window::check_exists() const {
    // hwnd is not cleared when the window is destroyed from elsewhere, so the system is asked
    // whether the handle still stands for a window.
    if (IsWindow(m_impl->hwnd) == FALSE) return core::Error{"The window no longer exists."};
    return core::success();
}

core::Result<void> Window::present(const std::uint8_t* pixels, int width, int height, std::size_t stride) {
    if (width <= 0 || height <= 0) return core::success();
    // The bitmap's width is given in pixels, so a row must be a whole number of them and at least
    // as long as the visible part. A width of 100 needs a stride of 400 or more; 416 is fine, 402
    // is not.
    if (stride % 4 != 0 || stride < static_cast<std::size_t>(width) * 4) {
        return core::Error{"The frame could not be shown (its rows are not whole pixels)."};
    }
    // A resize between painting and showing: the overlap now, the next
    // frame in full.
    const PhysicalSize size = inner_size();
    const int w = std::min(width, size.width);
    const int h = std::min(height, size.height);
    // Covers the minimised window as well; having nowhere to draw is not an error.
    if (w <= 0 || h <= 0) return core::success();
    // The painter's rows are top-down B, G, R, A: a 32-bit DIB with a
    // negative height is the same bytes, copied once.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    // The full row with its padding, not the visible width: a stride of 416 gives 104 pixels, of
    // which at most the first 100 are copied for a frame 100 wide.
    info.bmiHeader.biWidth = static_cast<LONG>(stride / 4);
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC dc = GetDC(m_impl->hwnd);
    if (dc == nullptr) return win32_error("The frame could not be shown", GetLastError());
    const int lines = SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(w), static_cast<DWORD>(h), 0, 0, 0,
                                        static_cast<UINT>(height), pixels, &info, DIB_RGB_COLORS);
    // Read before ReleaseDC, which may overwrite the error code.
    const DWORD error = GetLastError();
    ReleaseDC(m_impl->hwnd, dc);
    if (lines == 0) return win32_error("The frame could not be shown", error);
    // What was invalid is drawn now; no paint message should ask again.
    ValidateRect(m_impl->hwnd, nullptr);
    return core::success();
}

std::optional<std::uint64_t> Window::native_handle() const {
    // Has a value for every window here. The handle is only lent: it is still destroyed along with
    // this object.
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(m_impl->hwnd));
}

void Window::set_visible(bool visible) { ShowWindow(m_impl->hwnd, visible ? SW_SHOW : SW_HIDE); }

// Unlike focus_window, this does not restore a minimised window. SetFocus works only from the
// thread that owns the window.
void Window::take_focus() {
    SetForegroundWindow(m_impl->hwnd);
    SetFocus(m_impl->hwnd);
}

void Window::set_inner_size_physical(PhysicalSize size) {
    if (size.width <= 0 || size.height <= 0) return;
    // The size asked for is that of the client area, so the frame is added. The resulting WM_SIZE
    // then reports the change like any other resize.
    const SIZE outer = detail::outer_size(m_impl->hwnd, m_impl->decorations, size.width, size.height);
    SetWindowPos(m_impl->hwnd, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Window::set_position_physical(int x, int y) {
    // The client area's origin: the window's own origin lies off it by the
    // frame, when there is one.
    RECT window{};
    POINT client{0, 0};
    GetWindowRect(m_impl->hwnd, &window);
    ClientToScreen(m_impl->hwnd, &client);
    // With the window at (100, 100) and its client area at (108, 131), the offset is 8 and 31, so
    // asking for (0, 0) moves the window itself to (-8, -31). Without a frame the offset is 0.
    SetWindowPos(m_impl->hwnd, nullptr, x - (client.x - window.left), y - (client.y - window.top), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool Window::make_tool_window() {
    const LONG_PTR ex = GetWindowLongPtrW(m_impl->hwnd, GWL_EXSTYLE);
    // WS_EX_APPWINDOW forces a taskbar button, so the window counts as a tool window only when
    // that bit is off too. The result tells whether anything had to change.
    if ((ex & WS_EX_TOOLWINDOW) != 0 && (ex & WS_EX_APPWINDOW) == 0) return false;
    SetWindowLongPtrW(m_impl->hwnd, GWL_EXSTYLE, (ex | WS_EX_TOOLWINDOW) & ~static_cast<LONG_PTR>(WS_EX_APPWINDOW));
    // The system caches frame data, so a style change shows only after a call with
    // SWP_FRAMECHANGED.
    SetWindowPos(m_impl->hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return true;
}

void Window::set_opacity(double opacity) {
    const LONG_PTR ex = GetWindowLongPtrW(m_impl->hwnd, GWL_EXSTYLE);
    // SetLayeredWindowAttributes works only on a layered window. The style is added once and
    // stays, even when the opacity goes back to 1.
    if ((ex & WS_EX_LAYERED) == 0) SetWindowLongPtrW(m_impl->hwnd, GWL_EXSTYLE, ex | WS_EX_LAYERED);
    // Values outside 0 to 1 are clamped before scaling, so the result fits a byte: 0.5 gives
    // 127.5, rounded to 128, and 1.7 gives 255.
    const auto alpha = static_cast<BYTE>(std::lround(std::clamp(opacity, 0.0, 1.0) * 255));
    SetLayeredWindowAttributes(m_impl->hwnd, 0, alpha, LWA_ALPHA);
}

core::Result<void> Window::set_rounded_shape(int width, int height, int corner_ellipse) {
    if (width <= 0 || height <= 0) return core::Error{"The window has no area to shape."};
    // The region leaves out its right and bottom edges, hence the added 1; otherwise the last
    // column and row would be cut off. It is measured from the window's corner, not the client's,
    // and does not follow later resizes, so the shape must be set again after one.
    HRGN region = CreateRoundRectRgn(0, 0, width + 1, height + 1, corner_ellipse, corner_ellipse);
    if (region == nullptr) return core::Error{"The window could not be shaped."};
    // The window owns the region once this succeeds.
    if (SetWindowRgn(m_impl->hwnd, region, TRUE) == 0) {
        // Saved before DeleteObject, which may overwrite the error code.
        const DWORD error = GetLastError();
        DeleteObject(region);
        return win32_error("The window could not be shaped", error);
    }
    return core::success();
}

}  // namespace platform
