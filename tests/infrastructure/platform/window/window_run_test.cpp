// The desktop entry's handle: what `setup` gets reaches the window while the loop runs, and a
// job that finishes after the shell is gone has its calls dropped instead of reaching it.

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "infrastructure/platform/window/window_shell.hpp"
#include "window_support.hpp"

namespace {

using window_support::RefusingInvoker;

TEST(WindowShellRun, TheSetupHandleOutlivesTheShellAndDropsLateCalls) {
    if (!window_support::has_display())
        TALVIK_SKIP_MISSING_PROGRAM("no display (run under xvfb-run)");
    window_support::UserFolders folders;

    RefusingInvoker invoker;
    const context::AppContext ctx = context::generate_context();
    platform::AppHandle* kept = nullptr;
    static std::vector<std::string> titles;  // read on the loop, just before the windows close
    titles.clear();

    window_shell::run(invoker, ctx, [&](platform::AppHandle& app) {
        kept = &app;
        app.set_window_title("main", "TALVIK Café");
        // Runs after the title (a lower priority), then closes every window, which ends the loop.
        g_idle_add_full(
            G_PRIORITY_DEFAULT_IDLE,
            [](gpointer) -> gboolean {
                GList* all = gtk_window_list_toplevels();
                std::vector<GtkWidget*> shells_windows;  // not GTK's own pop-ups
                for (GList* w = all; w != nullptr; w = w->next) {
                    if (gtk_window_get_window_type(GTK_WINDOW(w->data)) != GTK_WINDOW_TOPLEVEL)
                        continue;
                    const char* t = gtk_window_get_title(GTK_WINDOW(w->data));
                    titles.emplace_back(t != nullptr ? t : "");
                    shells_windows.push_back(GTK_WIDGET(w->data));
                }
                g_list_free(all);
                for (GtkWidget* w : shells_windows) gtk_widget_destroy(w);
                return G_SOURCE_REMOVE;
            },
            nullptr, nullptr);
    });

    ASSERT_NE(kept, nullptr);
    EXPECT_NE(std::find(titles.begin(), titles.end(), "TALVIK Café"), titles.end())
        << "the title reached the window while it was there";
    // A job still in flight at shutdown: the shell is gone, its calls go nowhere.
    std::thread([&] {
        kept->set_window_title("main", "too late");
        kept->emit("inbound-order-received", 1);
    }).join();
}

}  // namespace
