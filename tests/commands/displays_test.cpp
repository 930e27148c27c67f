// The bar queue, call board and display commands through the router, with the tests' window
// shell: who may call, what each answers, and how the display windows are opened, placed,
// brought forward, closed and opened at start-up.

#include "commands/displays.hpp"

#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/framework/app_state.hpp"
#include "infrastructure/platform/fake_display_windows.hpp"
#include "support/command_calls.hpp"
#include "support/held.hpp"

namespace {

using nlohmann::json;
using platform::FakeDisplayShell;
using platform::Monitor;

constexpr const char* kExpired = "Session is invalid or has expired";

// All monitors are 1920 by 1080, so steps of 1920 in `x` set them side by side, and two at the
// same position stand for mirrored screens. An empty `name` leaves the field at its default.
Monitor monitor(const char* name, std::int32_t x, std::int32_t y = 0) {
    Monitor m;
    if (*name != '\0') m.name = name;
    m.width = 1920;
    m.height = 1080;
    m.x = x;
    m.y = y;
    return m;
}

// Adds a fake window shell and an owner's session to the command harness. The base class is built
// first, so `h` is ready when the `owner` initializer opens the session.
class DisplayCommands : public test_support::CommandCalls {
protected:
    DisplayCommands() { h.app_slot.set(&shell); }
    // Runs before the members are destroyed, so the slot lets go of the shell while it still
    // exists; `h` belongs to the base class and outlives it.
    ~DisplayCommands() override { h.app_slot.set(nullptr); }

    // Monitors left to right, the main window on the one at `main`.
    void monitors(std::vector<Monitor> list, std::optional<std::size_t> main = 0) {
        // The index `main` serves both as the monitor of the main window and as the primary one;
        // `std::nullopt` leaves both unknown.
        shell.with_setup([&](FakeDisplayShell::Setup& s) {
            s.monitors = std::move(list);
            s.main_monitor = main;
            s.primary = main;
        });
    }
    void save(const json& settings) {
        data("set_display_settings", {{"sessionToken", owner}, {"settings", settings}});
    }
    // Folds a reply into one line for comparison: "ok", the error's code and message joined by a
    // space, or "rejected: " and the raw body. The rejected case has to be handled first, as its
    // body is plain text that `json::parse` would throw on.
    std::string outcome(const std::string& command, const std::string& token) {
        const auto r = h.call(command, {{"sessionToken", token}});
        if (r.rejected) return "rejected: " + r.body;
        const auto reply = json::parse(r.body);
        if (reply["success"] == true) return "ok";
        return reply["error"]["code"].get<std::string>() + " " +
               reply["error"]["message"].get<std::string>();
    }
    std::string page(const std::string& label) {
        const auto w = shell.window(label);
        return w ? w->spec.page : "<none>";
    }

