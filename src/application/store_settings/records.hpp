#pragma once
// The records that carry the store settings between the front end and the services, with
// their JSON forms.
//
// Each lists its fields once; key order is the field order in every written form, and a cap
// that is not finite is written as null.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/bounds.hpp"
#include "core/fields.hpp"

namespace store_settings {

using core::field;
using core::kept_field;
using core::to_json;

// The five WhatsApp message templates, in their written order.
struct WaTemplatesDto {
    std::string receipt{};
    std::string winback{};
    std::string reward{};
    std::string delivery{};
    std::string balance{};

    bool operator==(const WaTemplatesDto&) const = default;
    static constexpr auto fields =
        std::tuple{field("receipt", &WaTemplatesDto::receipt, bounds::kWaTemplate),
                   field("winback", &WaTemplatesDto::winback, bounds::kWaTemplate),
                   field("reward", &WaTemplatesDto::reward, bounds::kWaTemplate),
                   field("delivery", &WaTemplatesDto::delivery, bounds::kWaTemplate),
                   field("balance", &WaTemplatesDto::balance, bounds::kWaTemplate)};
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

    static constexpr auto fields = std::tuple{
        field("storeName", &StoreSettingsDto::store_name),
        field("storePhone", &StoreSettingsDto::store_phone),
        field("storeAddress", &StoreSettingsDto::store_address),
        field("receiptHeader", &StoreSettingsDto::receipt_header),
        field("receiptFooter", &StoreSettingsDto::receipt_footer),
        field("updatedAt", &StoreSettingsDto::updated_at),
        field("cashierMaxDiscountPercent", &StoreSettingsDto::cashier_max_discount_percent),
        field("whatsappNumber", &StoreSettingsDto::whatsapp_number),
        field("walletNumber", &StoreSettingsDto::wallet_number),
        field("walletOwnerName", &StoreSettingsDto::wallet_owner_name),
        field("itemNotesMode", &StoreSettingsDto::item_notes_mode),
        field("itemNotePresets", &StoreSettingsDto::item_note_presets),
        field("receiptLogo", &StoreSettingsDto::receipt_logo),
        field("receiptQrUrl", &StoreSettingsDto::receipt_qr_url),
        field("receiptQrLabel", &StoreSettingsDto::receipt_qr_label),
        field("upsellEnabled", &StoreSettingsDto::upsell_enabled),
        field("waTemplates", &StoreSettingsDto::wa_templates),
        field("shiftReportItems", &StoreSettingsDto::shift_report_items),
        field("businessType", &StoreSettingsDto::business_type)};
};

// A change of settings: five required texts, the rest absent when not given. It is read by its
// own rules (read_update_store_settings), not by the argument reader's. The texts come back as
// the form found them: the service holds their bounds against the stored settings, which an
// older file may hold beyond them (each kept field's column is its setting's key).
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

    static constexpr auto fields = std::tuple{
        kept_field("storeName", &UpdateStoreSettingsDto::store_name, bounds::kStoreName,
                   "store_name"),
        kept_field("storePhone", &UpdateStoreSettingsDto::store_phone, bounds::kName,
                   "store_phone"),
        kept_field("storeAddress", &UpdateStoreSettingsDto::store_address, bounds::kNote,
                   "store_address"),
        kept_field("receiptHeader", &UpdateStoreSettingsDto::receipt_header, bounds::kNote,
                   "receipt_header"),
        kept_field("receiptFooter", &UpdateStoreSettingsDto::receipt_footer, bounds::kNote,
                   "receipt_footer"),
        field("cashierMaxDiscountPercent", &UpdateStoreSettingsDto::cashier_max_discount_percent,
              bounds::kCashierDiscountCap),
        field("whatsappNumber", &UpdateStoreSettingsDto::whatsapp_number, bounds::kSettingsPhone),
        field("walletNumber", &UpdateStoreSettingsDto::wallet_number, bounds::kSettingsPhone),
        kept_field("walletOwnerName", &UpdateStoreSettingsDto::wallet_owner_name,
                   bounds::kWalletOwnerName, "wallet_owner_name"),
        field("itemNotesMode", &UpdateStoreSettingsDto::item_notes_mode, bounds::kFixedChoice),
        field("itemNotePresets", &UpdateStoreSettingsDto::item_note_presets, bounds::kNotePreset),
        field("receiptLogo", &UpdateStoreSettingsDto::receipt_logo, bounds::kPictureData),
        kept_field("receiptQrUrl", &UpdateStoreSettingsDto::receipt_qr_url, bounds::kQrLink,
                   "receipt_qr_url"),
        kept_field("receiptQrLabel", &UpdateStoreSettingsDto::receipt_qr_label, bounds::kQrLabel,
                   "receipt_qr_label"),
        field("upsellEnabled", &UpdateStoreSettingsDto::upsell_enabled),
        field("waTemplates", &UpdateStoreSettingsDto::wa_templates),
        field("shiftReportItems", &UpdateStoreSettingsDto::shift_report_items,
              bounds::kFixedChoice),
        field("businessType", &UpdateStoreSettingsDto::business_type, bounds::kFixedChoice)};

    static constexpr std::string_view stored_in = "store_settings";
    static constexpr std::string_view stored_key = "key";
    static constexpr std::string_view stored_value = "value";

    static std::expected<UpdateStoreSettingsDto, std::string> read_json(const nlohmann::json& v);
};

// The written form as a value, for the stored copy of the templates.
template <core::Record T, class Json = nlohmann::ordered_json>
Json to_json(const T& record) {
    Json j;
    to_json(j, record);
    return j;
}

// Reading from a JSON value: an object by key (unknown keys ignored, null in an optional field
// absent) or an array of the values in field order. A template missing from an object, or
// beyond the end of an array, is empty; an update array may stop after the five required
// texts. The error is a short description of what made the value unreadable.
std::expected<WaTemplatesDto, std::string> read_wa_templates(const nlohmann::json& v);
std::expected<UpdateStoreSettingsDto, std::string> read_update_store_settings(
    const nlohmann::json& v);

}  // namespace store_settings
