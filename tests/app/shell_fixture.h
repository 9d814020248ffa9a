#pragma once
// An application object built as start-up builds it, on an event loop that
// never runs: for tests of the shell's parts. A process can build one loop
// only, so the cases of a test program share it; each case gets an App and a
// data folder of its own.

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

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

inline platform::EventLoop<app::AppEvent>& shared_loop() {
    static platform::EventLoop<app::AppEvent> loop = [] {
        auto created = platform::EventLoop<app::AppEvent>::create();
        if (!created.ok()) throw std::runtime_error(created.error().message);
        return std::move(created).value();
    }();
    return loop;
}

struct ShellFixture {
    testing_support::TempDir data_home;
    std::unique_ptr<app::App> app;

    ShellFixture() {
        setenv("XDG_DATA_HOME", data_home.path().c_str(), 1);
        app = app::build_app(shared_loop().create_proxy(), app::load_startup_files());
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

// The current test case's fixture, built on its first use in the case; the
// previous case's App goes first.
inline ShellFixture& shell() {
    // Built before the fixture, so the loop outlives the last App.
    (void)shared_loop();
    static std::unique_ptr<ShellFixture> fixture;
    static std::string owner;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : std::string();
    if (!fixture || name != owner) {
        fixture.reset();
        fixture = std::make_unique<ShellFixture>();
        owner = std::move(name);
    }
    return *fixture;
}

}  // namespace shell_fixture
