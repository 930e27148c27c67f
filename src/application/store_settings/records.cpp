#include "application/store_settings/records.hpp"

#include <array>
#include <cmath>
#include <functional>
#include <string_view>

#include <fmt/format.h>

namespace store_settings {

namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;
using Result = std::expected<void, std::string>;

std::string describe(const json& v) {
    switch (v.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
        case json::value_t::number_integer: return fmt::format("integer `{}`", v.get<std::int64_t>());
        case json::value_t::number_unsigned:
            return fmt::format("integer `{}`", v.get<std::uint64_t>());
        case json::value_t::number_float: return fmt::format("floating point `{}`", v.get<double>());
        case json::value_t::string: return fmt::format("string {}", v.dump());
        case json::value_t::array: return "sequence";
        case json::value_t::object: return "map";
        default: return "value";
    }
}

std::unexpected<std::string> invalid_type(const json& v, std::string_view expected) {
    return std::unexpected(fmt::format("invalid type: {}, expected {}", describe(v), expected));
}

Result read_text(const json& v, std::string& out) {
    if (!v.is_string()) return invalid_type(v, "a string");
    out = v.get<std::string>();
    return {};
}

Result read_opt_text(const json& v, std::optional<std::string>& out) {
    if (v.is_null()) return {};
    std::string s;
    if (auto r = read_text(v, s); !r) return r;
    out = std::move(s);
    return {};
}

Result read_opt_number(const json& v, std::optional<double>& out) {
    if (v.is_null()) return {};
    if (!v.is_number()) return invalid_type(v, "f64");
    out = v.get<double>();
    return {};
}

Result read_opt_bool(const json& v, std::optional<bool>& out) {
    if (v.is_null()) return {};
    if (!v.is_boolean()) return invalid_type(v, "a boolean");
    out = v.get<bool>();
    return {};
}

Result read_opt_texts(const json& v, std::optional<std::vector<std::string>>& out) {
    if (v.is_null()) return {};
    if (!v.is_array()) return invalid_type(v, "a sequence");
    std::vector<std::string> list;
    list.reserve(v.size());
    for (const auto& e : v) {
        if (!e.is_string()) return invalid_type(e, "a string");
        list.push_back(e.get<std::string>());
    }
    out = std::move(list);
    return {};
}

Result read_opt_templates(const json& v, std::optional<WaTemplatesDto>& out) {
    if (v.is_null()) return {};
    auto t = read_wa_templates(v);
    if (!t) return std::unexpected(std::move(t.error()));
    out = std::move(*t);
    return {};
}

constexpr std::array<std::string_view, 5> kTemplateKeys{"receipt", "winback", "reward",
                                                        "delivery", "balance"};

std::array<std::string*, 5> template_fields(WaTemplatesDto& t) {
    return {&t.receipt, &t.winback, &t.reward, &t.delivery, &t.balance};
}

struct UpdateField {
    std::string_view key;
    bool required;
    std::function<Result(const json&, UpdateStoreSettingsDto&)> read;
};

template <class M>
UpdateField required_text(std::string_view key, M member) {
    return {key, true, [member](const json& v, UpdateStoreSettingsDto& d) {
                return read_text(v, d.*member);
            }};
}

template <class M, class F>
UpdateField optional_field(std::string_view key, M member, F reader) {
    return {key, false, [member, reader](const json& v, UpdateStoreSettingsDto& d) {
                return reader(v, d.*member);
            }};
}

using D = UpdateStoreSettingsDto;

const std::vector<UpdateField>& update_fields() {
    static const std::vector<UpdateField> fields{
        required_text("storeName", &D::store_name),
        required_text("storePhone", &D::store_phone),
        required_text("storeAddress", &D::store_address),
        required_text("receiptHeader", &D::receipt_header),
        required_text("receiptFooter", &D::receipt_footer),
        optional_field("cashierMaxDiscountPercent", &D::cashier_max_discount_percent, read_opt_number),
        optional_field("whatsappNumber", &D::whatsapp_number, read_opt_text),
        optional_field("walletNumber", &D::wallet_number, read_opt_text),
        optional_field("walletOwnerName", &D::wallet_owner_name, read_opt_text),
        optional_field("itemNotesMode", &D::item_notes_mode, read_opt_text),
        optional_field("itemNotePresets", &D::item_note_presets, read_opt_texts),
        optional_field("receiptLogo", &D::receipt_logo, read_opt_text),
        optional_field("receiptQrUrl", &D::receipt_qr_url, read_opt_text),
        optional_field("receiptQrLabel", &D::receipt_qr_label, read_opt_text),
        optional_field("upsellEnabled", &D::upsell_enabled, read_opt_bool),
        optional_field("waTemplates", &D::wa_templates, read_opt_templates),
        optional_field("shiftReportItems", &D::shift_report_items, read_opt_text),
        optional_field("businessType", &D::business_type, read_opt_text),
    };
    return fields;
}

constexpr std::size_t kRequiredUpdateFields = 5;

}  // namespace

