/*
 * Opens GTK windows that each hold a web view and ties their traffic to one main loop. A page's
 * message goes through on_message, either to shell_call, which changes that window's
 * subscriptions, or to the invoker, whose answer returns to the page on the loop. Events travel
 * the other way, as scripts run in the pages that subscribed. Calls from other threads are queued
 * to the loop, and on_loop makes the caller wait where a result is needed. All of this shares
 * State, whose window list belongs to the main thread and so has no lock; queued work reaches it
 * through weak pointers. The order is to construct the shell, run it once and then destroy it, and
 * loop_ended releases threads still waiting at the end.
 */
#include "infrastructure/platform/window/window_shell.hpp"

#include <fmt/core.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "infrastructure/platform/window/detail.hpp"
#include "infrastructure/platform/window/downloads.hpp"

namespace window_shell {

namespace {

// The page's message handler (window.webkit.messageHandlers.talvik) and the DOM event that
// carries events to it.
constexpr std::string_view kMessageHandler = "talvik";
constexpr std::string_view kPageEvent = "talvik-shell-event";

// Runs `fn` on the main loop: at once when called from inside it, else queued to it. (Not
// g_main_context_invoke: from a thread of its own, while the loop is not running, that would
// run `fn` right there, off the main thread.)
void on_main_loop(std::function<void()> fn) {
    // Ownership, not thread identity, is the test: on the main thread before the loop runs nobody
    // owns the context, so `fn` is queued there too.
    if (g_main_context_is_owner(g_main_context_default())) {
        fn();
        return;
    }
    // The queue takes a plain pointer, so the function moves to the heap. The destroy callback
    // passed last frees it when the source goes away, and G_SOURCE_REMOVE makes that happen after
    // one run.
    auto* heap = new std::function<void()>(std::move(fn));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
            (*static_cast<std::function<void()>*>(p))();
            return G_SOURCE_REMOVE;
        },
        heap, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

std::string page_address(std::string_view page) { return fmt::format("{}/{}", kOrigin, page); }

// The slash belongs to the prefix: without it, an address whose host merely begins with the
// origin's text would count as the application's own. A view that has loaded nothing has a null
// address and is not an own page.
bool own_page(WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    return uri != nullptr && std::string_view(uri).starts_with(fmt::format("{}/", kOrigin));
}

// Writes the JSON on one line. With the `replace` handler, bytes that are not valid UTF-8 become
// the replacement character, where the default handler would throw.
std::string json_text(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

// One open window. The vector in State is its lasting owner, while GTK owns the widgets, so
// `widget` and `view` may be used only until the widget's "destroy" signal has removed this entry.
struct Window {
    std::string label;
    GtkWidget* widget = nullptr;
    WebKitWebView* view = nullptr;
    std::set<std::string> listening;  // events the current page subscribed to
};

// Held by a shared pointer so that queued work and signal handlers can keep weak ones and find out
// whether the shell is still there. The invoker and the context are plain references and must live
// longer than this.
struct Shell::State : std::enable_shared_from_this<Shell::State> {
    State(platform::Invoker& inv, const context::AppContext& c) : invoker(inv), ctx(c) {}

    platform::Invoker& invoker;
    const context::AppContext& ctx;
    WebKitWebContext* web_context = nullptr;
    // Null until run() has opened the configured windows, so code that quits the loop checks it
    // first.
    GMainLoop* loop = nullptr;
    std::vector<std::shared_ptr<Window>> windows;
    // The thread that constructs the shell. on_loop compares against it to decide between calling
    // directly and waiting.
    const std::thread::id main_thread = std::this_thread::get_id();
    // Atomic because waiting threads poll it in on_loop while the main thread sets it.
    std::atomic<bool> loop_ended{false};

    // The pointer is good only until that window closes, so look the label up again in each piece
    // of queued work instead of keeping the result.
    Window* find(std::string_view label) const {
        for (const auto& w : windows) {
            if (w->label == label) return w.get();
        }
        return nullptr;
    }

    void open(const context::WindowConfig& config);
    void on_message(Window& window, JSCValue* value, WebKitScriptMessageReply* reply);
    void shell_call(Window& window, const std::string& call, const nlohmann::json& args,
                    JSCValue* received, WebKitScriptMessageReply* reply);
    void closed(GtkWidget* widget);

    // What a window's message handler needs: the shell and its window, while they live (the
    // content manager may outlive the window by a little).
    struct MessageContext {
        std::weak_ptr<State> state;
        std::weak_ptr<Window> window;
    };
};

namespace {

// The page receives `body` as a JavaScript string, not as a parsed object. The new value has to be
// made in the page's own script context, which is taken from the message it sent; that is why
// `received` must still be alive here.
void reply_text(JSCValue* received, WebKitScriptMessageReply* reply, const std::string& body) {
    JSCValue* value = jsc_value_new_string(jsc_value_get_context(received), body.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
}

}  // namespace

// Builds the view first, then the window around it, and adds the entry to the list last. It must
// run on the main thread, and the caller sees to it that the label is not taken.
void Shell::State::open(const context::WindowConfig& config) {
    auto window = std::make_shared<Window>();
    window->label = config.label;

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    const std::string handler(kMessageHandler);
    // Both pointers are weak: a strong one would let the signal handler keep the shell or the
    // window alive. The handler owns this object, and its destroy callback deletes it when the
    // signal is disconnected.
    auto* message_context = new MessageContext{weak_from_this(), window};
    g_signal_connect_data(
        content, fmt::format("script-message-with-reply-received::{}", handler).c_str(),
        G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                       gpointer data) -> gboolean {
            auto* mc = static_cast<MessageContext*>(data);
            auto state = mc->state.lock();
            auto window = mc->window.lock();
            if (state && window) {
                state->on_message(*window, value, reply);
            } else {
                webkit_script_message_reply_return_error_message(reply,
                                                                 "The application is closing");
            }
            return TRUE;
        }),
        message_context,
        [](gpointer data, GClosure*) { delete static_cast<MessageContext*>(data); },
        GConnectFlags{});
    // Registered only after the signal is connected, so that no message can arrive while nobody is
    // listening for it.
    webkit_user_content_manager_register_script_message_handler_with_reply(content, handler.c_str(),
                                                                           nullptr);

    window->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                                "user-content-manager", content, nullptr));
    // The view holds its own reference to the content manager, so the one from its creation is
    // given back.
    g_object_unref(content);

