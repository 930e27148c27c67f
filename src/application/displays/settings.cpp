/*
 * Reads, checks and stores the display settings, and decides whether a screen may open. Reading
 * checks only the JSON shape and types, while saving checks the permitted words and the monitor
 * length, so the two guard different things. Loading falls back to defaults instead of failing on
 * an unreadable document. The stored form is written from the same field names that the reader
 * looks for, so a saved document can be read back.
 */
#include "application/displays/settings.hpp"

#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "application/displays/texts.hpp"
#include "core/app_error.hpp"
#include "core/strict_json.hpp"
#include "core/text.hpp"
#include "core/texts.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace displays {

namespace {

// load_display_settings spells the same key inside its query; the two must change together, or
// saved settings would no longer be found.
constexpr std::string_view kSettingsKey = "display_settings";
constexpr std::size_t kMonitorMaxChars = 200;

using Read = std::expected<void, std::string>;

std::string json_kind(const nlohmann::json& v) { return v.type_name(); }

// No conversion takes place: a bool wants a JSON boolean, and any other T is read as a string.
// `out` is written only after the type check, so on failure it keeps its earlier value.
template <class T>
Read read_value(const nlohmann::json& v, std::string_view key, T& out) {
    if constexpr (std::is_same_v<T, bool>) {
        if (!v.is_boolean())
            return std::unexpected(
                fmt::format("`{}`: expected a boolean, got {}", key, json_kind(v)));
    } else {
        if (!v.is_string())
            return std::unexpected(
                fmt::format("`{}`: expected a string, got {}", key, json_kind(v)));
    }
    out = v.get<T>();
    return {};
}

// A screen object, or the array of its four fields in order.
std::expected<ScreenSettingDto, std::string> read_screen(const nlohmann::json& v,
                                                         std::string_view screen) {
    // Starting from the defaults is what lets a field be left out: only the fields that are given
    // overwrite them.
    ScreenSettingDto out = default_screen_setting();
    // Finds a field by key in an object or by position in an array, and gives null when it is
    // absent. The array ["ALWAYS"] thus sets the mode and leaves monitor, autostart and theme at
    // their defaults, while [] fails for want of a mode.
    const auto at = [&](std::string_view key, std::size_t index) -> const nlohmann::json* {
        if (v.is_array()) return index < v.size() ? &v[index] : nullptr;
        auto it = v.find(key);
        return it == v.end() ? nullptr : &*it;
    };
    if (!v.is_object() && !v.is_array())
        return std::unexpected(
            fmt::format("`{}`: expected a screen setting, got {}", screen, json_kind(v)));
    if (v.is_array() && v.size() > 4)
        return std::unexpected(fmt::format("`{}`: expected at most 4 fields", screen));
    const nlohmann::json* mode = at("mode", 0);
    if (mode == nullptr) return std::unexpected(fmt::format("`{}`: missing field `mode`", screen));
    Read ok = read_value(*mode, "mode", out.mode);
    // Testing `ok` first keeps the first error: once a field has failed, the later ones are not
    // read and cannot overwrite its message.
    if (const auto* m = at("monitor", 1); ok && m) ok = read_value(*m, "monitor", out.monitor);
    if (const auto* a = at("autostart", 2); ok && a)
        ok = read_value(*a, "autostart", out.autostart);
    if (const auto* t = at("theme", 3); ok && t) ok = read_value(*t, "theme", out.theme);
    // Puts the screen before the field's own message: a null mode of the bar screen gives
    // "`bar`.`mode`: expected a string, got null".
    if (!ok) return std::unexpected(fmt::format("`{}`.{}", screen, ok.error()));
    return out;
}

bool one_of(std::string_view value, std::initializer_list<std::string_view> allowed) {
    for (auto a : allowed)
        if (value == a) return true;
    return false;
}

// Throws at the first problem, in the order mode, theme, monitor. The length is measured on the
// name as given, before save_display_settings trims it.
void check_screen(const ScreenSettingDto& s) {
    if (!one_of(s.mode, {"AUTO", "ALWAYS", "OFF"}))
        throw core::AppError::Validation(core::texts::displays::kUnknownMode);
    if (!one_of(s.theme, {"FOLLOW", "DARK", "LIGHT"}))
        throw core::AppError::Validation(core::texts::displays::kUnknownTheme);
    if (text::char_count(s.monitor) > kMonitorMaxChars)
        throw core::AppError::Validation(core::texts::displays::kMonitorTooLong);
}

}  // namespace

std::string default_theme() { return "FOLLOW"; }

