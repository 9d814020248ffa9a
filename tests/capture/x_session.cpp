#include "capture/x_session.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace capture_testing {

namespace {

std::string read_line(platform::ChildProcess& child) {
    std::string line;
    std::uint8_t byte = 0;
    for (;;) {
        auto got = child.read_stdout(std::span<std::uint8_t>(&byte, 1));
        if (!got || *got == 0 || byte == '\n') break;
        line += static_cast<char>(byte);
    }
    return line;
}

std::filesystem::path on_path(const std::string& name) {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        std::filesystem::path p = std::filesystem::path(dir) / name;
        if (std::filesystem::exists(p)) return p;
    }
    return name;
}

// A process's state letter and where it sleeps, from /proc ("Z": it exited).
std::string process_state(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    const std::string state = close != std::string::npos && close + 2 < text.size() ? text.substr(close + 2, 1) : "?";
    std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
    std::string where;
    std::getline(wchan, where);
    return "state " + state + (where.empty() ? "" : " in " + where);
}

}  // namespace

std::string fake_game_path() {
    const char* binary_dir = std::getenv("OSTREL_BINARY_DIR");
    return std::string(binary_dir ? binary_dir : ".") + "/tools/fake-game/ostrel-fake-game";
}

std::string window_text(platform::WindowHandle window) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(window));
    return text;
}

std::string run_tool(const std::vector<std::string>& argv) {
    platform::ProcessSpec setup;
    setup.program = on_path(argv.at(0));
    setup.args.assign(argv.begin() + 1, argv.end());
    setup.std_out = platform::StreamMode::Pipe;
    setup.std_err = platform::StreamMode::Pipe;
    auto run = platform::run_process(setup);
    EXPECT_TRUE(run.ok()) << argv[0] << ": " << (run.ok() ? "" : run.error().message);
    return run.ok() ? run->out : std::string();
}

XSession::XSession(Manager manager, std::string screen) {
    platform::ProcessSpec server;
    server.program = on_path("Xvfb");
    // -displayfd 1: Xvfb picks a free display and tells us its number.
    // -noreset: a server left to reset when its last client goes drops the
    // connections that arrive meanwhile (scripts/with-x-server.sh).
    server.args = {"-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", "-noreset", "-dpi", "96"};
    server.std_out = platform::StreamMode::Pipe;
    auto started = platform::ChildProcess::start(server);
    if (!started) {
        ADD_FAILURE() << started.error().message;
        return;
    }
    m_server.emplace(std::move(started).value());
    m_display = ":" + read_line(*m_server);
    setenv("DISPLAY", m_display.c_str(), 1);
    if (manager == Manager::Openbox) start_openbox();
}

// openbox usually manages the screen within seconds, a minute on a loaded
// machine; in two full test runs one did not (within 30 s, then within
// 90 s) and printed nothing. One that is still not managing after a minute is ended and
// started once more, and what each attempt saw is reported.
void XSession::start_openbox() {
    const auto managing = [] {
        return run_tool({"xprop", "-root", "_NET_CLIENT_LIST"}).find("window id") != std::string::npos;
    };
    std::string seen;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        platform::ProcessSpec wm;
        wm.program = on_path("openbox");
        wm.args = {"--sm-disable"};
        auto wm_started = platform::ChildProcess::start(wm);
        if (!wm_started) {
            ADD_FAILURE() << wm_started.error().message;
            return;
        }
        m_manager.emplace(std::move(wm_started).value());
        if (wait_until(managing, "openbox managing the screen", std::chrono::seconds(60))) {
            if (!seen.empty()) std::fprintf(stderr, "openbox started on the second attempt; %s\n", seen.c_str());
            return;
        }
        seen += "attempt " + std::to_string(attempt) + ": openbox " + process_state(m_manager->id()) +
                ", xprop said \"" + run_tool({"xprop", "-root", "_NET_CLIENT_LIST"}) + "\"; ";
        ::kill(m_manager->id(), SIGKILL);
        (void)m_manager->wait();
        m_manager.reset();
    }
    ADD_FAILURE() << "openbox did not start: " << seen;
}

XSession::~XSession() {
    if (m_manager) {
        ::kill(m_manager->id(), SIGTERM);
        (void)m_manager->wait();
    }
    if (m_server) {
        // SIGTERM lets Xvfb remove its lock file and socket.
        ::kill(m_server->id(), SIGTERM);
        (void)m_server->wait();
    }
}

FakeGame::FakeGame(std::vector<std::string> args) {
    platform::ProcessSpec setup;
    setup.program = fake_game_path();
    setup.args = std::move(args);
    setup.std_out = platform::StreamMode::Pipe;
    auto started = platform::ChildProcess::start(setup);
    if (!started) {
        ADD_FAILURE() << started.error().message;
        return;
    }
    m_process.emplace(std::move(started).value());
    m_pid = static_cast<std::uint32_t>(m_process->id());
    std::string line = read_line(*m_process);
    m_window = std::strtoull(line.c_str(), nullptr, 16);
    EXPECT_NE(m_window, 0u) << "the fake game did not report its window";
}

FakeGame::~FakeGame() { close(); }

void FakeGame::close() {
    if (!m_process) return;
    ::kill(m_process->id(), SIGTERM);
    (void)m_process->wait();
    m_process.reset();
}

}  // namespace capture_testing
