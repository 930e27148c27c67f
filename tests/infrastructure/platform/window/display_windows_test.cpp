// The display windows of the real shell under a real display (xvfb-run gives the test one
// screen of 1920 × 1080): a window built with its page address and title, the monitors from
// GDK, work asked from another thread carried out on the main loop, and the close request.

#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "infrastructure/platform/window/window_shell.hpp"
#include "window_support.hpp"

namespace {

using namespace std::chrono_literals;

using window_support::RefusingInvoker;
using window_support::spin_until;

// What the loop callback observes is stored in `seen` and judged only after run() returns, so the
// expectations never run in the middle of the loop.
TEST(DisplayWindows, ABarWindowOpensWithItsAddressOnTheListedMonitorAndCloses) {
    if (!window_support::has_display())
        TALVIK_SKIP_MISSING_PROGRAM("no display (run under xvfb-run)");
    window_support::UserFolders folders;
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));

    RefusingInvoker invoker;
    const context::AppContext ctx = context::generate_context();
    // The shell is declared after the folders, the invoker and the context, so it is destroyed
    // before the things it was built on.
    window_shell::Shell shell(invoker, ctx);
    const std::string token = "3f2b8c1e-0000-4000-8000-00000000abcd";

    struct Seen {
        bool built = false, visible = false, listed_from_thread = false, closed = false;
        std::optional<std::string> uri, title;
        std::string duplicate;
        std::size_t monitors = 0;
        std::uint32_t width = 0, height = 0;
        bool main_monitor_known = false;
    } seen;

    shell.run([&](window_shell::Shell& s) {
        platform::DisplayWindows& windows = *s.display_windows();
        // The result is dropped: after spin_until's 60 seconds the test goes on, and a missing
        // window shows up in the later expectations.
        spin_until([&] { return s.window_visible("main"); });
        seen.built =
            windows.build({"bar", "index.html#bar/" + token, "TALVIK Café - شاشة البار", 1280, 800})
                .has_value();
        spin_until([&] { return s.window_visible("bar"); });
        seen.visible = s.window_visible("bar");
        seen.uri = s.page_uri("bar");
        seen.title = s.window_title("bar");
        // The label `bar` is already taken, so this build must fail. The text "built twice" can
        // never match the expected error, so an unexpected success is reported too.
        const auto again = windows.build({"bar", "index.html", "x", 10, 10});
        seen.duplicate = again ? "built twice" : again.error();

        // Asked from another thread, as the commands do, while this loop keeps running.
        std::atomic<bool> done{false};
        std::thread asker([&] {
            const auto all = windows.monitors(std::string("main"));
            if (all && !all->empty()) {
                seen.monitors = all->size();
                seen.width = all->front().width;
                seen.height = all->front().height;
            }
            const auto on = windows.monitor_of("main");
            // Two layers are checked: `on` says the call succeeded, `on->has_value()` that it
            // found a monitor.
            seen.main_monitor_known = on && on->has_value();
            seen.listed_from_thread = windows.has_window("bar");
            (void)windows.move("bar", 0, 0);
            if (all && !all->empty()) (void)windows.fullscreen_on("bar", all->front());
            (void)windows.request_close("bar");
            done = true;
        });
        // The asker's calls are carried out on this thread's loop, so the loop has to keep turning
        // until `done`. Joining first would stop the very loop they depend on.
        spin_until([&] { return done.load(); });
        asker.join();
        // request_close only asks, so the loop runs on until the label is no longer listed.
        spin_until([&] { return !windows.has_window("bar"); });
        seen.closed = !windows.has_window("bar");
        s.quit();
    });

    EXPECT_TRUE(seen.built);
    EXPECT_TRUE(seen.visible);
    EXPECT_EQ(seen.uri, "talvik://localhost/index.html#bar/" + token);
    EXPECT_EQ(seen.title, "TALVIK Café - شاشة البار");
    EXPECT_EQ(seen.duplicate, "a window with label `bar` already exists");
    EXPECT_EQ(seen.monitors, 1u);
    EXPECT_EQ(seen.width, 1920u);
    EXPECT_EQ(seen.height, 1080u);
    EXPECT_TRUE(seen.main_monitor_known);
    EXPECT_TRUE(seen.listed_from_thread);
    EXPECT_TRUE(seen.closed);
}

}  // namespace
