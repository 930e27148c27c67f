#pragma once
// The store settings as one record: reading every key with its default, and the owner's
// update with its checks, its one transaction and its audit row.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "application/auth/session_user.hpp"
#include "application/store_settings/business.hpp"
#include "application/store_settings/records.hpp"
#include "application/store_settings/receipt_logo.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace store_settings {

// The five item-note presets offered while none are stored.
std::vector<std::string> default_item_note_presets(std::string_view business_type);

// Every field from its row, or its default while the row is missing. Reads only; the caller
// holds the database lock. Throws core::AppError::Database.
StoreSettingsDto get_store_settings(db::Connection& conn);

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
    std::optional<std::string> item_note_presets;
    std::optional<std::string> receipt_logo;
    std::optional<std::string> receipt_qr_url;
    std::optional<std::string> receipt_qr_label;
    std::optional<std::string> upsell_enabled;
    std::optional<std::string> wa_templates;
    std::optional<std::string> shift_report_items;
    std::optional<std::string> business_type;
    std::optional<double> cashier_max_discount_percent;  // as sent
    std::string time;                                    // the settings time, RFC 3339 UTC
};

// The owner's change of settings: every check first, then one transaction, then the record as
// read back. Throws core::AppError::AccessDenied for another role, core::AppError::Database,
// core::AppError::InvalidDiscount or core::AppError::Validation for a refused field (nothing is written).
StoreSettingsDto update_store_settings(db::Connection& conn, const UpdateStoreSettingsDto& input,
                                       const auth::SessionUser& user);

// Writes the checked values and the audit row in one BEGIN IMMEDIATE transaction. Throws
// core::AppError::Database; nothing of the change stays on failure.
void save_settings_tx(db::Connection& conn, const CheckedSettings& values,
                      const auth::SessionUser& user);

// Nothing for nothing, else the trimmed number: at most 30 characters of ASCII digits,
// spaces, "+" and "-". Throws core::AppError::Validation.
std::optional<std::string> validate_phone(const std::optional<std::string>& value);

// The compact JSON array text of the list, or "[]" when it cannot be written.
std::string json_or_empty_array(const std::vector<std::string>& list);

// "1" or "0".
std::string flag_text(bool value);

}  // namespace store_settings
