#pragma once
// The records that carry the store settings between the front end and the services, with
// their JSON forms. Key order is fixed in every written form.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace store_settings {

// The five WhatsApp message templates, in their written order.
struct WaTemplatesDto {
    std::string receipt{};
    std::string winback{};
    std::string reward{};
    std::string delivery{};
    std::string balance{};

    bool operator==(const WaTemplatesDto&) const = default;
};

// The complete settings, every field filled.
struct StoreSettingsDto {
    std::string store_name;
    std::string store_phone;
    std::string store_address;
    std::string receipt_header;
    std::string receipt_footer;
    std::string updated_at;
    double cashier_max_discount_percent = 15.0;
    std::string whatsapp_number;
    std::string wallet_number;
    std::string wallet_owner_name;
    std::string item_notes_mode;
    std::vector<std::string> item_note_presets;
    std::string receipt_logo;
    std::string receipt_qr_url;
    std::string receipt_qr_label;
    bool upsell_enabled = true;
    WaTemplatesDto wa_templates;
    std::string shift_report_items;
    std::string business_type;
};

// A change of settings: five required texts, the rest absent when not given.
struct UpdateStoreSettingsDto {
    std::string store_name;
    std::string store_phone;
    std::string store_address;
    std::string receipt_header;
    std::string receipt_footer;
    std::optional<double> cashier_max_discount_percent;
    std::optional<std::string> whatsapp_number;
    std::optional<std::string> wallet_number;
    std::optional<std::string> wallet_owner_name;
    std::optional<std::string> item_notes_mode;
    std::optional<std::vector<std::string>> item_note_presets;
    std::optional<std::string> receipt_logo;
    std::optional<std::string> receipt_qr_url;
    std::optional<std::string> receipt_qr_label;
    std::optional<bool> upsell_enabled;
    std::optional<WaTemplatesDto> wa_templates;
    std::optional<std::string> shift_report_items;
    std::optional<std::string> business_type;
};

// Written forms, keys in declaration order. A cap that is not finite is written as null.
nlohmann::ordered_json to_json(const WaTemplatesDto& t);
nlohmann::ordered_json to_json(const StoreSettingsDto& s);
// The same, in the form the JSON library and the envelope writer look up.
void to_json(nlohmann::ordered_json& j, const WaTemplatesDto& t);
void to_json(nlohmann::ordered_json& j, const StoreSettingsDto& s);

// Reading from a JSON value: an object by key (unknown keys ignored, null in an optional field
// absent) or an array of the values in declaration order. The error is a short description of
// what made the value unreadable.
std::expected<WaTemplatesDto, std::string> read_wa_templates(const nlohmann::json& v);
std::expected<UpdateStoreSettingsDto, std::string> read_update_store_settings(
    const nlohmann::json& v);

}  // namespace store_settings
