/*
 * Runs the bar screen and the call screen: their order queue, their settings, and the windows that
 * show them on a second monitor. Queue commands return a lambda that gets a locked connection;
 * settings and status commands get the database handle and lock it only while they read. Saving
 * the settings and opening a window answer the call themselves, because their refusals carry
 * different codes. Opening by command and opening at start-up both end in `open_screen_window`,
 * and both compare the screen's mode with the monitors found by `list_monitors`. Each step works
 * without a desktop, where there are no windows to ask.
 */
#include "commands/displays.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "application/auth/screens.hpp"
#include "application/auth/session_user.hpp"
#include "application/auth/sessions.hpp"
#include "application/auth/token.hpp"
#include "application/bar_queue/queue.hpp"
#include "application/displays/settings.hpp"
#include "commands/framework/app_state.hpp"
#include "commands/framework/args.hpp"
#include "commands/framework/frame.hpp"
#include "commands/framework/guards.hpp"
#include "commands/texts.hpp"
#include "core/app_error.hpp"
#include "core/bounds.hpp"
#include "core/fields.hpp"
#include "infrastructure/persistence/sqlite.hpp"
#include "infrastructure/platform/app_handle.hpp"

namespace commands::displays {

namespace svc = ::displays;

namespace {

using core::field;
using core::to_json;

// One monitor as the caller sees it. The position that `list_monitors` uses to recognise the main
// one is left out.
struct MonitorDto {
    std::string name;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool is_main = false;

    // Pairs each JSON key with a member, so `is_main` goes out as "isMain". A new member stays out
    // of the answer until it is listed here.
    static constexpr auto fields =
        std::tuple{field("name", &MonitorDto::name), field("width", &MonitorDto::width),
                   field("height", &MonitorDto::height), field("isMain", &MonitorDto::is_main)};
};

// The two availability flags are worked out from the saved modes and the attached monitors at the
// time of the call. They are never stored, so they can change when a cable is pulled.
struct DisplayStatusDto {
    std::vector<MonitorDto> monitors;
    bool has_external = false;
    bool bar_available = false;
    bool call_available = false;

