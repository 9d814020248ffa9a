// Finding the game window: the title and executable rules as a table, then
// the search on a real X server with and without a window manager.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "capture/x_session.h"
#include "platform/game_window.h"

namespace {

using capture_testing::FakeGame;
using capture_testing::run_tool;
using capture_testing::wait_until;
using capture_testing::window_text;
using capture_testing::XSession;

TEST(GameWindowRules, TitleAndExecutable) {
    struct Row {
        const char* title;
        const char* file;
        bool title_matches;
        bool exe_matches;
    };
    const Row rows[] = {
        {"  Garry's Mod (x64)", "hl2.exe", true, true},
        {"GARRY'S MOD", "GMOD.EXE", true, true},
        {"garry's mod", "hl2_linux", true, true},
        {"Garry's Mod\t\n", "gmod", true, true},
        {"\u3000Garry's Mod", "hl2.exe", true, true},   // ideographic space is white space
        {"Garry\u2019s Mod", "hl2.exe", false, false},  // typographic apostrophe
        {"Garry's Mod", "garrysmod.exe", true, false},
        {"Garry's Mod", "hl2.exe.bak", true, false},
        {"Garry's Mod", "xhl2.exe", true, false},
        {"Half-Life 2", "hl2.exe", false, false},
        {"Garry's Mo", "hl2.exe", false, false},  // 10 bytes
        {"", "hl2.exe", false, false},
        {"   ", "hl2.exe", false, false},
        {"Garry's Modding Tools", "hl2.exe", true, true},  // the rule is a prefix
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.title) + " / " + row.file);
        EXPECT_EQ(platform::title_is_game(row.title), row.title_matches);
        EXPECT_EQ(platform::exe_is_game(row.title, row.file), row.exe_matches);
    }
}

TEST(GameWindowRules, BoundedTitle) {
    EXPECT_EQ(platform::bounded_title("Garry's Mod"), "Garry's Mod");
    EXPECT_EQ(platform::bounded_title("a\xff"
                                      "b"),
              "a\uFFFD"
              "b");
    EXPECT_EQ(platform::bounded_title("\xed\xa0\x80"), "\uFFFD\uFFFD\uFFFD");  // an encoded surrogate
    std::string long_title(300, 'x');
    EXPECT_EQ(platform::bounded_title(long_title).size(), 259u);
    // An astral character counts as two units and is not split.
    std::string astral = std::string(258, 'x') + "\U0001F600";
    EXPECT_EQ(platform::bounded_title(astral), std::string(258, 'x'));
}

TEST(GameWindowSearch, WithoutWindowManager) {
    XSession x;
    EXPECT_FALSE(platform::locate_game_window().has_value());

    FakeGame other({"--title", "Half-Life 2", "--position", "0,0"});
    FakeGame wrong_exe({"--comm", "garrysmod.exe", "--position", "50,50"});
    FakeGame typographic({"--title", "Garry\u2019s Mod", "--position", "60,60"});
    EXPECT_FALSE(platform::locate_game_window().has_value());
    EXPECT_FALSE(platform::find_game_window(wrong_exe.window()).has_value());

    FakeGame game({"--title", "  Garry's Mod (x64)", "--comm", "hl2.exe"});
    auto found = platform::locate_game_window();
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, game.game());
    EXPECT_EQ(platform::find_game_window(game.window()), game.game());
    EXPECT_TRUE(platform::game_window_is_usable(game.game()));
    EXPECT_FALSE(platform::game_window_is_usable({game.window(), game.pid() + 1}));

    // A hidden game window is not the game.
    run_tool({"xdotool", "windowunmap", "--sync", window_text(game.window())});
    EXPECT_FALSE(platform::find_game_window(game.window()).has_value());
    EXPECT_FALSE(platform::locate_game_window().has_value());
    EXPECT_FALSE(platform::game_window_is_usable(game.game()));
    run_tool({"xdotool", "windowmap", "--sync", window_text(game.window())});
    EXPECT_TRUE(platform::locate_game_window().has_value());

    game.close();
    EXPECT_FALSE(platform::find_game_window(game.window()).has_value());
    EXPECT_FALSE(platform::game_window_is_usable(game.game()));
    EXPECT_FALSE(platform::locate_game_window().has_value());
}

TEST(GameWindowSearch, UnderOpenbox) {
    XSession x(XSession::Manager::Openbox);
    FakeGame first({"--title", "Garry's Mod", "--comm", "gmod.exe"});
    FakeGame second({"--title", "GARRY'S MOD", "--comm", "hl2_linux"});
    FakeGame other({"--title", "Half-Life 2"});
    // The manager reparents clients into frames and lists them.
    ASSERT_TRUE(wait_until(
        [&] {
            return run_tool({"xprop", "-root", "_NET_CLIENT_LIST"}).find(window_text(other.window())) !=
                   std::string::npos;
        },
        "the other window in the client list"));

    for (const FakeGame* game : {&first, &second}) {
        run_tool({"xdotool", "windowactivate", "--sync", window_text(game->window())});
        ASSERT_TRUE(wait_until([&] { return platform::foreground_window() == game->window(); }, "the game in front"));
        // The foreground game wins over an earlier one in the client list.
        EXPECT_EQ(platform::locate_game_window(), game->game());
    }
    // With something else in the foreground, the first listed game.
    run_tool({"xdotool", "windowactivate", "--sync", window_text(other.window())});
    ASSERT_TRUE(
        wait_until([&] { return platform::foreground_window() == other.window(); }, "the other window in front"));
    EXPECT_EQ(platform::locate_game_window(), first.game());

    // A minimised game is not the game. "--sync" returns once the window is
    // unmapped; openbox marks it iconic a moment later.
    run_tool({"xdotool", "windowminimize", "--sync", window_text(first.window())});
    EXPECT_TRUE(wait_until([&] { return !platform::find_game_window(first.window()).has_value(); },
                           "the minimised game passed over"));
    EXPECT_FALSE(platform::game_window_is_usable(first.game()));
    EXPECT_EQ(platform::locate_game_window(), second.game());
}

