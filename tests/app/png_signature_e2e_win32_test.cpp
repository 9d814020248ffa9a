// Choosing a PNG signature in the Windows program under Wine, as a member
// does it: on the seal step of a record, the signature field offers "Choose
// a PNG file", which opens the system's file-open dialog (Wine's comdlg32
// draws it as X windows). The member types the file's name into the
// dialog's name box and presses Enter, or presses Escape, with keys that
// come through the X server (xdotool). What the window then shows is read
// from the test build's published status line and signature.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base64.h"
#include "platform/fs.h"
#include "program_win32.h"
#include "testing/dev_panel.h"
#include "testing/temp_dir.h"
#include "testing/wait.h"

namespace {

using namespace program_win32;
using testing_support::wait_until;

// A 1x1 PNG.
constexpr std::string_view kPngBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

std::wstring widen(std::string_view ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// The texts of a window's children of one class, in order.
std::vector<std::wstring> child_texts(HWND parent, std::wstring_view class_name) {
    struct Search {
        std::wstring_view class_name;
        std::vector<std::wstring> texts;
    } search{class_name, {}};
    EnumChildWindows(
        parent,
        [](HWND child, LPARAM context) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(context);
            wchar_t name[64] = {};
            GetClassNameW(child, name, 64);
            if (std::wstring_view(name) != s.class_name) return TRUE;
            // Asked of the control itself: GetWindowTextW reads only the
            // caption of another process's window, not what was typed.
            wchar_t text[256] = {};
            DWORD_PTR copied = 0;
            if (SendMessageTimeoutW(child, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000,
                                    &copied) != 0)
                s.texts.emplace_back(text);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.texts;
}

// The selected entry of each combo box of the window (the dialog's list of
// file types among them).
std::vector<std::wstring> combo_selections(HWND parent) {
    std::vector<std::wstring> selections;
    struct Search {
        std::vector<std::wstring>* into;
    } search{&selections};
    EnumChildWindows(
        parent,
        [](HWND child, LPARAM context) -> BOOL {
            wchar_t name[64] = {};
            GetClassNameW(child, name, 64);
            if (std::wstring_view(name) != L"ComboBox") return TRUE;
            const LRESULT at = SendMessageW(child, CB_GETCURSEL, 0, 0);
            if (at == CB_ERR) return TRUE;
            const LRESULT length = SendMessageW(child, CB_GETLBTEXTLEN, static_cast<WPARAM>(at), 0);
            if (length == CB_ERR) return TRUE;
            std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
            SendMessageW(child, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text.data()));
            text.resize(static_cast<std::size_t>(length));
            reinterpret_cast<Search*>(context)->into->push_back(std::move(text));
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return selections;
}

// Keys through the X server, sent to the dialog's X window by name (found
// with --sync, so it waits for the dialog too), never through the X focus,
// which other programs of the run may take meanwhile; sent that way they
// carry no Shift, so what they type is unshifted.
bool send_dialog_keys(const std::string& command) {
    return xdotool("search --sync --onlyvisible --name '^Choose your signature$' " + command);
}

// What the window shows beyond its regions (the test build's
// OSTREL_TEST_SHOWN file).
struct Shown {
    std::string status;
    bool status_is_error = false;
    std::optional<std::string> signature;
    std::string signature_label;
};

std::optional<Shown> read_shown(const std::filesystem::path& file) {
    const auto json = read_published(file);
    if (!json || !json->is_object()) return std::nullopt;
    Shown shown;
    shown.status = json->value("status", std::string());
    shown.status_is_error = json->value("statusIsError", false);
    if (const auto it = json->find("signature"); it != json->end() && it->is_string())
        shown.signature = it->get<std::string>();
    shown.signature_label = json->value("signatureLabel", std::string());
    return shown;
}

}  // namespace

TEST(WindowsPngSignature, ChosenInTheSystemDialogCancelledOrRefused) {
    // Before the member's program, which starts in it, and so gone after.
    testing_support::TempDir files;
    const auto png_bytes = *core::base64_decode(kPngBase64);
    const std::string png(png_bytes.begin(), png_bytes.end());
    testing_support::write_text(files / "my signature.png", png);
    // 500 KB that begin as a PNG does: only the size refuses it.
    testing_support::write_text(files / "large.png", png + std::string(500'000 - png.size(), '\0'));

    Member member(OSTREL_E2E_BROWSER);
    const auto shown_file = member.published / "shown.json";
    auto environment = member.environment();
    environment.push_back("OSTREL_TEST_SHOWN=" + platform::path_to_utf8(shown_file));
    ASSERT_TRUE(member.start_signed_in(environment, files.path()));
    Screen& screen = member.screen;
    ASSERT_TRUE(screen.click("page:CadetTraining"));
    ASSERT_TRUE(screen.click("workflow:ChooseActionType:CADET_TRAINING"));
    ASSERT_TRUE(screen.click("workflow:GoToStep:2")) << "no Seal step";
    // The signature field is below the step's notices.
    const POINT form_area{500, 420};
    const auto field = screen.scroll_to("workflow:OpenChoices:signatureData", form_area);
    ASSERT_TRUE(field) << "no signature field on the Seal step";
    ASSERT_TRUE(screen.click_at(*field));

    struct Step {
        const char* what;
        const char* file;  // nullptr: the member presses Escape
        const char* status;
        const char* label;  // nullptr: no signature yet
        bool picked;        // a signature was taken, which closes the list
    };
    const Step steps[] = {
        {"500 KB", "large.png", "Select a PNG signature under 475 KiB.", nullptr, false},
        // The error goes with the choice that works.
        {"a PNG", "my signature.png", "", "my signature.png", true},
        {"cancelled", nullptr, "", "my signature.png", false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // The dialog runs inside the click's handling: no frame follows
        // until it has closed.
        ASSERT_TRUE(screen.click("workflow:ChoosePngSignature", true));
        HWND dialog = nullptr;
        ASSERT_TRUE(wait_until(
            [&] {
                const auto shown = windows_of(member.program->id(), L"Choose your signature");
                dialog = shown.empty() ? nullptr : shown.front().hwnd;
                return dialog != nullptr;
            },
            "the file-open dialog titled \"Choose your signature\""));
        wchar_t class_name[16] = {};
        GetClassNameW(dialog, class_name, 16);
        EXPECT_EQ(std::wstring_view(class_name), L"#32770");
        EXPECT_EQ(GetWindow(dialog, GW_OWNER), nullptr) << "the dialog has an owner window";
        const auto types = combo_selections(dialog);
        EXPECT_TRUE(std::find(types.begin(), types.end(), L"PNG signature") != types.end())
            << "the dialog offers no \"PNG signature\" files";

        if (step.file) {
            // The dialog opens in the program's working folder, where the
            // files are: their names alone find them.
            const std::wstring name = widen(step.file);
            ASSERT_TRUE(send_dialog_keys("type --window %1 --delay 20 '" + std::string(step.file) + "'"));
            EXPECT_TRUE(wait_until(
                [&] {
                    const auto boxes = child_texts(dialog, L"Edit");
                    return std::find(boxes.begin(), boxes.end(), name) != boxes.end();
                },
                "the typed name in the dialog's file name box"));
            ASSERT_TRUE(send_dialog_keys("key --window %1 Return"));
        } else {
            ASSERT_TRUE(send_dialog_keys("key --window %1 Escape"));
        }
        ASSERT_TRUE(wait_until([&] { return !IsWindow(dialog); }, "the dialog to close"));
        ASSERT_TRUE(screen.caught_up());

        const auto shown = read_shown(shown_file);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->status, step.status);
        EXPECT_EQ(shown->status_is_error, std::string_view(step.status) != "");
        if (step.label) {
            EXPECT_EQ(shown->signature_label, step.label);
            EXPECT_EQ(shown->signature, "data:image/png;base64," + std::string(kPngBase64));
        } else {
            EXPECT_FALSE(shown->signature);
        }
        if (step.picked) {
            const auto again = screen.scroll_to("workflow:OpenChoices:signatureData", form_area);
            ASSERT_TRUE(again && screen.click_at(*again));
        }
    }

    PostMessageW(member.window->hwnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(member.program->wait_exit(), std::optional<int>(0));
}