    static constexpr auto fields =
        std::tuple{field("monitors", &DisplayStatusDto::monitors),
                   field("hasExternal", &DisplayStatusDto::has_external),
                   field("barAvailable", &DisplayStatusDto::bar_available),
                   field("callAvailable", &DisplayStatusDto::call_available)};
};

// The two display screens, in the order the start-up opening handles them.
struct Screen {
    // One word serves as label, route and settings entry, so renaming it in one place would
    // separate a window from its page.
    std::string_view word;  // window label, route and settings entry
    std::string_view title;
    std::string_view name;  // in the user's messages
    const core::Said<core::ErrorKind::Validation, 0>*
        forbidden;  // the refusal of a role that may not open it
    // A pointer to the member that holds this screen's settings. It lets the loops write
    // `settings.*screen.setting` for either screen without a branch on its word.
    svc::ScreenSettingDto svc::DisplaySettingsDto::*setting;
};

// The order is relied on elsewhere: `screen_of` takes index 0 for the bar, and the table below
// opens the bar with `open_window<0>` and the call screen with `open_window<1>`.
constexpr std::array<Screen, 2> kScreens{{
    {"bar", "TALVIK Café - شاشة البار", "شاشة البار", &core::texts::commands::kBarScreenForbidden,
     &svc::DisplaySettingsDto::bar},
    {"call", "TALVIK Café - شاشة الطلبات الجاهزة", "شاشة الزباين",
     &core::texts::commands::kCallScreenForbidden, &svc::DisplaySettingsDto::call},
}};

// The size a window is built with. It remains in view when there is no second monitor, since only
// then is no fullscreen asked for.
constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 800;

// Every word other than "bar" gives the call screen, so an unknown word is not reported. Callers
// pass a `word` from `kScreens`.
const Screen& screen_of(std::string_view word) { return word == "bar" ? kScreens[0] : kScreens[1]; }

// The lock ends with this function, so callers look at monitors and windows without holding up the
// database. A failed read leaves as an AppError, which callers outside the lambdas catch
// themselves.
svc::DisplaySettingsDto load_settings(const app::DbHandle& db) {
    auto conn = db.lock();
    return svc::load_display_settings(*conn);
}

// Gives null when there is no app, so callers need one check for both a missing app and missing
// windows.
platform::DisplayWindows* windows_of(platform::AppHandle* app) {
    return app != nullptr ? app->display_windows() : nullptr;
}

// ---- the bar queue and the call board ----

auto bar_open_orders(app::Call&) {
    return [](db::Connection& conn) { return bar_queue::open_orders(conn); };
}

auto bar_set_status(app::Call& call) {
    // The id is bounded as a looked-up one, and the status word is passed on as it came; which
    // words and which changes of status are allowed is not decided here.
    const auto id = call.args().required<std::int64_t>("orderId", bounds::kLookedUpId);
    auto status = call.args().required<std::string>("status", bounds::kFixedChoice);
    return [id, status = std::move(status)](db::Connection& conn) {
        bar_queue::set_prep_status(conn, id, status);
    };
}

auto call_board(app::Call&) {
    return [](db::Connection& conn) { return bar_queue::call_board(conn); };
}

// ---- settings, theme and status ----

auto display_settings(app::Call&) {
    // Takes the handle and not a connection, because `load_settings` takes the lock itself.
    return [](app::DbHandle& db) { return load_settings(db); };
}

auto screen_theme(app::Call& call) {
    auto screen = call.args().required<std::string>("screen", bounds::kFixedChoice);
    return [screen = std::move(screen)](app::DbHandle& db) {
        const auto settings = load_settings(db);
        // Only "call" selects the call screen; any other word gets the bar's theme. `screen_of`
        // falls the other way.
        return screen == "call" ? settings.call.theme : settings.bar.theme;
    };
}

auto display_status(app::Call& call) {
    // The pointer is taken out of the Call now, so the lambda does not refer to the Call when it
    // runs.
    platform::AppHandle* app = call.app();
    return [app](app::DbHandle& db) {
        const auto settings = load_settings(db);
        DisplayStatusDto out;
        for (const auto& entry : list_monitors(app)) {
            // A monitor without a name goes out with an empty text, so the caller always finds the
            // key.
            out.monitors.push_back({entry.monitor.name.value_or(""), entry.monitor.width,
                                    entry.monitor.height, entry.is_main});
            // Collected in the same pass and by the same rule as `external_attached`: one monitor
            // that is not the main one is enough.
            out.has_external = out.has_external || !entry.is_main;
        }
        // Must come after the loop, when `has_external` is final. With a main and one more monitor
        // it is true, and the mode then decides the rest.
        out.bar_available = svc::screen_allowed(settings.bar.mode, out.has_external);
        out.call_available = svc::screen_allowed(settings.call.mode, out.has_external);
        return out;
    };
}

void answer_failure(app::Call& call, envelope::CommandError failure) {
    call.answer(envelope::CommandResponse<>::fail(std::move(failure)));
}

// Saves under the database lock, then closes, outside it, a window whose new mode forbids it.
// What the commands that answer by themselves read, in one place for them and their listing.
std::string read_session(const app::Call& call) {
    // The token is read through this one function by the commands and by their `reads` functions,
    // so the key and its bound cannot drift apart.
    return call.args().required<std::string>("sessionToken", bounds::kWholeToken);
}
svc::DisplaySettingsDto read_settings(const app::Call& call) {
    return call.args().required<svc::DisplaySettingsDto>("settings");
}
// Reads the same arguments as `set_display_settings` without acting on them. An argument added to
// the command has to be read here too.
void read_settings_call(app::Call& call) {
    (void)read_session(call);
    (void)read_settings(call);
}
void read_session_call(app::Call& call) { (void)read_session(call); }

// Checks the session, saves, and then closes windows that the new modes no longer allow. After the
// locked block either `failure` or `saved` is set, and the code below relies on that.
void set_display_settings(app::Call& call) {
    const auto token = read_session(call);
    const auto settings = read_settings(call);
    std::optional<svc::DisplaySettingsDto> saved;
    std::optional<envelope::CommandError> failure;
    {
        // The lock covers both the session check and the save, so nothing can come between them.
        // The block ends before any window is touched.
        auto conn = call.state().db.lock();
        try {
            // Comes before the check of the refused arguments, so a caller without a session gets
            // AUTH_ERROR even when its settings are out of bounds as well.
            const auth::SessionUser user = auth::validate_session(*conn, token);
            try {
                // A value outside its bound is answered after the session, as at every door.
                if (const auto& refusal = call.args().refusal()) throw *refusal;
                saved = svc::save_display_settings(*conn, settings, user);
            } catch (const core::AppError& e) {
                // The inner catch takes errors that arise after the session was accepted, under
                // the row's own code, DISPLAY_ERROR. Without it they would reach the outer catch
                // and be answered as AUTH_ERROR.
                failure = envelope::CommandError{std::string(call.row().code()), e};
            }
        } catch (const core::AppError& e) {
            failure = envelope::CommandError{"AUTH_ERROR", e};
        }
    }
    // Returns before `saved` is read: it is empty whenever `failure` is set.
    if (failure) return call.answer(envelope::CommandResponse<>::fail(std::move(*failure)));
    // Asked once for both screens, and after the save, so the modes are compared with the monitors
    // attached now.
    const bool external = external_attached(list_monitors(call.app()));
    if (auto* windows = windows_of(call.app())) {
        for (const auto& screen : kScreens) {
            // Uses the settings the service returned and not those sent in. A screen that is still
            // allowed keeps its window untouched.
            if (svc::screen_allowed(((*saved).*screen.setting).mode, external)) continue;
            const std::string label(screen.word);
            // The result of closing is dropped: the settings are already saved, and a window that
            // will not close does not turn that into a failure.
            if (windows->has_window(label)) (void)windows->request_close(label);
        }
    }
    call.answer(envelope::CommandResponse<svc::DisplaySettingsDto>::ok(std::move(*saved)));
}

// ---- the two opening commands ----

template <std::size_t Index>
void open_window(app::Call& call) {
    // The index is a template parameter so that each screen gets a plain function, as the table's
    // start pointer needs.
    const Screen& screen = kScreens[Index];
    const auto token = read_session(call);
    // The order of the checks decides the answer: first the session, then the role, then the
    // screen's mode, and only then is a window built.
    auto user = commands::require_session(call.state(), token);
    if (!user) return answer_failure(call, std::move(user.error()));
    // The call board is also the counter's: a cashier who may sell may show it.
    const bool allowed = permissions::can_open_screen(*user, "BAR") ||
                         (screen.word == "call" && permissions::can_open_screen(*user, "POS"));
    if (!allowed)
        return answer_failure(call,
                              {"AUTH_FORBIDDEN", core::AppError::Validation(*screen.forbidden)});
    auto setting = prepare_screen_window(call.state().db, call.app(), screen.word);
    // Covers each error from the preparation, a failed read of the settings included, so
    // SCREEN_OFF does not always mean that the mode forbids the screen.
    if (!setting) return answer_failure(call, {"SCREEN_OFF", setting.error()});
    auto opened = open_screen_window(call.app(), call.display(), std::string(screen.word),
                                     std::string(screen.title), setting->monitor);
    // A window that could not be opened goes through `reject`, while the refusals above are normal
    // answers that carry a code.
    if (!opened) return call.reject(opened.error());
    call.answer(envelope::CommandResponse<>::ok());
}

using app::CallerCheck;
using app::Runs;

// The commands that answer by themselves (their refusals have texts of their own) check the
// session in their task like the `handler` rows.
constexpr app::Handler own(void (*start)(app::Call&), void (*reads)(app::Call&)) {
    // Builds the entry by hand because these functions take the Call and answer it themselves.
    // `reads` sits beside `start` so that the arguments can be listed without running the command.
    return {start, app::Takes::handle, reads};
}

// For the opening commands the listed codes are the ones `open_window` writes out itself, so a
// change on one side has to be made on the other.
constexpr std::array<app::CommandRow, 9> kRows{{
    {"bar_open_orders",
     CallerCheck::display,
     {"BAR_ERROR"},
     Runs::blocking,
     app::handler<&bar_open_orders>},
    {"bar_set_status",
     CallerCheck::display,
     {"BAR_ERROR"},
     Runs::blocking,
     app::handler<&bar_set_status>},
    {"call_board", CallerCheck::display, {"BAR_ERROR"}, Runs::blocking, app::handler<&call_board>},
    {"display_settings",
     CallerCheck::handler,
     {"DISPLAY_ERROR"},
     Runs::in_task,
     app::handler<&display_settings>},
    {"set_display_settings",
     CallerCheck::handler,
     {"DISPLAY_ERROR"},
     Runs::in_task,
     own(&set_display_settings, &read_settings_call)},
    {"screen_theme",
     CallerCheck::display,
     {"DISPLAY_ERROR"},
     Runs::in_task,
     app::handler<&screen_theme>},
    {"display_status",
     CallerCheck::handler,
     {"DISPLAY_ERROR"},
     Runs::in_task,
     app::handler<&display_status>},
    {"open_bar_window",
     CallerCheck::handler,
     {"SCREEN_OFF", "AUTH_FORBIDDEN"},
     Runs::in_task,
     own(&open_window<0>, &read_session_call)},
    {"open_call_window",
     CallerCheck::handler,
     {"SCREEN_OFF", "AUTH_FORBIDDEN"},
     Runs::in_task,
     own(&open_window<1>, &read_session_call)},
}};

}  // namespace

std::span<const app::CommandRow> rows() { return kRows; }

// Lists the monitors and marks the one that holds the main window. Without a main window, or if
// its monitor is not known, the primary monitor takes that part. Failures are not reported: the
// list is then empty, which callers read as no second monitor.
std::vector<MonitorEntry> list_monitors(platform::AppHandle* app) {
    platform::DisplayWindows* windows = windows_of(app);
    if (windows == nullptr) return {};
    const std::string main = "main";
    const bool has_main = windows->has_window(main);
    std::optional<platform::Monitor> reference;
    if (has_main) {
        // Two checks, because the question can fail and can also succeed without naming a monitor.
        if (auto on = windows->monitor_of(main); on && *on) reference = **on;
    }
    if (!reference) {
        if (auto primary = windows->primary_monitor(); primary && *primary) reference = **primary;
    }
    std::vector<platform::Monitor> listed;
    // Without a main window this starts out as an error, so the code below goes straight to the
    // question without a window. The same path is taken when asking through the main window fails.
    auto through_main = has_main ? windows->monitors(main)
                                 : std::expected<std::vector<platform::Monitor>, std::string>(
                                       std::unexpected(std::string()));
    if (through_main) {
        listed = std::move(*through_main);
    } else if (auto all = windows->monitors(std::nullopt)) {
        listed = std::move(*all);
    }
    std::vector<MonitorEntry> out;
    out.reserve(listed.size());
    for (auto& m : listed) {
        // Monitors are told apart by their position, not by name, which can be missing. With the
        // reference at 0,0, a monitor at 1920,0 is not the main one. Without a reference none is
        // marked.
        const bool is_main = reference && m.x == reference->x && m.y == reference->y;
        // The entry is moved out of `listed`, so the position has to be compared before this line.
        out.push_back({std::move(m), is_main});
    }
    return out;
}

// An empty list gives false, so without a desktop there is no second monitor.
bool external_attached(const std::vector<MonitorEntry>& monitors) {
    for (const auto& m : monitors)
        if (!m.is_main) return true;
    return false;
}

// Returns the settings of one screen if its mode allows it now, or the reason why not. It opens
// nothing: the caller passes the returned monitor name on to `open_screen_window`.
std::expected<svc::ScreenSettingDto, core::AppError> prepare_screen_window(const app::DbHandle& db,
                                                                           platform::AppHandle* app,
                                                                           std::string_view word) {
    svc::DisplaySettingsDto settings;
    try {
        settings = load_settings(db);
    } catch (const core::AppError& e) {
        // The exception becomes a value here, so the caller handles a failed read and a forbidding
        // mode in the same way.
        return std::unexpected(e);
    }
    const Screen& screen = screen_of(word);
    const svc::ScreenSettingDto& setting = settings.*screen.setting;
    auto allowed =
        svc::check_screen_mode(setting, screen.name, external_attached(list_monitors(app)));
    if (!allowed) return std::unexpected(std::move(allowed.error()));
    return setting;
}

// Shows the screen's window, building it if needed, and puts it on a second monitor. It does not
// check the mode or the role: both callers do so first.
std::expected<void, core::AppError> open_screen_window(platform::AppHandle* app,
                                                       app::BarDisplay& display,
                                                       const std::string& label,
                                                       const std::string& title,
                                                       const std::string& monitor) {
    platform::DisplayWindows* windows = windows_of(app);
    if (windows == nullptr) {
        return std::unexpected(
            core::AppError::Validation(core::texts::commands::kNeedsDesktopWindow));
    }
    // At most one window per label. An open one is only shown and focused: it gets no new token
    // and is not moved, so a changed monitor setting takes effect after it is closed and opened
    // again.
    if (windows->has_window(label)) {
        (void)windows->show(label);
        (void)windows->focus(label);
        return {};
    }
    std::string token;
    try {
        // The token belongs to the display and not to the signed-in user. The function that makes
        // one is handed over, so `token_or_make` can return a token it already has.
        token = display.token_or_make([] { return auth::new_session_token(); });
    } catch (const core::AppError& e) {
        return std::unexpected(e);
    }
    // For the bar this gives "index.html#bar/" followed by the token. The part after # is for the
    // page itself and does not belong to the file's name.
    const std::string page = fmt::format("index.html#{}/{}", label, token);
    // Only a failed build is an error. Moving the window and making it fullscreen come later, and
    // their results are dropped because the window is usable without them.
    if (auto built = windows->build({label, page, title, kWindowWidth, kWindowHeight}); !built) {
        return std::unexpected(core::AppError::Validation(core::texts::commands::kWindowRefused,
                                                          std::move(built.error())));
    }
    std::optional<platform::Monitor> target;
    for (const auto& entry : list_monitors(app)) {
        if (entry.is_main) continue;
        // The first monitor that is not the main one is the fallback. With A and B attached and
        // "B" wanted, the target is A and then B; with an unknown name it stays A.
        if (!target) target = entry.monitor;
        // An empty setting means no preference. A monitor without a name never matches, because an
        // empty optional is not equal to a text.
        if (!monitor.empty() && entry.monitor.name == monitor) {
            target = entry.monitor;
            break;
        }
    }
    // With only the main monitor there is no target and the window stays an ordinary one, so it
    // does not cover the counter.
    if (target) {
        // The move serves X11; Wayland ignores it, so the monitor is named for the fullscreen.
        (void)windows->move(label, target->x, target->y);
        (void)windows->fullscreen_on(label, *target);
    }
    return {};
}

// Opens at start-up the screens that are set to open by themselves. No user is involved, so there
// is no role check, only the setting and its mode.
void autostart_screens(platform::AppHandle* app, const app::DbHandle& db, app::BarDisplay& display,
                       std::ostream& err) {
    svc::DisplaySettingsDto settings;
    try {
        settings = load_settings(db);
    } catch (const core::AppError&) {
        // Settings that cannot be read end the opening without a message, and start-up goes on
        // with no display windows.
        return;
    }
    const bool external = external_attached(list_monitors(app));
    for (const auto& screen : kScreens) {
        const svc::ScreenSettingDto& setting = settings.*screen.setting;
        // Both conditions must hold: a screen set to open at start is still passed over when its
        // mode does not allow it with the monitors attached.
        if (!setting.autostart || !svc::screen_allowed(setting.mode, external)) continue;
        auto opened = open_screen_window(app, display, std::string(screen.word),
                                         std::string(screen.title), setting.monitor);
        // A failure is written out and the loop goes on, so a bar screen that fails does not keep
        // the call screen from opening.
        if (!opened) {
            err << fmt::format("Could not open the {} screen at start: {}", screen.word,
                               opened.error().fmt())
                << '\n';
            err.flush();
        }
    }
}

}  // namespace commands::displays
