// The display settings document: strict reading with its defaults, the owner-only save with
// its checks in order and its trimming, and the mode rule.

#include "application/displays/settings.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/fixture.hpp"

namespace {

using displays::DisplaySettingsDto;
using displays::ScreenSettingDto;

// The ordered JSON type keeps fields in the order they are written, so comparing these strings
// also pins the order of the keys.
std::string dump(const DisplaySettingsDto& s) { return nlohmann::ordered_json(s).dump(); }

constexpr const char* kDefaults =
    R"({"bar":{"mode":"AUTO","monitor":"","autostart":false,"theme":"FOLLOW"},)"
    R"("call":{"mode":"AUTO","monitor":"","autostart":false,"theme":"FOLLOW"}})";

class DisplaySettings : public test_support::MigratedFile {
protected:
    // Inserts or overwrites the single settings row, going around the checks of the save, so that
    // a test can place text there that a save would refuse.
    void store(const std::string& value) {
        db::run(*conn,
                "INSERT INTO store_settings (key, value, updated_at) VALUES ('display_settings', "
                "?1, 'x') ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                value);
    }
    // A screen left out takes the DTO's own defaults, so a case names only the fields it is about.
    DisplaySettingsDto with(ScreenSettingDto bar, ScreenSettingDto call = {}) {
        return DisplaySettingsDto{std::move(bar), std::move(call)};
    }
};

// Reading is all or nothing: one bad field in either screen brings back the defaults for both. In
// the case of a bar without a mode, the valid call mode OFF is lost too and comes back as AUTO.
// Missing screens and missing fields other than the mode are filled in, and unknown keys are
// skipped.
TEST_F(DisplaySettings, StoredTextIsReadStrictlyWithDefaults) {
    EXPECT_EQ(dump(displays::load_display_settings(*conn)), kDefaults) << "never saved";
    struct Case {
        const char* what;
        const char* stored;
        const char* loaded;  // nullptr: the defaults
    };
    const std::vector<Case> cases{
        {"not JSON", "{bar", nullptr},
        {"text after the object", R"({"bar":{"mode":"OFF"}} x)", nullptr},
        {"bar without mode", R"({"bar":{"theme":"DARK"},"call":{"mode":"OFF"}})", nullptr},
        {"null monitor", R"({"bar":{"mode":"OFF","monitor":null}})", nullptr},
        {"autostart as text", R"({"bar":{"mode":"OFF","autostart":"yes"}})", nullptr},
        {"a screen that is no object", R"({"bar":"OFF"})", nullptr},
        {"only bar, other keys ignored",
         R"({"bar":{"mode":"ALWAYS","monitor":"HDMI-1","x":1},"y":2})",
         R"({"bar":{"mode":"ALWAYS","monitor":"HDMI-1","autostart":false,"theme":"FOLLOW"},)"
         R"("call":{"mode":"AUTO","monitor":"","autostart":false,"theme":"FOLLOW"}})"},
        {"a mode outside the set is kept as stored",
         R"({"call":{"mode":"always","autostart":true,"theme":"DARK"}})",
         R"({"bar":{"mode":"AUTO","monitor":"","autostart":false,"theme":"FOLLOW"},)"
         R"("call":{"mode":"always","monitor":"","autostart":true,"theme":"DARK"}})"},
    };
    for (const auto& c : cases) {
        // Each case overwrites the row of the one before, so the loads are independent of the
        // order of the cases.
        store(c.stored);
        EXPECT_EQ(dump(displays::load_display_settings(*conn)), c.loaded ? c.loaded : kDefaults)
            << c.what;
    }
}

// Runs the same bad settings as owner and as manager. The owner gets the text of the first failed
// check and the manager gets the refusal of access, so the role must be checked before the
// contents.
TEST_F(DisplaySettings, OnlyTheOwnerSavesAndTheChecksRunBarFirst) {
    const auto owner = caller(add_user("owner", "OWNER"));
    const auto manager = caller(add_user("manager", "MANAGER"));
    const std::string two_hundred(200, 'm');
    struct Case {
        const char* what;
        DisplaySettingsDto settings;
        const char* text;
    };
    // The bar is checked in full before the call screen, as the fourth case shows with a fault in
    // each. The monitor limit of 200 applies before trimming: 2 + 198 + 2 = 202 characters are
    // refused, although 198 would remain.
    const std::vector<Case> cases{
        {"auto in lower case", with({.mode = "auto"}), "اختيار الشاشة مش معروف."},
        {"a space before the mode", with({.mode = " AUTO"}), "اختيار الشاشة مش معروف."},
        {"theme in lower case", with({.theme = "dark"}), "ثيم الشاشة مش معروف."},
        {"bar theme before call mode", with({.theme = "x"}, {.mode = "x"}), "ثيم الشاشة مش معروف."},
        {"201 characters", with({.monitor = two_hundred + "m"}), "اسم الشاشة طويل."},
        {"202 with the blanks that trimming would take",
         with({.monitor = "  " + std::string(198, 'm') + "  "}), "اسم الشاشة طويل."},
        {"call checked too", with({}, {.mode = "Auto"}), "اختيار الشاشة مش معروف."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(test_support::error_text(
                      [&] { displays::save_display_settings(*conn, c.settings, owner); }),
                  c.text)
            << c.what;
        EXPECT_EQ(test_support::error_text(
                      [&] { displays::save_display_settings(*conn, c.settings, manager); }),
                  "Access denied: Owner privilege required for this operation")
            << c.what;
    }
    // No refused save, whether by role or by contents, may have left a row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM store_settings WHERE key = 'display_settings'"), 0);

    // Exactly 200 characters, Arabic ones counted as characters, and the blanks trimmed.
    const std::string arabic = "\u00a0 " + std::string("شاشة") + "\t";
    // A no-break space, a plain space and a tab surround the Arabic name, so trimming has to
    // handle more than ASCII blanks.
    const auto saved = displays::save_display_settings(
        *conn,
        with({.mode = "ALWAYS", .monitor = two_hundred, .autostart = true, .theme = "DARK"},
             {.mode = "OFF", .monitor = arabic, .theme = "LIGHT"}),
        owner);
    EXPECT_EQ(saved.call.monitor, "شاشة");
    const std::string stored =
        text("SELECT value FROM store_settings WHERE key = 'display_settings'");
    // The returned settings are the trimmed ones and must equal what was stored, so a caller can
    // show them without loading again.
    EXPECT_EQ(stored, dump(saved));
    // None of the saved values holds a space, so one found here could only come from the JSON
    // layout.
    EXPECT_EQ(stored.find(' '), std::string::npos) << "compact";
    EXPECT_EQ(displays::load_display_settings(*conn), saved);
    // The save stamps the row with a time that carries its UTC offset.
    EXPECT_NE(
        text("SELECT updated_at FROM store_settings WHERE key = 'display_settings'").find("+00:00"),
        std::string::npos);
}

// ALWAYS needs no external monitor, OFF refuses even when one is connected, and AUTO depends on
// it. An unknown mode is not refused here, which matters because loading keeps such a mode as
// stored.
TEST(DisplayMode, EachModeAgainstAnExternalMonitor) {
    struct Case {
        const char* mode;
        bool external;
        const char* outcome;
    };
    const std::vector<Case> cases{
        {"ALWAYS", false, "ok"},
        {"ALWAYS", true, "ok"},
        {"OFF", true, "شاشة البار مقفولة من «بيانات المحل»، قسم الشاشات الخارجية."},
        {"AUTO", true, "ok"},
        {"AUTO", false,
         "مفيش شاشة تانية متوصلة بالجهاز. وصّل الشاشة وجرّب تاني، أو خلّي شاشة البار «شغالة "
         "دايمًا»."},
        {"always", true, "ok"},  // counts as AUTO
    };
    for (const auto& c : cases) {
        const auto result = displays::check_screen_mode({.mode = c.mode}, "شاشة البار", c.external);
        // The result holds either success or an error with the text for the user. The screen's
        // label, passed in above, appears in both refusals.
        EXPECT_EQ(result ? std::string("ok") : result.error().fmt(), c.outcome)
            << c.mode << c.external;
        // The plain yes-or-no check must agree with the one that explains itself, for every row of
        // the table.
        EXPECT_EQ(displays::screen_allowed(c.mode, c.external), result.has_value());
    }
}

}  // namespace
