/*
 * Reads the whole settings record from the key/value rows and applies an owner's update to them.
 * Reading starts from defaults that depend on the business type and lays the stored rows over
 * them. An update is checked and trimmed into CheckedSettings before anything is written, then
 * saved with its audit row in one transaction and read back for the answer. An absent optional
 * stays absent along this path and leaves its row alone, while an empty text is stored as a value.
 */
#include "application/store_settings/settings.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "application/auth/session_user.hpp"
#include "application/common/helpers.hpp"
#include "application/common/kept.hpp"
#include "application/customers/whatsapp.hpp"
#include "application/store_settings/business.hpp"
#include "application/store_settings/detail.hpp"
#include "application/store_settings/receipt_logo.hpp"
#include "application/store_settings/texts.hpp"
#include "core/app_error.hpp"
#include "core/bounds.hpp"
#include "core/strict_json.hpp"
#include "core/time_text.hpp"
#include "domain/money.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace store_settings {

namespace {

using json = nlohmann::json;

// Keys whose stored text is the field's value, unchecked.
using TextField = std::string StoreSettingsDto::*;
// The keys must match those that save_settings_tx writes. A new text setting needs an entry in
// both places, or it would be saved but still read as its default. Settings that need parsing have
// their own branches in get_store_settings.
constexpr std::array<std::pair<std::string_view, TextField>, 13> kTextKeys{{
    {"store_name", &StoreSettingsDto::store_name},
    {"store_phone", &StoreSettingsDto::store_phone},
    {"store_address", &StoreSettingsDto::store_address},
    {"receipt_header", &StoreSettingsDto::receipt_header},
    {"receipt_footer", &StoreSettingsDto::receipt_footer},
    {"whatsapp_number", &StoreSettingsDto::whatsapp_number},
    {"wallet_number", &StoreSettingsDto::wallet_number},
    {"wallet_owner_name", &StoreSettingsDto::wallet_owner_name},
    {"item_notes_mode", &StoreSettingsDto::item_notes_mode},
    {"receipt_logo", &StoreSettingsDto::receipt_logo},
    {"receipt_qr_url", &StoreSettingsDto::receipt_qr_url},
    {"receipt_qr_label", &StoreSettingsDto::receipt_qr_label},
    {"shift_report_items", &StoreSettingsDto::shift_report_items},
}};

// The five item-note presets offered while none are stored.
std::vector<std::string> default_item_note_presets(std::string_view business_type) {
    // Any other type gets the café list, in line with get_business_type.
    if (business_type == "RESTAURANT") {
        return {"من غير بصل", "حار", "من غير حار", "صوص زيادة", "استوي كويس"};
    }
    return {"سكر خفيف", "سكر زيادة", "من غير سكر", "من غير تلج", "تلج خفيف"};
}

// The update's values after every check, in their stored text forms; absent optionals leave
// their keys untouched.
struct CheckedSettings {
    std::string store_name;
    std::string store_phone;
    std::string store_address;
    std::string receipt_header;
    std::string receipt_footer;
    std::optional<std::string> whatsapp_number;
    std::optional<std::string> wallet_number;
    std::optional<std::string> wallet_owner_name;
    std::optional<std::string> item_notes_mode;
    // A JSON array as text, which read_presets turns back into a list.
    std::optional<std::string> item_note_presets;
    std::optional<std::string> receipt_logo;
    std::optional<std::string> receipt_qr_url;
    std::optional<std::string> receipt_qr_label;
    // The text "1" or "0" from flag_text.
    std::optional<std::string> upsell_enabled;
    // A JSON object as text, holding all five templates.
    std::optional<std::string> wa_templates;
    std::optional<std::string> shift_report_items;
    std::optional<std::string> business_type;
    std::optional<double> cashier_max_discount_percent;  // as sent
    std::string time;                                    // the settings time, RFC 3339 UTC
};

// A stored preset list; anything but a JSON array of strings reads as the empty list.
std::vector<std::string> read_presets(std::string_view stored) {
    const auto value = strict_json::parse_unique(stored);
    if (!value || !value->is_array()) return {};
    std::vector<std::string> list;
    list.reserve(value->size());
    for (const auto& e : *value) {
        // One element of another type discards the whole list, the strings already read included.
        if (!e.is_string()) return {};
        list.push_back(e.get<std::string>());
    }
    return list;
}

// "1" or "0".
std::string flag_text(bool value) { return value ? "1" : "0"; }

using said = core::texts::store_settings;

// The parameter type takes texts of the Validation kind only, so the thrown error and its text
// agree in kind.
[[noreturn]] void refuse(const core::Said<core::ErrorKind::Validation, 0>& text) {
    throw core::AppError::Validation(text);
}

// A text of nothing but white space becomes an empty string, not nothing. That difference decides
// whether the update clears the setting or leaves its row as it is.
std::optional<std::string> trimmed(const std::optional<std::string>& v) {
    if (!v) return std::nullopt;
    return std::string(helpers::trim_white_space(*v));
}

// Nothing for nothing, else the trimmed number: at most 30 characters of ASCII digits,
// spaces, "+" and "-". Throws core::AppError::Validation.
std::optional<std::string> validate_phone(const std::optional<std::string>& value) {
    auto t = trimmed(value);
    if (!t) return std::nullopt;
    // all_of holds for an empty text, so a blank number passes and clears the stored one.
    const bool allowed = std::all_of(t->begin(), t->end(), [](char c) {
        return (c >= '0' && c <= '9') || c == ' ' || c == '+' || c == '-';
    });
    // Every allowed character is one byte, so the byte count is the character count here.
    if (!allowed || t->size() > 30) {
        refuse(said::kBadPhone);
    }
    return t;
}

// A trimmed optional text that must be one of `allowed`.
template <std::size_t N>
std::optional<std::string> one_of(const std::optional<std::string>& v,
                                  const std::array<std::string_view, N>& allowed,
                                  const core::Said<core::ErrorKind::Validation, 0>& message) {
    auto t = trimmed(v);
    // The match is exact, so "bar" is refused where "BAR" is allowed. A blank text is refused as
    // well, since no list holds an empty entry; these settings can be left out but not cleared.
    if (t && std::find(allowed.begin(), allowed.end(), *t) == allowed.end()) refuse(message);
    return t;
}

// The compact JSON array text of the list, or "[]" when it cannot be written.
std::string json_or_empty_array(const std::vector<std::string>& list) {
    try {
        return json(list).dump();
    } catch (const json::exception&) {
        return "[]";
    }
}

// Trims the entries, drops blank and repeated ones and keeps the rest in the order of their first
// appearance. Entries that differ only in letter case both stay.
std::optional<std::string> clean_presets(const std::optional<std::vector<std::string>>& presets) {
    if (!presets) return std::nullopt;
    std::vector<std::string> cleaned;
    for (const auto& entry : *presets) {
        const auto t = helpers::trim_white_space(entry);
        if (t.empty()) continue;
        if (std::find(cleaned.begin(), cleaned.end(), t) != cleaned.end()) continue;
        // Measured with char_count, not size(), because an Arabic letter takes two bytes in UTF-8.
        if (helpers::char_count(t) > 30) refuse(said::kPresetTooLong);
        cleaned.emplace_back(t);
    }
    // Checked after the cleaning, so 30 entries of which 6 are blank or repeated still pass as 24.
    // An empty result is stored as "[]" and not as an absent setting.
    if (cleaned.size() > 24) refuse(said::kTooManyPresets);
    return json_or_empty_array(cleaned);
}

std::optional<std::string> check_logo(const std::optional<std::string>& logo) {
    auto t = trimmed(logo);
    // A blank logo skips the parsing and is stored as empty text, which removes the logo.
    // Otherwise the decoded bitmap is used only for the check, and the trimmed text is what gets
    // stored.
    if (t && !t->empty() && !parse_receipt_logo(*t)) refuse(said::kBadLogo);
    return t;
}

std::optional<std::string> check_templates(const std::optional<WaTemplatesDto>& templates) {
    if (!templates) return std::nullopt;
    // The check sees the texts as sent, while the trimmed copy below is what gets stored.
    whatsapp::validate_templates(*templates);
    const WaTemplatesDto cleaned{
        .receipt = std::string(helpers::trim_white_space(templates->receipt)),
        .winback = std::string(helpers::trim_white_space(templates->winback)),
        .reward = std::string(helpers::trim_white_space(templates->reward)),
        .delivery = std::string(helpers::trim_white_space(templates->delivery)),
        .balance = std::string(helpers::trim_white_space(templates->balance)),
    };
    try {
        // The stored text is replaced as a whole: a template left out of the request arrives here
        // as an empty string and is written as one, not kept from before.
        return to_json(cleaned).dump();
    } catch (const json::exception& e) {
        throw core::AppError::from_json(e);
    }
}

// Creates or overwrites one row. The time is set even when the value is the same as before, so
// updated_at tells when a key was last saved, not when it last changed.
void upsert(db::Transaction& tx, std::string_view key, std::string_view value,
            std::string_view time) {
    db::run(
        tx.conn(),
        "INSERT INTO store_settings (key, value, updated_at) VALUES (?1, ?2, ?3) "
        "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at",
        key, value, time);
}

// Builds the JSON text of the audit row from five of the values. A null business type or cap means
// that the request did not send it, not that it was reset.
std::string audit_details(const CheckedSettings& v) {
    // Keys in ascending order, as the ordered map of a plain json object writes them.
    json details = json::object();
    details["address"] = v.store_address;
    details["businessType"] = v.business_type ? json(*v.business_type) : json(nullptr);
    details["cashierMaxDiscountPercent"] =
        v.cashier_max_discount_percent ? json(*v.cashier_max_discount_percent) : json(nullptr);
    details["phone"] = v.store_phone;
    details["storeName"] = v.store_name;
    try {
        return details.dump();
    } catch (const json::exception& e) {
        throw core::AppError::from_json(e);
    }
}

// Writes the checked values and the audit row in one BEGIN IMMEDIATE transaction. Throws
// core::AppError::Database; nothing of the change stays on failure.
void save_settings_tx(db::Connection& conn, const CheckedSettings& v,
                      const auth::SessionUser& user) {
    // Built before the transaction opens, so a failure to write the JSON ends the update before
    // any row is touched.
    const auto details = audit_details(v);
    db::Transaction tx(conn);
    upsert(tx, "store_name", v.store_name, v.time);
    upsert(tx, "store_phone", v.store_phone, v.time);
    upsert(tx, "store_address", v.store_address, v.time);
    upsert(tx, "receipt_header", v.receipt_header, v.time);
    upsert(tx, "receipt_footer", v.receipt_footer, v.time);
    // Pointers into v, which outlives the loop, so long texts such as the logo are not copied. The
    // business type and the cap are handled after the loop because they need more than a plain
    // upsert.
    const std::pair<std::string_view, const std::optional<std::string>*> optional_keys[] = {
        {"whatsapp_number", &v.whatsapp_number},       {"wallet_number", &v.wallet_number},
        {"wallet_owner_name", &v.wallet_owner_name},   {"item_notes_mode", &v.item_notes_mode},
        {"item_note_presets", &v.item_note_presets},   {"receipt_logo", &v.receipt_logo},
        {"receipt_qr_url", &v.receipt_qr_url},         {"receipt_qr_label", &v.receipt_qr_label},
        {"upsell_enabled", &v.upsell_enabled},         {"wa_templates", &v.wa_templates},
        {"shift_report_items", &v.shift_report_items},
    };
    for (const auto& [key, value] : optional_keys) {
        // Tests whether the optional holds a value, not whether the text is empty, so an empty
        // text is written and clears the setting.
        if (*value) upsert(tx, key, **value, v.time);
    }
    // Has to follow the store_name write, because it renames a default name it finds in that row.
    // A request with "TALVIK Café" and RESTAURANT ends as "TALVIK Restaurant"; in the reverse
    // order the upsert would put the café name back.
    if (v.business_type) write_business_type(tx, *v.business_type, v.time);
    if (v.cashier_max_discount_percent) {
        // The text must be one that parse_discount_cap can read, since
        // cashier_max_discount_percent throws on anything else.
        upsert(tx, "cashier_max_discount_percent",
               money::plain_decimal(*v.cashier_max_discount_percent), v.time);
    }
    db::run(conn,
            "INSERT INTO audit_logs (user_id, action, entity, entity_id, details_json, created_at) "
            "VALUES (?1, 'SETTINGS_UPDATE', 'store_settings', '1', ?2, ?3)",
            user.user_id, details, v.time);
    tx.commit();
}

}  // namespace