ScreenSettingDto default_screen_setting() {
    return ScreenSettingDto{
        .mode = "AUTO", .monitor = "", .autostart = false, .theme = default_theme()};
}

std::expected<DisplaySettingsDto, std::string> DisplaySettingsDto::read_json(
    const nlohmann::json& v) {
    if (!v.is_object() && !v.is_array())
        return std::unexpected(fmt::format("expected display settings, got {}", json_kind(v)));
    if (v.is_array() && v.size() > 2) return std::unexpected("expected at most 2 screens");
    DisplaySettingsDto out{default_screen_setting(), default_screen_setting()};
    // The order of this table is also the meaning of the array form: element 0 is the bar screen
    // and element 1 the call board. A new screen would need an entry here, a higher size limit
    // above and a longer loop.
    const std::pair<std::string_view, ScreenSettingDto DisplaySettingsDto::*> screens[] = {
        {"bar", &DisplaySettingsDto::bar}, {"call", &DisplaySettingsDto::call}};
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& [key, member] = screens[i];
        const nlohmann::json* given = nullptr;
        if (v.is_array()) {
            if (i < v.size()) given = &v[i];
        } else if (auto it = v.find(key); it != v.end()) {
            given = &*it;
        }
        // Only an absent screen is skipped. An explicit null is a given value, so it goes to
        // read_screen and is refused there.
        if (given == nullptr) continue;
        auto screen = read_screen(*given, key);
        if (!screen) return std::unexpected(std::move(screen.error()));
        out.*member = std::move(*screen);
    }
    return out;
}

DisplaySettingsDto load_display_settings(db::Connection& conn) {
    const auto stored = db::query_value<std::string>(
        conn, "SELECT value FROM store_settings WHERE key = 'display_settings'");
    const DisplaySettingsDto defaults{default_screen_setting(), default_screen_setting()};
    if (!stored) return defaults;
    const auto document = strict_json::parse(*stored);
    if (!document) return defaults;
    auto settings = DisplaySettingsDto::read_json(document->value);
    // One bad field discards the whole document, so both screens return to their defaults
    // together. A mode or theme that is a string but not a known word does pass here, as only
    // saving compares the words.
    return settings ? std::move(*settings) : defaults;
}

DisplaySettingsDto save_display_settings(db::Connection& conn, const DisplaySettingsDto& settings,
                                         const auth::SessionUser& user) {
    // The role is tested before the settings, so a user who is not the owner gets the access
    // refusal whatever the values are.
    if (user.role != auth::Role::Owner) throw core::AppError::AccessDenied(auth::kOwnerRequired);
    check_screen(settings.bar);
    check_screen(settings.call);
    // The checked input is left untouched; the trimmed copy is both written and returned, so the
    // caller sees what a later load will give.
    DisplaySettingsDto stored = settings;
    stored.bar.monitor = std::string(text::trim_white_space(stored.bar.monitor));
    stored.call.monitor = std::string(text::trim_white_space(stored.call.monitor));
    std::string json_text;
    // Serialising throws on text that is not valid UTF-8, for instance in a monitor name. That is
    // reported as a Database error before anything has been written.
    try {
        json_text = nlohmann::ordered_json(stored).dump();
    } catch (const nlohmann::json::exception& e) {
        throw core::AppError::Database(core::texts::basic::kLibraryWords, e.what());
    }
    // The first save inserts the row and later ones replace its value and time, so the key keeps a
    // single row.
    db::run(conn,
            "INSERT INTO store_settings (key, value, updated_at) VALUES (?1, ?2, ?3) "
            "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = "
            "excluded.updated_at",
            kSettingsKey, json_text, time_text::now_utc_rfc3339());
    return stored;
}

bool screen_allowed(std::string_view mode, bool external_attached) {
    if (mode == "ALWAYS") return true;
    if (mode == "OFF") return false;
    // "AUTO" ends here, and so does an unknown word that came in from a stored document.
    return external_attached;
}

std::expected<void, core::AppError> check_screen_mode(const ScreenSettingDto& setting,
                                                      std::string_view screen_name,
                                                      bool external_attached) {
    using said = core::texts::displays;
    if (screen_allowed(setting.mode, external_attached)) return {};
    // screen_allowed refuses in two cases only, the mode "OFF" or no external monitor, so whatever
    // is not "OFF" here lacks the monitor.
    if (setting.mode == "OFF")
        return std::unexpected(core::AppError::Validation(said::kScreenSwitchedOff, screen_name));
    return std::unexpected(core::AppError::Validation(said::kNoSecondMonitor, screen_name));
}

}  // namespace displays