    WebKitSettings* settings = webkit_web_view_get_settings(window->view);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

    // The page may only ever be the application's own: any other address would get the
    // command channel. Links out of the application go through its commands instead.
    g_signal_connect(
        window->view, "decide-policy",
        G_CALLBACK(+[](WebKitWebView* view, WebKitPolicyDecision* decision,
                       WebKitPolicyDecisionType type, gpointer) -> gboolean {
            // FALSE leaves responses to WebKit's default handling. It must come before the cast
            // below, which fits only the two remaining kinds, navigations and new windows.
            if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
            auto* action = webkit_navigation_policy_decision_get_navigation_action(
                WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const char* uri =
                webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            const bool own =
                uri != nullptr && std::string_view(uri).starts_with(fmt::format("{}/", kOrigin));
            // A file the page made (a blob; the custom scheme gives the page an opaque origin,
            // so its blobs read "blob:null/…") is saved, never shown. Only the application's
            // own page is ever loaded here, so any blob is one it made.
            const bool own_file =
                uri != nullptr && std::string_view(uri).starts_with("blob:") && own_page(view);
            // Only plain navigations are downloaded or followed. A request for a new window falls
            // through to `ignore`, even for the application's own address.
            if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && own_file) {
                webkit_policy_decision_download(decision);
            } else if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && own) {
                webkit_policy_decision_use(decision);
            } else {
                webkit_policy_decision_ignore(decision);
            }
            // TRUE says that the decision has been made, so WebKit's default handler does not
            // decide again.
            return TRUE;
        }),
        nullptr);

    // A new page starts with no subscriptions.
    g_signal_connect(window->view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                         // "Committed" is the moment the new page replaces the old one. Clearing
                         // earlier would silence a page that is still shown, and clearing when the
                         // load finishes would drop subscriptions the new page made while loading.
                         if (event == WEBKIT_LOAD_COMMITTED)
                             static_cast<Window*>(data)->listening.clear();
                     }),
                     window.get());

    window->widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* gtk_window = GTK_WINDOW(window->widget);
    gtk_window_set_title(gtk_window, config.title.c_str());
    gtk_window_set_default_size(gtk_window, config.width, config.height);
    gtk_window_set_resizable(gtk_window, config.resizable);
    gtk_window_set_decorated(gtk_window, config.decorated);
    gtk_window_set_keep_above(gtk_window, config.always_on_top);
    gtk_window_set_skip_taskbar_hint(gtk_window, config.skip_taskbar);
    gtk_window_set_accept_focus(gtk_window, TRUE);
    gtk_window_set_focus_on_map(gtk_window, config.focused);
    if (config.maximized) gtk_window_maximize(gtk_window);
    if (config.fullscreen) gtk_window_fullscreen(gtk_window);
    gtk_container_add(GTK_CONTAINER(window->widget), GTK_WIDGET(window->view));

    // The handler gets a weak pointer of its own on the heap, because the widget can be destroyed
    // while the shell is going away. It is deleted together with the signal connection.
    auto weak = new std::weak_ptr<State>(weak_from_this());
    g_signal_connect_data(
        window->widget, "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer data) {
            if (auto state = static_cast<std::weak_ptr<State>*>(data)->lock())
                state->closed(widget);
        }),
        weak, [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<State>*>(data); },
        GConnectFlags{});

    webkit_web_view_load_uri(window->view, page_address(config.page).c_str());
    // The page is loaded even for a window that starts hidden, so a later show() has only to
    // reveal it.
    if (config.visible) {
        gtk_widget_show_all(window->widget);
        if (config.focused) gtk_window_present(gtk_window);
    }
    // Until this point the local pointer is the window's only strong owner. Once it is in the
    // list, find() sees it and the weak pointer in the message handler stays good after this
    // method returns.
    windows.push_back(std::move(window));
}

