// The setup window's own event loop and window, over the platform's shell.

#include <fmt/format.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "installer/install_job.h"
#include "installer/os_text.h"
#include "installer/setup_paint.h"
#include "installer/setup_window.h"
#include "paint/graphics_resources.h"
#include "platform/process.h"
#include "platform/thread.h"

namespace installer {

namespace {

// Joins the platform's event loop to the setup logic. Each loop call lends its ActiveEventLoop to
// m_loop, hands the event on with this object as the SetupHost, and clears m_loop again. The
// install runs on a worker thread that gets copies and no access to m_app; it reports back by
// posting events through the proxy.
class SetupLoop final : public platform::ApplicationHandler<SetupEvent>, public SetupHost {
  public:
    SetupLoop(SetupApp app, platform::EventLoopProxy<SetupEvent> proxy)
        : m_app(std::move(app)), m_proxy(std::move(proxy)) {}

    std::optional<std::string> run_error() const { return m_app.run_error; }

    // ---- The loop's calls
    void resumed(platform::ActiveEventLoop& loop) override {
        // A later resume finds the window open and must not make a second one.
        if (m_window) return;
        m_loop = &loop;
        open_window(loop);
        m_loop = nullptr;
    }

    void window_event(platform::ActiveEventLoop& loop, platform::WindowId id, platform::WindowEvent event) override {
        if (!m_window || m_window->id() != id) return;
        m_loop = &loop;
        handle_setup_window_event(m_app, *this, event);
        m_loop = nullptr;
    }

    void user_event(platform::ActiveEventLoop& loop, SetupEvent event) override {
        m_loop = &loop;
        handle_setup_event(m_app, *this, std::move(event));
        m_loop = nullptr;
    }

    void about_to_wait(platform::ActiveEventLoop& loop) override {
        m_loop = &loop;
        const bool minimized = m_window && m_window->is_minimized();
        // When no time is returned, the loop's wait is left as it was.
        if (auto until = run_setup_idle_tasks(m_app, *this, minimized)) loop.set_wait_until(*until);
        m_loop = nullptr;
    }

    // ---- SetupHost
    bool has_window() const override { return m_window.has_value(); }
    double scale_factor() const override { return m_window ? m_window->scale_factor() : 1; }
    platform::Instant now() const override { return platform::Instant::clock::now(); }
    void request_redraw() override {
        if (m_window) m_window->request_redraw();
    }
    void exit_loop() override {
        // m_loop is set only while a loop call runs, so at other times this does nothing.
        if (m_loop) m_loop->exit();
    }
    void minimize() override {
        if (m_window) m_window->set_minimized(true);
    }
    void start_drag(double x, double y) override {
        // A window manager that refuses the move leaves the window where it is.
        if (m_window) (void)m_window->drag_window(x, y);
    }
    void set_hand_cursor(bool hand) override {
        if (m_window) m_window->set_cursor(hand ? platform::PointerShape::Hand : platform::PointerShape::Arrow);
    }
    void start_install(const InstallPaths& paths, bool desktop_shortcut) override {
        auto proxy = m_proxy.clone();
        auto job = std::make_shared<InstallJob>();
        auto started = m_install.start([paths, desktop_shortcut, proxy, job] {
            install_worker(paths, desktop_shortcut, [&proxy, &job](SetupEvent e) {
                // The result is stored before the event is posted, because posting moves the event
                // away and can come after the loop has ended; wait_for_install then still gets the
                // result. The inner lambda can capture by reference, since proxy and job live in
                // the outer one for the whole run.
                if (auto* finished = std::get_if<SetupFinished>(&e)) job->finish(finished->result);
                (void)proxy.post(std::move(e));
            });
        });
        // Without a worker the job never runs: report it as its failure.
        if (!started) {
            const core::Error error = started.take_error();
            // Stored in the job as well as posted, so that wait_for_install finds a result and
            // does not wait for ever.
            job->finish(error);
            (void)m_proxy.post(SetupFinished{error});
        }
        m_job = std::move(job);
    }

