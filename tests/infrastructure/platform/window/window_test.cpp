// The real window under a real display (xvfb-run gives the test one): the main window appears
// with its title, its page comes from the embedded front end, the page's command call gets its
// reply, and events reach the page that subscribed.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "infrastructure/platform/window/window_shell.hpp"
#include "window_support.hpp"

namespace {

using namespace std::chrono_literals;

constexpr const char* kHealth =
    R"({"success":true,"data":{"isHealthy":true,"journalMode":"wal","foreignKeysEnabled":true,)"
    R"("busyTimeoutMs":5000,"synchronousMode":2,"appliedMigrationsCount":39,"databasePath":"/x/data.db"},)"
    R"("error":null})";

constexpr const char* kDiagnostics =
    R"({"success":true,"data":{"callerThreadId":"1","workerThreadId":"2","isIsolatedFromMain":true,)"
    R"("executionDurationMs":0},"error":null})";
constexpr const char* kAdminExists = R"({"success":true,"data":true,"error":null})";

// Answers the page's three start-up calls from another thread, as the router does; refuses the
// rest.
class FakeInvoker : public platform::Invoker {
public:
    ~FakeInvoker() override {
        for (auto& t : workers_) t.join();
    }
    void invoke(const std::string& command, nlohmann::json args,
                platform::InvokeCallback done) override {
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(command + " " + args.dump());
        }
        workers_.emplace_back([command, done = std::move(done)] {
            if (command == "get_database_health") {
                done({false, kHealth});
            } else if (command == "get_thread_diagnostics") {
                done({false, kDiagnostics});
            } else if (command == "check_admin_exists") {
                done({false, kAdminExists});
            } else {
                done({true, "Command " + command + " not found"});
            }
        });
    }
    std::vector<std::string> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> calls_;
    std::vector<std::thread> workers_;
};

using window_support::spin_until;

// Runs a script in the main window's page and waits for its result (JSON text).
std::string evaluate(window_shell::Shell& shell, const std::string& script) {
    bool finished = false;
    std::string out;
    shell.run_javascript("main", script, [&](bool ok, std::string result) {
        out = ok ? std::move(result) : "ERROR: " + result;
        finished = true;
    });
    spin_until([&] { return finished; });
    return out;
}

// Polls a script until it yields `expected`; returns the last result.
std::string wait_for(window_shell::Shell& shell, const std::string& script,
                     const std::string& expected) {
    std::string last;
    spin_until([&] {
        last = evaluate(shell, script);
        if (last == expected) return true;
        std::this_thread::sleep_for(50ms);
        return false;
    });
    return last;
}

// Calls the page's message handler directly and yields what the call returned or the refusal.
std::string post_from_page(window_shell::Shell& shell, const std::string& message) {
    evaluate(shell,
             "window.__posted = undefined; window.webkit.messageHandlers.talvik.postMessage(" +
                 message +
                 ").then(v => { window.__posted = 'ok:' + JSON.stringify(v); },"
                 " e => { window.__posted = 'refused:' + (e instanceof Error ? e.message : "
                 "String(e)); }); 0");
    std::string last;
    spin_until([&] {
        last = evaluate(shell, "window.__posted === undefined ? null : window.__posted");
        return last != "null";
    });
    return last;
}