// Reached from the "destroy" signal, however the window came to be destroyed. Removing the entry
// frees the Window, so the message handler's weak pointer turns empty. When the last one goes the
// loop is told to stop.
void Shell::State::closed(GtkWidget* widget) {
    std::erase_if(windows, [&](const auto& w) { return w->widget == widget; });
    if (windows.empty() && loop != nullptr) g_main_loop_quit(loop);
}

// Each path must end in exactly one reply or error, since the page is waiting for an answer.
// Replies are given here directly, except for router commands, which are answered later.
void Shell::State::on_message(Window& window, JSCValue* value, WebKitScriptMessageReply* reply) {
    if (!own_page(window.view)) {
        webkit_script_message_reply_return_error_message(
            reply, "Calls are only taken from the application's own page");
        return;
    }
    std::string command;
    bool named = false;
    // Missing, undefined or null arguments count as an empty object, so a command that takes none
    // can be called by its name alone.
    std::string args_text = "{}";
    if (jsc_value_is_object(value)) {
        JSCValue* name = jsc_value_object_get_property(value, "command");
        if (jsc_value_is_string(name)) {
            char* text = jsc_value_to_string(name);
            command = text;
            named = true;
            g_free(text);
        }
        g_object_unref(name);
        JSCValue* args = jsc_value_object_get_property(value, "args");
        if (!jsc_value_is_undefined(args) && !jsc_value_is_null(args)) {
            char* text = jsc_value_to_json(args, 0);
            // A value with no JSON form, such as a function, gives a null pointer and becomes
            // empty text. That is not valid JSON, so shell_call refuses it instead of treating it
            // as an empty object.
            args_text = text != nullptr ? text : "";
            g_free(text);
        }
        g_object_unref(args);
    }
    if (!named) {
        webkit_script_message_reply_return_error_message(reply, "A call must name its command");
        return;
    }

    if (command.starts_with("shell:")) {
        // The last argument turns exceptions off: bad text gives a discarded value, which is not
        // an object and so fails the check in shell_call.
        shell_call(window, command, nlohmann::json::parse(args_text, nullptr, false), value, reply);
        return;
    }

    // The router may answer on any thread; the reply goes back on the main loop.
    g_object_ref(value);
    // WebKit's own references last only for the signal call, but the answer may come later. These
    // two are given back on the main loop after the reply, so the invoker must call its callback
    // once: a second call would release them twice, and no call would keep them for ever.
    webkit_script_message_reply_ref(reply);
    invoker.invoke_text(command, args_text, [value, reply](platform::InvokeResult result) {
        on_main_loop([value, reply, result = std::move(result)] {
            if (result.rejected) {
                webkit_script_message_reply_return_error_message(reply, result.body.c_str());
            } else {
                reply_text(value, reply, result.body);
            }
            webkit_script_message_reply_unref(reply);
            g_object_unref(value);
        });
    });
}