    // The loop can end under a running job (its window destroyed by another
    // program, a frame that can no longer be shown). The job is never cut
    // short: it finishes or rolls back, and a failure the window did not get
    // to show is the one the member must see. Its thread is joined here.
    core::Result<void> wait_for_install() {
        m_install.end();
        if (!m_job) return core::success();
        auto result = m_job->wait();
        // Another phase means the window has already moved on to the outcome, and returning the
        // error again would report it twice.
        if (m_app.phase.kind != SetupPhaseKind::Installing) return core::success();
        return result;
    }
    core::Result<void> launch_installed_app(const InstallPaths& paths) override { return launch_installed_copy(paths); }
    core::Result<void> present_frame(SetupApp& app) override {
        // A frame asked for before open_window has filled both is skipped and counts as success.
        if (!m_window || !m_resources) return core::success();
        const platform::PhysicalSize size = m_window->inner_size();
        if (size.width <= 0 || size.height <= 0) return core::success();
        // The painting divides the pixel size by this scale, so a zero or negative one is replaced
        // by 1.
        const double scale = m_window->scale_factor() > 0 ? m_window->scale_factor() : 1;
        const SetupView view = make_setup_view(app, now());
        auto surface = render_setup_window(*m_resources, size.width, size.height, static_cast<float>(scale), app, view);
        if (!surface) return surface.take_error();
        return m_window->present(surface->data(), surface->width(), surface->height(),
                                 static_cast<std::size_t>(surface->stride()));
    }

    core::Result<void> check_window() override {
        if (!m_window) return core::success();
        return m_window->check_exists();
    }

  private:
    // Carries one install's result from the thread that finishes it to the thread that waits. An
    // empty m_result means that no result has come yet.
    class InstallJob {
      public:
        void finish(core::Result<void> result) {
            std::lock_guard lock(m_mutex);
            m_result = std::move(result);
            m_done.notify_all();
        }
        core::Result<void> wait() {
            std::unique_lock lock(m_mutex);
            // The condition covers a finish that came before the wait as well as a wake-up without
            // one.
            m_done.wait(lock, [this] { return m_result.has_value(); });
            return *m_result;
        }

      private:
        std::mutex m_mutex;
        std::condition_variable m_done;
        std::optional<core::Result<void>> m_result;
    };

    // Keeps the text for run_setup_window, which returns it as the error after the loop has ended.
    void fail(platform::ActiveEventLoop& loop, std::string text) {
        m_app.run_error = std::move(text);
        loop.exit();
    }

    // The graphics resources come first, since the icon is drawn with them. Both members are
    // filled only once the window exists, so an earlier failure leaves m_window empty.
    void open_window(platform::ActiveEventLoop& loop) {
        auto resources = paint::init_graphics_resources();
        if (!resources) return fail(loop, resources.error().message);
        platform::WindowAttributes attributes;
        attributes.title = kSetupTitle;
        attributes.width = kSetupWidth;
        attributes.height = kSetupHeight;
        attributes.decorations = false;
        attributes.resizable = false;
        attributes.dark_theme = true;
        // The icon is optional: if it cannot be drawn, the window opens without it.
        if (auto rgba = paint::render_window_icon(*resources))
            attributes.icon = platform::WindowIcon{64, 64, std::move(*rgba)};
        auto window = loop.create_window(attributes);
        if (!window) return fail(loop, window.error().message);
        m_resources.emplace(std::move(resources).value());
        m_window.emplace(std::move(window).value());
        // Painted here and not left to the first redraw, so a frame that cannot be shown ends the
        // loop at once with its message.
        auto shown = present_frame(m_app);
        if (!shown) return fail(loop, shown.error().message);
        m_window->request_redraw();
    }

    SetupApp m_app;
    platform::EventLoopProxy<SetupEvent> m_proxy;
    // The window goes before the resources it was painted with.
    std::optional<paint::GraphicsResources> m_resources;
    std::optional<platform::Window> m_window;
    platform::ActiveEventLoop* m_loop = nullptr;
    // Shared with the worker's lambda. A further install replaces it with a new job, so
    // wait_for_install asks the latest one.
    std::shared_ptr<InstallJob> m_job;
    // The install job's one thread.
    platform::Workers m_install{"setup-install", 1};
};

}  // namespace

core::Result<void> run_setup_window(InstallPaths paths, DesktopShortcut desktop_shortcut, OfferOpen offer_open) {
    auto loop = platform::EventLoop<SetupEvent>::create();
    if (!loop) return loop.take_error();
    SetupLoop handler(make_setup_app(std::move(paths), desktop_shortcut, offer_open, platform::Instant::clock::now()),
                      loop->create_proxy());
    auto ran = loop->run(handler);
    // Comes before ran is looked at, so the worker is waited for even when the loop failed, and an
    // install failure is returned ahead of the loop's own error.
    TRY(handler.wait_for_install());
    if (!ran) return ran;
    if (auto error = handler.run_error()) return core::Error{*error};
    return core::success();
}

}  // namespace installer
