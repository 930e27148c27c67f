#pragma once
// WhatsApp click-to-chat links that staff send from the counter: the store's template for the
// occasion filled with the values of an order or a customer, the customer's number in its
// international form and the link that carries the text. Nothing is sent or written here.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/fields.hpp"

namespace db {
class Connection;
}  // namespace db

namespace whatsapp {

using core::field;
using core::to_json;

struct WhatsAppLinkDto {
    std::string phone{};  // international, digits only, no "+"
    std::string text{};   // the filled message, not encoded
    std::string url{};

    static constexpr auto fields =
        std::tuple{field("phone", &WhatsAppLinkDto::phone), field("text", &WhatsAppLinkDto::text),
                   field("url", &WhatsAppLinkDto::url)};
};

// The receipt ("RECEIPT") or the delivery notice ("DELIVERY") of an order, to the order's own
// phone, else its customer's. Throws core::AppError::OrderNotFound, Validation (no phone, a
// phone that does not normalise, another kind) or Database.
WhatsAppLinkDto order_message(db::Connection& conn, std::int64_t order_id, std::string_view kind);

// The balance ("BALANCE"), reward ("REWARD") or win-back ("WINBACK") message to a customer.
// Throws core::AppError::Validation (no such customer, a bad phone, another kind) or Database.
WhatsAppLinkDto customer_message(db::Connection& conn, std::int64_t customer_id,
                                 std::string_view kind);

// The trimmed store name; the empty text when the settings cannot be read.
std::string store_name(db::Connection& conn);

// Each placeholder "{name}" of the template replaced by its value in one pass over the
// template, so a value is copied as it is even when it holds a placeholder itself; unknown
// braces stay as written. The result is trimmed.
std::string fill_template(std::string_view tmpl,
                          const std::vector<std::pair<std::string_view, std::string>>& values);

// "20" and the last ten digits of an 11-digit national number starting "0"; any other
// normalised number unchanged. Throws core::AppError::Validation "رقم التليفون مش مظبوط.".
std::string international_phone(std::string_view phone);

// The link to `phone` carrying `text`, every byte but ASCII letters, digits and "-._~"
// percent-encoded. Throws as international_phone.
WhatsAppLinkDto build_link(std::string_view phone, std::string text);

}  // namespace whatsapp