// Permission is checked before the arguments, so a page that may not make the call learns nothing
// about what is wrong with them. `args` may be a discarded value and is tested before it is
// indexed.
void Shell::State::shell_call(Window& window, const std::string& call, const nlohmann::json& args,
                              JSCValue* received, WebKitScriptMessageReply* reply) {
    if (!ctx.permissions.allows_shell_call(window.label, call)) {
        const std::string text =
            fmt::format("{} is not allowed for the page of window {}", call, window.label);
        webkit_script_message_reply_return_error_message(reply, text.c_str());
        return;
    }
    if (!args.is_object() || !args.contains("event") || !args["event"].is_string()) {
        const std::string text = fmt::format("{} needs the name of an event", call);
        webkit_script_message_reply_return_error_message(reply, text.c_str());
        return;
    }
    const std::string event = args["event"].get<std::string>();
    // Any permitted call other than kListen unsubscribes. Subscriptions are a set, not a count:
    // listening twice to "saved" and then unsubscribing once leaves none, and removing an event
    // that was never there still succeeds.
    if (call == context::kListen) {
        window.listening.insert(event);
    } else {
        window.listening.erase(event);
    }
    JSCValue* null_value = jsc_value_new_null(jsc_value_get_context(received));
    webkit_script_message_reply_return_value(reply, null_value);
    g_object_unref(null_value);
}

// GTK has to be initialised already; the display check turns a forgotten step into an exception.
// Nothing is shown yet, as windows are opened in run().
Shell::Shell(platform::Invoker& invoker, const context::AppContext& ctx)
    : state_(std::make_shared<State>(invoker, ctx)) {
    if (gdk_display_get_default() == nullptr) {
        throw std::runtime_error("GTK is not initialised: there is no display");
    }
    // The identifier names a folder under the user's data and cache directories, so the web data
    // of applications with different identifiers is kept apart.
    const std::string& id = ctx.identity.identifier;
    gchar* data_dir = g_build_filename(g_get_user_data_dir(), id.c_str(), nullptr);
    gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), id.c_str(), nullptr);
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
    g_free(data_dir);
    g_free(cache_dir);
    state_->web_context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    // The windows share this one context, so the scheme and the download handling are set up
    // before the first view is made: open() loads a page at once, and that load needs the scheme.
    register_asset_scheme(state_->web_context, ctx);
    save_downloads(state_->web_context);

    if (!ctx.icon.rgba.empty()) {
        GBytes* pixels = g_bytes_new(ctx.icon.rgba.data(), ctx.icon.rgba.size());
        // The pixels are rows of four 8-bit samples with no padding, hence the row length of width
        // * 4: a 32 by 32 icon has rows of 128 bytes and 4096 bytes in all. g_bytes_new copied
        // them, so the context's buffer is not used afterwards.
        GdkPixbuf* icon =
            gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, ctx.icon.width,
                                      ctx.icon.height, ctx.icon.width * 4);
        gtk_window_set_default_icon(icon);
        g_object_unref(icon);
        g_bytes_unref(pixels);
    }
}

Shell::~Shell() {
    // The list is moved out first because destroying a widget calls closed(), which erases from
    // state_->windows and would upset a loop over it. closed() then finds the list empty and quits
    // the loop, so the loop's reference may be dropped only after the last widget.
    auto windows = std::move(state_->windows);
    for (auto& w : windows) gtk_widget_destroy(w->widget);
    if (state_->loop != nullptr) g_main_loop_unref(state_->loop);
    if (state_->web_context != nullptr) g_object_unref(state_->web_context);
}