TEST(WindowShell, MainWindowLoadsTheEmbeddedPageAndAnswersItsCalls) {
    if (!window_support::has_display())
        TALVIK_SKIP_MISSING_PROGRAM("no display (run under xvfb-run)");
    window_support::UserFolders folders;
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));

    FakeInvoker invoker;
    const context::AppContext ctx = context::generate_context();
    window_shell::Shell shell(invoker, ctx);

    struct Seen {
        std::optional<std::string> title, uri;
        bool visible = false;
        std::string document_title, lang_dir, health_state, health_text, eval_blocked;
        std::string bar_refused, unknown_shell_call, rejected_command, listen, event_payload;
        std::string after_unlisten;
    } seen;

    shell.run([&](window_shell::Shell& s) {
        spin_until([&] { return s.window_visible("main"); });
        seen.visible = s.window_visible("main");
        seen.title = s.window_title("main");

        // The page's own start-up calls, answered on another thread: the header's health mark.
        seen.health_state = wait_for(
            s, "document.querySelector('.health-dot.is-healthy') ? 'ready' : null", "\"ready\"");
        seen.uri = s.page_uri("main");
        seen.document_title = evaluate(s, "document.title");
        seen.lang_dir =
            evaluate(s, "document.documentElement.lang + '/' + document.documentElement.dir");
        seen.health_text = evaluate(s, "document.querySelector('.health-dot').title");
        // The policy header came with the page: no eval.
        seen.eval_blocked = evaluate(
            s,
            "(() => { try { eval('1'); return 'allowed'; } catch (e) { return 'blocked'; } })()");

        seen.rejected_command = post_from_page(s, "{command: 'no_such_command', args: {a: 1}}");
        seen.unknown_shell_call = post_from_page(s, "{command: 'shell:open_window', args: {}}");

        // Events: the main page subscribes, an event from another thread arrives as a DOM event.
        evaluate(s,
                 "window.__events = []; window.addEventListener('talvik-shell-event',"
                 " e => window.__events.push(e.detail)); 0");
        seen.listen =
            post_from_page(s, "{command: 'shell:listen', args: {event: 'inbound-order-received'}}");
        std::thread([&] {
            s.emit("not-subscribed", 1);
            s.emit("inbound-order-received",
                   nlohmann::ordered_json{{"orderNumber", "ON-7"}, {"totalCents", 1250}});
        }).join();
        seen.event_payload = wait_for(
            s, "window.__events.length ? JSON.stringify(window.__events) : null",
            R"("[{\"event\":\"inbound-order-received\",\"payload\":{\"orderNumber\":\"ON-7\",\"totalCents\":1250}}]")");
        post_from_page(s, "{command: 'shell:unlisten', args: {event: 'inbound-order-received'}}");
        s.emit("inbound-order-received", 2);
        spin_until([] { return false; }, 1s);
        seen.after_unlisten = evaluate(s, "window.__events.length");

        // Titles set from another thread land on the main loop.
        std::thread([&] { s.set_window_title("main", "TALVIK Café"); }).join();
        spin_until([&] { return s.window_title("main") == "TALVIK Café"; }, 10s);
        s.quit();
    });

    EXPECT_TRUE(seen.visible);
    EXPECT_EQ(seen.title, "TALVIK");
    EXPECT_EQ(seen.uri, "talvik://localhost/index.html");
    EXPECT_EQ(seen.document_title, "\"TALVIK Café - POS\"");
    EXPECT_EQ(seen.lang_dir, "\"ar/rtl\"");
    EXPECT_EQ(seen.health_state, "\"ready\"");
    EXPECT_NE(seen.health_text.find("قاعدة البيانات سليمة"), std::string::npos) << seen.health_text;
    EXPECT_EQ(seen.eval_blocked, "\"blocked\"");
    EXPECT_EQ(seen.rejected_command, "\"refused:Command no_such_command not found\"");
    EXPECT_EQ(seen.unknown_shell_call,
              "\"refused:shell:open_window is not allowed for the page of window main\"");
    EXPECT_EQ(seen.listen, "\"ok:null\"");
    EXPECT_EQ(seen.after_unlisten, "1");
    EXPECT_EQ(shell.window_title("main"), "TALVIK Café");

    const auto calls = invoker.calls();
    const auto called = [&](const std::string& call) {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    };
    EXPECT_TRUE(called("get_database_health {}"));
    EXPECT_TRUE(called("no_such_command {\"a\":1}"));
}

// The dialog a start that cannot go on shows: right to left, and nothing on it in the system's
// language (GTK's stock "Close" reads English on most tills).
TEST(WindowShell, TheRefusalDialogReadsArabicAndCloses) {
    if (!window_support::has_display())
        TALVIK_SKIP_MISSING_PROGRAM("no display (run under xvfb-run)");
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    GtkWidget* dialog = window_shell::refusal_dialog("البرنامج مفتوح بالفعل");
    EXPECT_EQ(gtk_widget_get_direction(dialog), GTK_TEXT_DIR_RTL);
    std::vector<std::string> buttons;
    GtkWidget* close = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE);
    ASSERT_NE(close, nullptr);
    GList* siblings = gtk_container_get_children(GTK_CONTAINER(gtk_widget_get_parent(close)));
    for (GList* at = siblings; at != nullptr; at = at->next) {
        if (GTK_IS_BUTTON(at->data))
            buttons.emplace_back(gtk_button_get_label(GTK_BUTTON(at->data)));
    }
    g_list_free(siblings);
    EXPECT_EQ(buttons, std::vector<std::string>{"إغلاق"});
    gtk_widget_destroy(dialog);
}

}  // namespace