ordered_json to_json(const WaTemplatesDto& t) {
    ordered_json o = ordered_json::object();
    o["receipt"] = t.receipt;
    o["winback"] = t.winback;
    o["reward"] = t.reward;
    o["delivery"] = t.delivery;
    o["balance"] = t.balance;
    return o;
}

ordered_json to_json(const StoreSettingsDto& s) {
    ordered_json o = ordered_json::object();
    o["storeName"] = s.store_name;
    o["storePhone"] = s.store_phone;
    o["storeAddress"] = s.store_address;
    o["receiptHeader"] = s.receipt_header;
    o["receiptFooter"] = s.receipt_footer;
    o["updatedAt"] = s.updated_at;
    if (std::isfinite(s.cashier_max_discount_percent)) {
        o["cashierMaxDiscountPercent"] = s.cashier_max_discount_percent;
    } else {
        o["cashierMaxDiscountPercent"] = nullptr;
    }
    o["whatsappNumber"] = s.whatsapp_number;
    o["walletNumber"] = s.wallet_number;
    o["walletOwnerName"] = s.wallet_owner_name;
    o["itemNotesMode"] = s.item_notes_mode;
    o["itemNotePresets"] = s.item_note_presets;
    o["receiptLogo"] = s.receipt_logo;
    o["receiptQrUrl"] = s.receipt_qr_url;
    o["receiptQrLabel"] = s.receipt_qr_label;
    o["upsellEnabled"] = s.upsell_enabled;
    o["waTemplates"] = to_json(s.wa_templates);
    o["shiftReportItems"] = s.shift_report_items;
    o["businessType"] = s.business_type;
    return o;
}

void to_json(ordered_json& j, const WaTemplatesDto& t) { j = to_json(t); }
void to_json(ordered_json& j, const StoreSettingsDto& s) { j = to_json(s); }

std::expected<WaTemplatesDto, std::string> read_wa_templates(const json& v) {
    WaTemplatesDto t;
    auto fields = template_fields(t);
    if (v.is_object()) {
        for (std::size_t i = 0; i < kTemplateKeys.size(); ++i) {
            const auto it = v.find(kTemplateKeys[i]);
            if (it == v.end()) continue;
            if (auto r = read_text(*it, *fields[i]); !r) return std::unexpected(r.error());
        }
        return t;
    }
    if (v.is_array()) {
        if (v.size() > kTemplateKeys.size()) {
            return std::unexpected(
                fmt::format("invalid length {}, expected fewer elements in array", v.size()));
        }
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (auto r = read_text(v[i], *fields[i]); !r) return std::unexpected(r.error());
        }
        return t;
    }
    return invalid_type(v, "struct WaTemplatesDto");
}

std::expected<UpdateStoreSettingsDto, std::string> read_update_store_settings(const json& v) {
    UpdateStoreSettingsDto d;
    const auto& fields = update_fields();
    if (v.is_object()) {
        for (const auto& f : fields) {
            const auto it = v.find(f.key);
            if (it == v.end()) {
                if (f.required) return std::unexpected(fmt::format("missing field `{}`", f.key));
                continue;
            }
            if (auto r = f.read(*it, d); !r) return std::unexpected(r.error());
        }
        return d;
    }
    if (v.is_array()) {
        if (v.size() < kRequiredUpdateFields || v.size() > fields.size()) {
            return std::unexpected(fmt::format(
                "invalid length {}, expected struct UpdateStoreSettingsDto with {} to {} elements",
                v.size(), kRequiredUpdateFields, fields.size()));
        }
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (auto r = fields[i].read(v[i], d); !r) return std::unexpected(r.error());
        }
        return d;
    }
    return invalid_type(v, "struct UpdateStoreSettingsDto");
}

}  // namespace store_settings