int Shell::run(const std::function<void(Shell&)>& setup) {
    // Windows come before `setup`, so that `setup` can already find them by label. The loop object
    // is also made before it, which lets a window closed during `setup` be handled like any other.
    for (const auto& config : state_->ctx.windows) state_->open(config);
    state_->loop = g_main_loop_new(nullptr, FALSE);
    if (setup) setup(*this);
    // g_main_loop_run starts the loop whatever was asked of it earlier, so a quit made by closed()
    // during `setup` would be lost. With no window left, nothing would ever end the loop, and it
    // is therefore not started.
    if (!state_->windows.empty()) g_main_loop_run(state_->loop);
    // Window work still waiting for the loop would wait for ever.
    state_->loop_ended = true;
    return 0;
}

namespace {

constexpr std::string_view kClosing = "The application is closing";

std::unexpected<std::string> no_window(std::string_view label) {
    return std::unexpected(fmt::format("There is no window labelled {}", label));
}

// GDK measures in application pixels; the monitor's scale gives the physical ones.
platform::Monitor to_monitor(GdkMonitor* monitor) {
    GdkRectangle g;
    gdk_monitor_get_geometry(monitor, &g);
    const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
    const char* model = gdk_monitor_get_model(monitor);
    platform::Monitor out;
    if (model != nullptr && *model != '\0') out.name = model;
    // A monitor of 1920 by 1080 application pixels at x = 1920 with scale 2 is reported as 3840 by
    // 2160 at x = 3840. Sizes are held at zero or above before the cast to unsigned; positions
    // keep their sign, as a monitor may lie left of or above the origin.
    out.width = static_cast<std::uint32_t>(std::max(0, g.width * scale));
    out.height = static_cast<std::uint32_t>(std::max(0, g.height * scale));
    out.x = g.x * scale;
    out.y = g.y * scale;
    out.scale_factor = scale;
    return out;
}

}  // namespace

// Runs `fn` on the main thread and returns its result, or `closing` when the loop can no longer
// run it. A caller may give up while `fn` is still queued, so `fn` must capture by value: a
// reference to the caller's arguments could outlive them.
template <class R, class Fn>
R Shell::on_loop(R closing, Fn fn) {
    // The main thread calls directly. If it waited here, the loop that has to run the queued work
    // would be blocked by the wait itself.
    if (std::this_thread::get_id() == state_->main_thread) return fn(*state_);
    if (state_->loop_ended) return closing;
    // Shared because std::function needs a copyable closure and a promise can only be moved. It
    // also keeps the promise alive for the queued work when the caller has stopped waiting.
    auto promise = std::make_shared<std::promise<R>>();
    std::future<R> answer = promise->get_future();
    on_main_loop([weak = std::weak_ptr<State>(state_), promise, fn, closing]() mutable {
        auto state = weak.lock();
        promise->set_value(state ? fn(*state) : closing);
    });
    using namespace std::chrono_literals;
    // Waits in steps because work queued just before the loop ended may never run and so never
    // fulfil the promise. Each 50 ms the flag is looked at again, so a caller is held up by about
    // that long after the end.
    while (answer.wait_for(50ms) != std::future_status::ready) {
        if (state_->loop_ended) return closing;
    }
    try {
        return answer.get();
    } catch (const std::future_error&) {
        return closing;  // the queued work was dropped with the loop
    }
}

// Success means that the window was found and `act` was called. What `act` itself achieved is not
// reported.
template <class Act>
platform::WindowResult Shell::on_window(const std::string& label, Act act) {
    return on_loop<platform::WindowResult>(std::unexpected(std::string(kClosing)),
                                           [label, act](State& s) -> platform::WindowResult {
                                               Window* w = s.find(label);
                                               if (w == nullptr) return no_window(label);
                                               act(w->widget);
                                               return {};
                                           });
}

bool Shell::has_window(const std::string& label) {
    return on_loop(false, [label](State& s) { return s.find(label) != nullptr; });
}

// show_all, not a plain show, because the web view inside the window must be made visible as well.
platform::WindowResult Shell::show(const std::string& label) {
    return on_window(label, [](GtkWidget* widget) { gtk_widget_show_all(widget); });
}

platform::WindowResult Shell::focus(const std::string& label) {
    return on_window(label, [](GtkWidget* widget) { gtk_window_present(GTK_WINDOW(widget)); });
}

