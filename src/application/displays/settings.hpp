#pragma once
// The owner's choices for the bar screen and the call board (when each may show, on which
// monitor, its theme, whether it opens at start-up), kept as one JSON document among the
// store settings, and the rule that says whether a screen may open.

#include <expected>
#include <string>
#include <string_view>
#include <tuple>

#include <nlohmann/json_fwd.hpp>

#include "application/auth/session_user.hpp"
#include "core/app_error.hpp"
#include "core/bounds.hpp"
#include "core/fields.hpp"

namespace db {
class Connection;
}

namespace displays {

using core::field;
using core::to_json;

std::string default_theme();

struct ScreenSettingDto {
    std::string mode = "AUTO";  // "AUTO", "ALWAYS" or "OFF"
    std::string monitor{};      // a monitor's name; empty: none chosen
    bool autostart = false;
    std::string theme = default_theme();  // "FOLLOW", "DARK" or "LIGHT"

    static constexpr auto fields =
        std::tuple{field("mode", &ScreenSettingDto::mode, bounds::kFixedChoice),
                   field("monitor", &ScreenSettingDto::monitor, bounds::kMonitorName),
                   field("autostart", &ScreenSettingDto::autostart),
                   field("theme", &ScreenSettingDto::theme, bounds::kFixedChoice)};
    friend bool operator==(const ScreenSettingDto&, const ScreenSettingDto&) = default;
};

ScreenSettingDto default_screen_setting();

struct DisplaySettingsDto {
    ScreenSettingDto bar;
    ScreenSettingDto call;

    static constexpr auto fields = std::tuple{field("bar", &DisplaySettingsDto::bar),
                                              field("call", &DisplaySettingsDto::call)};
    friend bool operator==(const DisplaySettingsDto&, const DisplaySettingsDto&) = default;

    // The one reader of the argument and of the stored text: an absent screen takes the
    // default setting; inside a screen "mode" is required and the rest take their defaults;
    // other keys are ignored; a value of the wrong type, null included, fails. The error is the
    // refusal's detail.
    static std::expected<DisplaySettingsDto, std::string> read_json(const nlohmann::json& v);
};

// What is in force: the stored document, or the defaults for both screens when none was saved
// or the stored text cannot be read. Only a database failure is an error.
DisplaySettingsDto load_display_settings(db::Connection& conn);

// Owner only; checks each screen's mode, theme and monitor length (bar first), trims the
// monitor names and stores the document. Returns it as stored.
DisplaySettingsDto save_display_settings(db::Connection& conn, const DisplaySettingsDto& settings,
                                         const auth::SessionUser& user);

// Whether a screen in `mode` may show now: "ALWAYS" always, "OFF" never, anything else only
// with a monitor other than the main window's.
bool screen_allowed(std::string_view mode, bool external_attached);

// The same rule with the user's words for a refusal; `screen_name` is the screen's Arabic name.
std::expected<void, core::AppError> check_screen_mode(const ScreenSettingDto& setting,
                                                      std::string_view screen_name,
                                                      bool external_attached);

}  // namespace displays