StoreSettingsDto get_store_settings(db::Connection& conn) {
    auto rows = conn.cached("SELECT key, value, updated_at FROM store_settings");
    // Needed before the loop, as the default name and presets depend on it and the rows come in no
    // set order.
    const auto business_type = get_business_type(conn);
    const bool restaurant = business_type == "RESTAURANT";

    StoreSettingsDto s;
    s.store_name = std::string(restaurant ? kDefaultRestaurantName : kDefaultCafeName);
    s.item_note_presets = default_item_note_presets(business_type);
    s.item_notes_mode = "BAR";
    s.shift_report_items = "ITEMS";
    s.upsell_enabled = true;
    s.cashier_max_discount_percent = kDefaultCashierMaxDiscountPercent;
    // Stays only when the table has no rows, since each row read below replaces it.
    s.updated_at = time_text::now_utc_rfc3339();

    while (rows.step()) {
        const auto key = db::column_text(rows, 0);
        auto value = db::column_text(rows, 1);
        auto updated_at = db::column_text(rows, 2);
        const auto text = std::find_if(kTextKeys.begin(), kTextKeys.end(),
                                       [&](const auto& k) { return k.first == key; });
        if (text != kTextKeys.end()) {
            s.*(text->second) = std::move(value);
        } else if (key == "upsell_enabled") {
            // Only the exact text "0" turns it off; any other stored text reads as on.
            s.upsell_enabled = value != "0";
        } else if (key == "item_note_presets") {
            // A stored list replaces the defaults even when it is empty, so presets that were
            // cleared do not come back as the five defaults.
            s.item_note_presets = read_presets(value);
        } else if (key == "cashier_max_discount_percent") {
            // An unreadable cap leaves the default of 15 in place, so the settings can still be
            // opened, while cashier_max_discount_percent throws for the same row.
            if (const auto cap = parse_discount_cap(value)) s.cashier_max_discount_percent = *cap;
        }
        s.updated_at = std::move(updated_at);
    }
    rows.reset();

    s.wa_templates = whatsapp::load_templates(conn);
    // The business_type row matches no branch in the loop, so the record gets the type settled at
    // the start and not the raw stored text.
    s.business_type = business_type;
    return s;
}