// Success means only that closing was asked for. The entry leaves the list later, when the widget
// is destroyed and closed() runs.
platform::WindowResult Shell::request_close(const std::string& label) {
    return on_window(label, [](GtkWidget* widget) { gtk_window_close(GTK_WINDOW(widget)); });
}

platform::WindowResult Shell::build(const platform::NewWindow& window) {
    return on_loop<platform::WindowResult>(
        std::unexpected(std::string(kClosing)), [window](State& s) -> platform::WindowResult {
            // The check and the opening happen in one piece of main-loop work, so two threads that
            // build the same label cannot both pass. A duplicate would also be out of reach, since
            // find() returns the first match.
            if (s.find(window.label) != nullptr) {
                return std::unexpected(
                    fmt::format("a window with label `{}` already exists", window.label));
            }
            // Settings that NewWindow does not carry keep the defaults of WindowConfig.
            context::WindowConfig config;
            config.label = window.label;
            config.page = window.page;
            config.title = window.title;
            config.width = window.width;
            config.height = window.height;
            s.open(config);
            return {};
        });
}

platform::WindowResult Shell::move(const std::string& label, std::int32_t x, std::int32_t y) {
    return on_window(label, [x, y](GtkWidget* widget) {
        // The reverse of to_monitor: callers give physical pixels and GTK wants application
        // pixels. At scale 2, x = 3840 becomes 1920. The division drops the fraction towards zero,
        // so 101 becomes 50 and -101 becomes -50.
        const int scale = std::max(1, gtk_widget_get_scale_factor(widget));
        gtk_window_move(GTK_WINDOW(widget), x / scale, y / scale);
    });
}

platform::WindowResult Shell::fullscreen_on(const std::string& label,
                                            const platform::Monitor& monitor) {
    return on_window(label, [monitor](GtkWidget* widget) {
        // The monitor by its place on the desktop, which is how the list names it.
        GdkDisplay* display = gtk_widget_get_display(widget);
        const int count = display != nullptr ? gdk_display_get_n_monitors(display) : 0;
        for (int i = 0; i < count; ++i) {
            GdkMonitor* m = gdk_display_get_monitor(display, i);
            if (m == nullptr) continue;
            // Converted in the same way as the list the caller chose from, so both positions are
            // in physical pixels and can be compared exactly.
            const platform::Monitor seen = to_monitor(m);
            if (seen.x == monitor.x && seen.y == monitor.y) {
                gtk_window_fullscreen_on_monitor(GTK_WINDOW(widget), gtk_widget_get_screen(widget),
                                                 i);
                return;
            }
        }
        gtk_window_fullscreen(GTK_WINDOW(widget));  // a monitor gone since it was listed
    });
}

namespace {

// A monitor question's answer as it crosses from the main loop: plain fields, with the
// expected-of-optional built only once it has crossed. (Moving that nested form through the
// loop's promise leaves g++ 12 at -O3 unsure which of its members is set.)
struct MonitorAnswer {
    std::string error{};  // why there is no answer; empty when there is one
    bool found = false;   // false: the window is not realised yet, or there is no primary one
    platform::Monitor monitor{};
};

MonitorAnswer found_monitor(GdkMonitor* monitor) {
    if (monitor == nullptr) return {};
    return {.found = true, .monitor = to_monitor(monitor)};
}

// Keeps three outcomes apart: an error text, a valid answer of "no monitor", and a monitor. The
// error is looked at first, because `found` is also false when there is an error.
std::expected<std::optional<platform::Monitor>, std::string> monitor_result(MonitorAnswer a) {
    if (!a.error.empty()) return std::unexpected(std::move(a.error));
    if (!a.found) return std::nullopt;
    return std::optional<platform::Monitor>(std::move(a.monitor));
}

}  // namespace

std::expected<std::optional<platform::Monitor>, std::string> Shell::monitor_of(
    const std::string& label) {
    return monitor_result(
        on_loop(MonitorAnswer{.error = std::string(kClosing)}, [label](State& s) -> MonitorAnswer {
            Window* w = s.find(label);
            if (w == nullptr) return {.error = no_window(label).error()};
            GdkWindow* gdk_window = gtk_widget_get_window(w->widget);
            // A window that was never shown has no GDK window yet, so it has no monitor. That is
            // an empty answer, not an error.
            if (gdk_window == nullptr) return {};
            return found_monitor(
                gdk_display_get_monitor_at_window(gtk_widget_get_display(w->widget), gdk_window));
        }));
}