// The watcher gives the search's answer, learning of every change that
// matters from the server: a game that appears, is hidden, retitled, shown
// again, minimised or closed. Events arrive a moment after the change, so
// each step waits for the answer.
TEST(GameWatcher, FollowsTheGameWithoutWindowManager) {
    XSession x;
    platform::GameWatcher watcher;
    EXPECT_FALSE(watcher.find().has_value());
    FakeGame other({"--title", "Half-Life 2", "--position", "0,0"});
    std::optional<FakeGame> game;
    game.emplace();
    ASSERT_TRUE(wait_until([&] { return watcher.find() == game->game(); }, "the watcher to find the game"));
    EXPECT_EQ(watcher.find(), platform::locate_game_window());

    run_tool({"xdotool", "windowunmap", "--sync", window_text(game->window())});
    EXPECT_TRUE(wait_until([&] { return !watcher.find().has_value(); }, "the watcher to lose the unmapped game"));
    run_tool({"xdotool", "windowmap", "--sync", window_text(game->window())});
    EXPECT_TRUE(wait_until([&] { return watcher.find() == game->game(); }, "the watcher to find the mapped game"));

    const auto set_title = [](platform::WindowHandle window, const std::string& title) {
        run_tool({"xprop", "-id", window_text(window), "-f", "_NET_WM_NAME", "8u", "-set", "_NET_WM_NAME", title});
    };
    set_title(game->window(), "Half-Life 2");
    EXPECT_TRUE(wait_until([&] { return !watcher.find().has_value(); }, "the watcher to lose the renamed game"));
    // The other window turns into the game.
    set_title(other.window(), "Garry's Mod");
    EXPECT_TRUE(wait_until([&] { return watcher.find() == other.game(); }, "the watcher to find the renamed window"));
    set_title(other.window(), "Half-Life 2");
    set_title(game->window(), "Garry's Mod");
    EXPECT_TRUE(
        wait_until([&] { return watcher.find() == game->game(); }, "the watcher to find the game by its title"));

    game.reset();
    EXPECT_TRUE(wait_until([&] { return !watcher.find().has_value(); }, "the watcher to lose the closed game"));
    EXPECT_FALSE(platform::locate_game_window().has_value());
}

TEST(GameWatcher, FollowsTheGameUnderOpenbox) {
    XSession x(XSession::Manager::Openbox);
    platform::GameWatcher watcher;
    EXPECT_FALSE(watcher.find().has_value());
    FakeGame game({"--title", "Garry's Mod", "--comm", "gmod.exe"});
    ASSERT_TRUE(wait_until([&] { return watcher.find() == game.game(); }, "the watcher to find the game"));
    run_tool({"xdotool", "windowminimize", "--sync", window_text(game.window())});
    EXPECT_TRUE(wait_until([&] { return !watcher.find().has_value(); }, "the watcher to lose the minimised game"));
    run_tool({"xdotool", "windowactivate", "--sync", window_text(game.window())});
    EXPECT_TRUE(wait_until([&] { return watcher.find() == game.game(); }, "the watcher to find the restored game"));
}

// The questions the overlay asks on every turn, on the watcher's kept
// connection, give the answers of the one-shot calls at every step.
TEST(GameWatcher, ForegroundAndUsableOnItsConnection) {
    XSession x(XSession::Manager::Openbox);
    platform::GameWatcher watcher;
    FakeGame game({"--title", "Garry's Mod", "--comm", "gmod.exe"});
    FakeGame other({"--title", "Half-Life 2"});
    const auto agrees = [&] {
        const auto front = platform::foreground_window();
        EXPECT_EQ(watcher.foreground_game(), front ? platform::find_game_window(*front) : std::nullopt);
        EXPECT_EQ(watcher.is_usable(game.game()), platform::game_window_is_usable(game.game()));
    };
    run_tool({"xdotool", "windowactivate", "--sync", window_text(game.window())});
    ASSERT_TRUE(wait_until([&] { return platform::foreground_window() == game.window(); }, "the game in front"));
    EXPECT_EQ(watcher.foreground_game(), game.game());
    EXPECT_TRUE(watcher.is_usable(game.game()));
    EXPECT_FALSE(watcher.is_usable({game.window(), game.pid() + 1}));
    agrees();

    run_tool({"xdotool", "windowactivate", "--sync", window_text(other.window())});
    ASSERT_TRUE(
        wait_until([&] { return platform::foreground_window() == other.window(); }, "the other window in front"));
    EXPECT_FALSE(watcher.foreground_game().has_value());
    EXPECT_TRUE(watcher.is_usable(game.game()));
    agrees();

    run_tool({"xdotool", "windowminimize", "--sync", window_text(game.window())});
    // xdotool returns once the window is unmapped; the window manager marks
    // it iconic a moment later.
    EXPECT_TRUE(wait_until([&] { return !watcher.is_usable(game.game()); }, "the minimised game to be unusable"));
    agrees();
    // The answers read in between leave the periodic search intact.
    EXPECT_FALSE(watcher.find().has_value());

    game.close();
    EXPECT_FALSE(watcher.is_usable(game.game()));
    EXPECT_FALSE(watcher.foreground_game().has_value());
}

}  // namespace