StoreSettingsDto update_store_settings(db::Connection& conn, const UpdateStoreSettingsDto& in,
                                       const auth::SessionUser& user) {
    // Comes before the checks, so any other role gets the same denial whatever the request holds.
    if (user.role != auth::Role::Owner) {
        throw core::AppError::AccessDenied(auth::kOwnerRequired);
    }
    // Compares the request with the rows as stored now, so it must run before the save.
    kept::hold(conn, in);
    CheckedSettings v;
    v.store_name = std::string(helpers::trim_white_space(in.store_name));
    // The hold let a name through only as stored or within its bound; a blank one never is.
    if (v.store_name.empty()) bounds::check(bounds::kStoreName, v.store_name);
    v.store_phone = std::string(helpers::trim_white_space(in.store_phone));
    v.store_address = std::string(helpers::trim_white_space(in.store_address));
    v.receipt_header = std::string(helpers::trim_white_space(in.receipt_header));
    v.receipt_footer = std::string(helpers::trim_white_space(in.receipt_footer));
    v.whatsapp_number = validate_phone(in.whatsapp_number);
    v.wallet_number = validate_phone(in.wallet_number);
    v.wallet_owner_name = trimmed(in.wallet_owner_name);
    if (const auto cap = in.cashier_max_discount_percent) {
        // The cap is stored as given, not rounded to the whole percent the check returns.
        money::validate_discount_percent(*cap);
        v.cashier_max_discount_percent = *cap;
    }
    v.item_notes_mode =
        one_of(in.item_notes_mode, std::array<std::string_view, 3>{"OFF", "BAR", "BAR_AND_RECEIPT"},
               said::kBadItemNotesMode);
    v.item_note_presets = clean_presets(in.item_note_presets);
    v.receipt_logo = check_logo(in.receipt_logo);
    v.receipt_qr_url = trimmed(in.receipt_qr_url);
    v.receipt_qr_label = trimmed(in.receipt_qr_label);
    v.wa_templates = check_templates(in.wa_templates);
    v.shift_report_items =
        one_of(in.shift_report_items, std::array<std::string_view, 3>{"OFF", "ITEMS", "DETAILED"},
               said::kBadShiftReportItems);
    v.business_type =
        one_of(in.business_type, std::array<std::string_view, 2>{"DEVU", "RESTAURANT"},
               said::kBadBusinessType);
    // Tests whether the flag was sent, not whether it is true: a sent false is stored as "0".
    if (in.upsell_enabled) v.upsell_enabled = flag_text(*in.upsell_enabled);
    // Taken once, so each row this update writes and its audit row carry the same time.
    v.time = time_text::now_utc_rfc3339();

    save_settings_tx(conn, v, user);
    // Read after the commit, so the answer shows a store name changed along with the type, and
    // defaults for keys that have no row.
    return get_store_settings(conn);
}

}  // namespace store_settings