std::expected<std::optional<platform::Monitor>, std::string> Shell::primary_monitor() {
    return monitor_result(
        on_loop(MonitorAnswer{.error = std::string(kClosing)}, [](State&) -> MonitorAnswer {
            GdkDisplay* display = gdk_display_get_default();
            if (display == nullptr) return {.error = "There is no display"};
            return found_monitor(gdk_display_get_primary_monitor(display));
        }));
}

std::expected<std::vector<platform::Monitor>, std::string> Shell::monitors(
    const std::optional<std::string>& through_label) {
    using R = std::expected<std::vector<platform::Monitor>, std::string>;
    return on_loop<R>(std::unexpected(std::string(kClosing)), [through_label](State& s) -> R {
        GdkDisplay* display = gdk_display_get_default();
        // With a label, the monitors are those of that window's display, and an unknown label is
        // an error; without one, the default display is used.
        if (through_label) {
            Window* w = s.find(*through_label);
            if (w == nullptr) return no_window(*through_label);
            display = gtk_widget_get_display(w->widget);
        }
        if (display == nullptr) return std::unexpected(std::string("There is no display"));
        std::vector<platform::Monitor> out;
        const int count = gdk_display_get_n_monitors(display);
        for (int i = 0; i < count; ++i) {
            if (GdkMonitor* m = gdk_display_get_monitor(display, i)) out.push_back(to_monitor(m));
        }
        return out;
    });
}

void Shell::quit() {
    // Always through the loop's queue, never at once: a quit asked before the loop runs must
    // still end it.
    auto* weak = new std::weak_ptr<State>(state_);
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto state = static_cast<std::weak_ptr<State>*>(data)->lock();
            if (state && state->loop != nullptr) g_main_loop_quit(state->loop);
            return G_SOURCE_REMOVE;
        },
        weak, [](gpointer data) { delete static_cast<std::weak_ptr<State>*>(data); });
}

void Shell::set_window_title(const std::string& label, const std::string& title) {
    // Does not wait and reports nothing: an unknown label is silently ignored. A call from inside
    // the loop takes effect at once and can overtake titles that other threads have queued.
    on_main_loop([weak = std::weak_ptr<State>(state_), label, title] {
        auto state = weak.lock();
        if (!state) return;
        if (Window* w = state->find(label))
            gtk_window_set_title(GTK_WINDOW(w->widget), title.c_str());
    });
}

void Shell::emit(const std::string& name, const nlohmann::json& payload) {
    emit_text(name, json_text(payload));
}

// JSON text is a script expression as it stands: the payload reaches the page as written.
void Shell::emit_text(const std::string& name, const std::string& payload_json) {
    // The name is quoted as JSON but the payload goes in as it is, so it must be one complete JSON
    // value. The name "saved" with {"id":7} gives detail: {event: "saved", payload: {"id":7}}; an
    // empty payload would be a syntax error and no page would get the event.
    const std::string script = fmt::format(
        "window.dispatchEvent(new CustomEvent({}, {{detail: {{event: {}, payload: {}}}}}));",
        json_text(std::string(kPageEvent)), json_text(name), payload_json);
    on_main_loop([weak = std::weak_ptr<State>(state_), name, script] {
        auto state = weak.lock();
        if (!state) return;
        for (const auto& w : state->windows) {
            // Subscriptions are read when the event is delivered, not when it was emitted, so a
            // page that subscribes in between still gets it.
            if (!w->listening.contains(name)) continue;
            webkit_web_view_evaluate_javascript(w->view, script.c_str(), -1, nullptr, nullptr,
                                                nullptr, nullptr, nullptr);
        }
    });
}

// No value means there is no such window, while an empty string means a window without a title.
// page_uri makes the same distinction for a view that has no address yet.
std::optional<std::string> Shell::window_title(std::string_view label) const {
    Window* w = state_->find(label);
    if (w == nullptr) return std::nullopt;
    const char* title = gtk_window_get_title(GTK_WINDOW(w->widget));
    return std::string(title != nullptr ? title : "");
}

