#pragma once
// An application object built as start-up builds it, on an event loop that
// never runs: for tests of the shell's parts. A process can build one loop
// only, so every case of a test program shares the one fixture.

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/run_app.h"
#include "testing/temp_dir.h"

namespace shell_fixture {

// A member signed in for the next hour, as the shell holds one after the
// sign-in; nothing of it reaches a panel.
inline api::SignedIn signed_in_member(std::string name) {
    api::SignedIn member;
    member.session = {"Bearer", "token", core::now_utc() + std::chrono::hours(1)};
    member.profile.name = std::move(name);
    return member;
}

struct ShellFixture {
    testing_support::TempDir data_home;
    std::optional<platform::EventLoop<app::AppEvent>> loop;
    std::unique_ptr<app::App> app;

    ShellFixture() {
        setenv("XDG_DATA_HOME", data_home.path().c_str(), 1);
        auto created = platform::EventLoop<app::AppEvent>::create();
        if (!created.ok()) throw std::runtime_error(created.error().message);
        loop.emplace(std::move(created).value());
        app = app::build_app(loop->create_proxy(), app::load_startup_files());
    }

    void sign_in_as_member() {
        api::SignedIn member;
        member.session = {"Bearer", "token", core::now_utc() + std::chrono::hours(1)};
        member.profile = {core::Json(1001), "Sergeant Mara Quell", "/panel/members/1001"};
        app->account.session = std::move(member);
        // The training-access look-ups would reach for a panel these tests
        // do not run; they count as done.
        app->account.lookup_state = {app::LookupState::Loaded, app::LookupState::Loaded};
    }
};

inline ShellFixture& shell() {
    static ShellFixture fixture;
    return fixture;
}

}  // namespace shell_fixture