    FakeDisplayShell shell;
    std::string owner = h.session("OWNER");
};

TEST_F(DisplayCommands, QueueAndBoardTakeTheDisplayTokenOrABarSession) {
    const auto cashier = h.session("CASHIER");
    const auto manager = h.session("MANAGER");
    // The manager's BAR screen is switched off by an explicit row. The cashier has no row and is
    // still let in, so the bar is open to that role by default.
    db::run(*h.conn,
            "INSERT INTO role_permissions (role, tab, allowed, updated_at) VALUES ('MANAGER', "
            "'BAR', 0, 'x')");
    h.display.set_token("3f2b8c1e-0000-4000-8000-00000000abcd");
    struct Case {
        std::string token;
        std::string outcome;
    };
    // Besides the whole display token, the table tries it without its last character, which must
    // fail like an empty one: a matching beginning is not enough. The manager's session is valid,
    // so that refusal is AUTH_FORBIDDEN rather than AUTH_ERROR.
    const std::vector<Case> cases{
        {"3f2b8c1e-0000-4000-8000-00000000abcd", "ok"},
        {cashier, "ok"},
        {owner, "ok"},
        {"", std::string("AUTH_ERROR ") + kExpired},
        {"3f2b8c1e-0000-4000-8000-00000000abc", std::string("AUTH_ERROR ") + kExpired},
        {manager,
         "AUTH_FORBIDDEN Access denied: الشاشة دي مش مفتوحة لدورك. المالك يقدر يفتحها "
         "من «المستخدمين ← الصلاحيات»."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome("bar_open_orders", c.token), c.outcome) << c.token;
        EXPECT_EQ(outcome("call_board", c.token), c.outcome) << c.token;
    }
}

TEST_F(DisplayCommands, TheBarMovesAnOrderAndTheBoardFollows) {
    // No status is given, and the order still shows up in the bar's queue.
    db::run(*h.conn,
            "INSERT INTO orders (order_number, subtotal_cents, total_cents) VALUES ('ORD-1', 0, "
            "0)");
    const auto id = h.conn->last_insert_rowid();
    const auto cashier = h.session("CASHIER");
    EXPECT_EQ(data("bar_open_orders", {{"sessionToken", cashier}}).at(0)["orderNumber"], "ORD-1");
    // Success carries null data, which is what a default `json()` compares equal to.
    EXPECT_EQ(
        data("bar_set_status", {{"sessionToken", cashier}, {"orderId", id}, {"status", "READY"}}),
        json());
    const auto board = data("call_board", {{"sessionToken", cashier}});
    EXPECT_EQ(board["preparing"], json::array());
    EXPECT_EQ(board["ready"].at(0)["number"], "ORD-1");
    // "done" is a well-formed text, so it gets past the argument reader and is refused with an
    // error envelope. The fractional id below fails in the reader itself and is rejected without
    // one.
    EXPECT_EQ(
        error("bar_set_status", {{"sessionToken", cashier}, {"orderId", id}, {"status", "done"}}),
        (json{{"code", "BAR_ERROR"}, {"message", "حالة غير معروفة."}}));
    const auto fractional =
        h.call("bar_set_status", {{"sessionToken", cashier}, {"orderId", 1.5}, {"status", "NEW"}});
    EXPECT_TRUE(fractional.rejected);
    EXPECT_NE(fractional.body.find("invalid args `orderId` for command `bar_set_status`"),
              std::string::npos)
        << fractional.body;
}

TEST_F(DisplayCommands, SettingsSaveByTheOwnerAndTheThemeFollowsByScreen) {
    const auto cashier = h.session("CASHIER");
    EXPECT_EQ(data("display_settings", {{"sessionToken", cashier}})["call"]["theme"], "FOLLOW");
    // The mode is invalid as well, but the cashier hears only about the role: the owner check
    // comes before the values are judged.
    EXPECT_EQ(error("set_display_settings",
                    {{"sessionToken", cashier}, {"settings", {{"bar", {{"mode", "bad"}}}}}}),
              (json{{"code", "DISPLAY_ERROR"},
                    {"message", "Access denied: Owner privilege required for this operation"}}));
    EXPECT_EQ(error("set_display_settings",
                    {{"sessionToken", "nope"}, {"settings", {{"bar", {{"mode", "OFF"}}}}}}),
              (json{{"code", "AUTH_ERROR"}, {"message", kExpired}}));
    // A malformed argument is refused before the session is looked at.
    const auto malformed =
        h.call("set_display_settings",
               {{"sessionToken", "nope"}, {"settings", {{"bar", {{"theme", "DARK"}}}}}});
    // The bar's settings were sent without a `mode`. The other saves leave out monitor, theme or
    // autostart and still succeed, so the mode is the part that must be present.
    EXPECT_TRUE(malformed.rejected);
    EXPECT_NE(malformed.body.find("invalid args `settings` for command `set_display_settings`"),
              std::string::npos)
        << malformed.body;

    // The reply shows the settings as stored: " TV " is trimmed, and the fields left out for the
    // bar come back as an empty monitor and no autostart.
    const auto saved =
        data("set_display_settings",
             {{"sessionToken", owner},
              {"settings",
               {{"call", {{"mode", "ALWAYS"}, {"monitor", " TV "}, {"theme", "DARK"}}},
                {"bar", {{"mode", "AUTO"}, {"theme", "LIGHT"}}}}}});
    EXPECT_EQ(saved,
              json::parse(
                  R"({"bar":{"mode":"AUTO","monitor":"","autostart":false,"theme":"LIGHT"},)"
                  R"("call":{"mode":"ALWAYS","monitor":"TV","autostart":false,"theme":"DARK"}})"));
    h.display.set_token("3f2b8c1e-0000-4000-8000-00000000abcd");
    // The screen "call" gets the call board's theme. The other words tried, even "CALL" and the
    // empty one, fall back to the bar's.
    for (const auto& [screen, theme] : std::vector<std::pair<std::string, std::string>>{
             {"call", "DARK"}, {"bar", "LIGHT"}, {"CALL", "LIGHT"}, {"", "LIGHT"}}) {
        EXPECT_EQ(data("screen_theme", {{"sessionToken", "3f2b8c1e-0000-4000-8000-00000000abcd"},
                                        {"screen", screen}}),
                  theme)
            << screen;
    }
    EXPECT_EQ(error("screen_theme", {{"sessionToken", ""}, {"screen", "bar"}})["code"],
              "AUTH_ERROR");
}

TEST_F(DisplayCommands, StatusListsMonitorsWithTheMainOneAndAvailability) {
    monitors({monitor("eDP-1", 0), monitor("", 1920)});
    // The bar is switched off while the call screen keeps its default mode, so with a second
    // monitor attached the two availability flags must differ.
    save({{"bar", {{"mode", "OFF"}}}});
    EXPECT_EQ(
        data("display_status", {{"sessionToken", h.session("CASHIER")}}),
        json::parse(R"({"monitors":[{"name":"eDP-1","width":1920,"height":1080,"isMain":true},)"
                    R"({"name":"","width":1920,"height":1080,"isMain":false}],"hasExternal":true,)"
                    R"("barAvailable":false,"callAvailable":true})"));
    struct Case {
        const char* what;
        std::vector<Monitor> list;
        std::optional<std::size_t> main;
        bool fail;
        const char* flags;  // isMain of each, then hasExternal and callAvailable
    };
    // The flags read like "01|1 1": the second monitor is the main one, an external one exists and
    // the call screen can open. Mirrored monitors share a position, so both count as main and
    // neither as external. With no main monitor known, both count as external. A failure to list
    // them gives an empty list, not an error.
    const std::vector<Case> cases{
        {"one monitor", {monitor("A", 0)}, 0, false, "1|0 0"},
        {"main moved to the second", {monitor("A", 0), monitor("B", 1920)}, 1, false, "01|1 1"},
        {"mirrored", {monitor("A", 0), monitor("B", 0)}, 0, false, "11|0 0"},
        {"no reference", {monitor("A", 0), monitor("B", 1920)}, std::nullopt, false, "00|1 1"},
        {"cannot list", {monitor("A", 0)}, 0, true, "|0 0"},
    };
    for (const auto& c : cases) {
        shell.with_setup([&](FakeDisplayShell::Setup& s) {
            s.monitors = c.list;
            s.main_monitor = c.main;
            s.primary = c.main;
            s.monitors_fail = c.fail;
        });
        const auto status = data("display_status", {{"sessionToken", owner}});
        std::string flags;
        for (const auto& m : status["monitors"]) flags += m["isMain"] == true ? "1" : "0";
        flags += fmt::format("|{:d} {:d}", status["hasExternal"].get<bool>(),
                             status["callAvailable"].get<bool>());
        EXPECT_EQ(flags, c.flags) << c.what;
    }
    h.display.set_token("3f2b8c1e-0000-4000-8000-00000000abcd");
    // The display token opens the queue and the board but not this command, which wants a user's
    // session.
    EXPECT_EQ(outcome("display_status", "3f2b8c1e-0000-4000-8000-00000000abcd"),
              std::string("AUTH_ERROR ") + kExpired);
}

TEST_F(DisplayCommands, OpeningChecksTheRoleAndTheModeAndPlacesTheWindow) {
    // Takes the bar away from the cashier, so that the bar window is refused for the role while
    // the call window gets as far as the check of its mode.
    db::run(*h.conn,
            "INSERT INTO role_permissions (role, tab, allowed, updated_at) VALUES ('CASHIER', "
            "'BAR', 0, 'x')");
    const auto cashier = h.session("CASHIER");
    monitors({monitor("eDP-1", 0)});
    EXPECT_EQ(outcome("open_bar_window", cashier), "AUTH_FORBIDDEN شاشة البار مش مفتوحة لدورك.");
    // The cashier's role is no obstacle here; the default mode needs a second monitor and only one
    // is attached.
    EXPECT_EQ(outcome("open_call_window", cashier),
              "SCREEN_OFF مفيش شاشة تانية متوصلة بالجهاز. وصّل الشاشة وجرّب تاني، أو خلّي شاشة "
              "الزباين «شغالة دايمًا».");
    EXPECT_EQ(outcome("open_bar_window", "expired"), std::string("AUTH_ERROR ") + kExpired);
    EXPECT_EQ(h.display.token(), std::nullopt) << "refusals make no token";

    // One monitor, "ALWAYS": a plain window where the shell puts it.
    save({{"bar", {{"mode", "ALWAYS"}}}, {"call", {{"mode", "OFF"}}}});
    EXPECT_EQ(outcome("open_bar_window", owner), "ok");
    // The first window opened creates the display token. It is kept here to check that windows
    // opened later reuse it.
    const auto token = h.display.token();
    ASSERT_TRUE(token.has_value());
    EXPECT_EQ(token->size(), 36u);
    // The token travels in the page's address, after the name of the screen.
    EXPECT_EQ(page("bar"), "index.html#bar/" + *token);
    auto bar = test_support::held(shell.window("bar"));
    EXPECT_EQ(bar.spec.title, "TALVIK Café - شاشة البار");
    EXPECT_EQ(bar.spec.width, 1280);
    EXPECT_EQ(bar.spec.height, 800);
    // With no external monitor to go to, the window is neither moved nor made fullscreen.
    EXPECT_FALSE(bar.moved_to.has_value());
    EXPECT_FALSE(bar.fullscreen);
    EXPECT_EQ(outcome("open_call_window", cashier),
              "SCREEN_OFF شاشة الزباين مقفولة من «بيانات المحل»، قسم الشاشات الخارجية.");

    // Opened again: brought forward, nothing rebuilt.
    EXPECT_EQ(outcome("open_bar_window", owner), "ok");
    // `bar` is a copy of the window's state, so it has to be fetched again after a command to see
    // what changed.
    bar = test_support::held(shell.window("bar"));
    EXPECT_EQ(bar.shown, 1);
    EXPECT_EQ(bar.focused, 1);
    // The shell's main window and the bar: the second opening added none.
    EXPECT_EQ(shell.windows().size(), 2u);

    // Three monitors, the main window on the first: the named one, else the first external.
    monitors({monitor("eDP-1", 0), monitor("HDMI-1", 1920), monitor("DP-2", 3840)});
    save({{"bar", {{"mode", "AUTO"}, {"monitor", "DP-2"}}},
          {"call", {{"mode", "AUTO"}, {"monitor", "gone"}}}});
    // An open window would only be brought forward. It must be closed first for the new monitor
    // setting to place it.
    shell.close("bar");
    EXPECT_EQ(outcome("open_bar_window", owner), "ok");
    EXPECT_EQ(outcome("open_call_window", cashier), "ok");
    bar = test_support::held(shell.window("bar"));
    // "DP-2" starts at x = 3840. The call screen names a monitor that is not attached, so it goes
    // to the first external one, at 1920.
    EXPECT_EQ(bar.moved_to, std::make_pair(3840, 0));
    EXPECT_TRUE(bar.fullscreen);
    EXPECT_EQ(test_support::held(shell.window("call")).moved_to, std::make_pair(1920, 0));
    // The monitor itself is named for the fullscreen (a Wayland compositor ignores the move):
    // the named one, else the first external, also for an empty name.
    for (const auto& [wanted, on] : std::vector<std::pair<std::string, std::string>>{
             {"DP-2", "DP-2"}, {"", "HDMI-1"}, {"gone", "HDMI-1"}}) {
        // Closed in every round for the same reason: only a newly built window is placed.
        shell.close("bar");
        save({{"bar", {{"mode", "AUTO"}, {"monitor", wanted}}}});
        EXPECT_EQ(outcome("open_bar_window", owner), "ok");
        const auto placed = shell.window("bar")->fullscreen_monitor;
        ASSERT_TRUE(placed.has_value()) << wanted;
        EXPECT_EQ(placed->name, on) << wanted;
    }
    EXPECT_EQ(page("call"), "index.html#call/" + *token) << "one token for every window";

    // A build the shell refuses rejects the call without an envelope.
    shell.close("call");
    shell.with_setup([](FakeDisplayShell::Setup& s) { s.failing_builds = {"call"}; });
    // `outcome` adds the "rejected: " prefix; the rest is the whole body of the reply.
    EXPECT_EQ(outcome("open_call_window", owner), "rejected: the window system refused the window");
}

TEST_F(DisplayCommands, SavingClosesTheWindowsTheNewModesForbid) {
    monitors({monitor("eDP-1", 0), monitor("HDMI-1", 1920)});
    // Nothing has been saved yet: with a second monitor attached the default modes let both
    // windows open.
    EXPECT_EQ(outcome("open_bar_window", owner), "ok");
    EXPECT_EQ(outcome("open_call_window", owner), "ok");
    save({{"bar", {{"mode", "AUTO"}}}, {"call", {{"mode", "OFF"}}}});
    EXPECT_TRUE(shell.window("bar").has_value());
    EXPECT_FALSE(shell.window("call").has_value());
    // Only the main window's monitor left: "AUTO" closes, "ALWAYS" stays.
    monitors({monitor("eDP-1", 0)});
    EXPECT_EQ(outcome("open_call_window", owner),
              "SCREEN_OFF شاشة الزباين مقفولة من «بيانات المحل»، قسم الشاشات الخارجية.");
    // Saving weighs the open windows against the monitors attached at that moment. The bar
    // survives on a single monitor because its mode is now "ALWAYS"; the same window closes at the
    // next save, which returns it to "AUTO".
    save({{"bar", {{"mode", "ALWAYS"}}}, {"call", {{"mode", "AUTO"}}}});
    EXPECT_TRUE(shell.window("bar").has_value());
    save({{"bar", {{"mode", "AUTO"}}}});
    EXPECT_FALSE(shell.window("bar").has_value());
    // A failed save touches no window.
    save({{"bar", {{"mode", "ALWAYS"}}}});
    EXPECT_EQ(outcome("open_bar_window", owner), "ok");
    // The mode "OFF" alone would close the bar, but the unknown theme refuses the save as a whole,
    // so the window must still be there.
    EXPECT_EQ(error("set_display_settings",
                    {{"sessionToken", owner},
                     {"settings", {{"bar", {{"mode", "OFF"}, {"theme", "x"}}}}}})["code"],
              "DISPLAY_ERROR");
    EXPECT_TRUE(shell.window("bar").has_value());
}

// Calls the start-up function directly instead of through the router: it takes no session and
// reports failures to a stream, which `run` returns as text.
struct Autostart : DisplayCommands {
    std::string run() {
        std::ostringstream err;
        commands::displays::autostart_screens(&shell, h.state.db, h.display, err);
        return err.str();
    }
    // The labels of the screens opened, in the order the shell lists its windows. The main window
    // is left out, as the shell holds it from the start.
    std::vector<std::string> built() {
        std::vector<std::string> out;
        for (const auto& w : shell.windows())
            if (w.spec.label != "main") out.push_back(w.spec.label);
        return out;
    }
};

TEST_F(Autostart, OpensWhatTheSettingsAskForBarFirst) {
    monitors({monitor("eDP-1", 0)});
    EXPECT_EQ(run(), "");
    EXPECT_TRUE(built().empty()) << "defaults: nothing opens";

    // Autostart does not override the mode: "AUTO" still needs an external monitor and "OFF" still
    // forbids the window.
    save({{"bar", {{"mode", "AUTO"}, {"autostart", true}}},
          {"call", {{"mode", "OFF"}, {"autostart", true}}}});
    EXPECT_EQ(run(), "");
    EXPECT_TRUE(built().empty()) << "AUTO with one monitor, OFF";

    // The reverse for the call screen: "ALWAYS" would allow it, but without autostart it stays
    // closed.
    save({{"bar", {{"mode", "ALWAYS"}, {"autostart", true}}}, {"call", {{"mode", "ALWAYS"}}}});
    EXPECT_EQ(run(), "");
    EXPECT_EQ(built(), std::vector<std::string>{"bar"});
    EXPECT_FALSE(test_support::held(shell.window("bar")).fullscreen);

    // Closed so that the next run has to build the bar anew and place it on the monitor just
    // attached.
    shell.close("bar");
    monitors({monitor("eDP-1", 0), monitor("HDMI-1", 1920)});
    // Makes the call screen's build fail, to show that a failure ends up as one line in the error
    // stream while the bar still opens.
    shell.with_setup([](FakeDisplayShell::Setup& s) { s.failing_builds = {"call"}; });
    save({{"bar", {{"mode", "AUTO"}, {"autostart", true}}},
          {"call", {{"mode", "AUTO"}, {"autostart", true}}}});
    EXPECT_EQ(run(),
              "Could not open the call screen at start: the window system refused the window\n");
    // Now that an external monitor is attached, the bar fills it at x = 1920; on the single
    // monitor above it was a plain window.
    EXPECT_TRUE(test_support::held(shell.window("bar")).fullscreen);
    EXPECT_EQ(test_support::held(shell.window("bar")).moved_to, std::make_pair(1920, 0));
}

}  // namespace