bool Shell::window_visible(std::string_view label) const {
    Window* w = state_->find(label);
    return w != nullptr && gtk_widget_get_mapped(w->widget);
}

std::optional<std::string> Shell::page_uri(std::string_view label) const {
    Window* w = state_->find(label);
    if (w == nullptr) return std::nullopt;
    const char* uri = webkit_web_view_get_uri(w->view);
    return std::string(uri != nullptr ? uri : "");
}

// `done` is called at once when the window is unknown, otherwise later from the main loop, so
// whatever it captures must last until then.
void Shell::run_javascript(std::string_view label, const std::string& script,
                           std::function<void(bool ok, std::string result)> done) {
    Window* w = state_->find(label);
    if (w == nullptr) {
        done(false, fmt::format("no window {}", label));
        return;
    }
    auto* callback = new std::function<void(bool, std::string)>(std::move(done));
    webkit_web_view_evaluate_javascript(
        w->view, script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes the callback back from the raw pointer, so it is freed on the failure path and
            // the success path alike.
            std::unique_ptr<std::function<void(bool, std::string)>> cb(
                static_cast<std::function<void(bool, std::string)>*>(data));
            GError* error = nullptr;
            JSCValue* value =
                webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (value == nullptr) {
                std::string text = error != nullptr ? error->message : "script failed";
                if (error != nullptr) g_error_free(error);
                (*cb)(false, std::move(text));
                return;
            }
            char* json = jsc_value_to_json(value, 0);
            // A result with no JSON form, such as undefined, is reported as "null" with ok = true,
            // so a caller cannot tell it from a real null.
            std::string text = json != nullptr ? json : "null";
            g_free(json);
            g_object_unref(value);
            (*cb)(true, std::move(text));
        },
        callback);
}

int run(platform::Invoker& invoker, const context::AppContext& ctx,
        const std::function<void(platform::AppHandle&)>& setup) {
    if (!gtk_init_check(nullptr, nullptr)) {
        throw std::runtime_error("cannot open the window system (is DISPLAY set?)");
    }
    // Nothing waits at the end for the jobs that `setup` and the commands started, so they get
    // a handle that lives as long as the process and stops reaching the shell before it is
    // destroyed: a title asked for during shutdown is dropped instead of reaching a shell that
    // is gone.
    static platform::HandleRelay relay;
    Shell shell(invoker, ctx);
    relay.attach(shell);
    // Declared after the shell and therefore destroyed before it, also when `run` throws. The
    // relay lets go of the shell while the shell still exists.
    struct Detach {
        platform::HandleRelay& relay;
        ~Detach() { relay.detach(); }
    } const detach{relay};
    return shell.run([&](Shell&) {
        if (setup) setup(relay);
    });
}

// The default direction set here holds for the whole process, so widgets made later are right to
// left too. The text is passed as an argument to "%s", so a percent sign in it is shown as
// written.
GtkWidget* refusal_dialog(const std::string& text) {
    gtk_widget_set_default_direction(GTK_TEXT_DIR_RTL);
    // GTK's own button would read in the system's language, English on most tills.
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                               GTK_BUTTONS_NONE, "%s", text.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), kRefusalButton, GTK_RESPONSE_CLOSE);
    // Makes the one button the default, so that the Enter key closes the dialog.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE);
    gtk_window_set_title(GTK_WINDOW(dialog), "TALVIK Café");
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    return dialog;
}

bool show_refusal(const std::string& text) {
    if (!gtk_init_check(nullptr, nullptr)) return false;
    GtkWidget* dialog = refusal_dialog(text);
    // Runs a loop of its own until the person answers. The response is not looked at, since the
    // button and closing the dialog mean the same.
    gtk_dialog_run(GTK_DIALOG(dialog));
    // No main loop follows here to carry out the removal, so the events still pending are worked
    // off by hand; otherwise the dialog could stay on the screen after this returns.
    gtk_widget_destroy(dialog);
    while (gtk_events_pending()) gtk_main_iteration();
    return true;
}

}  // namespace window_shell
