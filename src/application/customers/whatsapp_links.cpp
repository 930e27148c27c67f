/*
 * Builds click-to-chat links from an order or a customer. Each message function reads its record,
 * picks a template by the kind it was given, fills the placeholders and hands the phone and the
 * text to build_link, which normalises the number and encodes the text. The phone is therefore
 * checked for form last, after the kind and the template. The functions only read from the
 * database, and a store name that cannot be read does not stop a message.
 */
#include "application/customers/whatsapp_links.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "application/customers/customers.hpp"
#include "application/customers/phone.hpp"
#include "application/customers/texts.hpp"
#include "application/customers/whatsapp.hpp"
#include "application/orders/details.hpp"
#include "application/store_settings/settings.hpp"
#include "core/app_error.hpp"
#include "core/text.hpp"
#include "domain/money.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace whatsapp {

namespace {

constexpr std::string_view kClickToChat = "https://wa.me";

// An absent text and one of white space alone are treated alike, so a blank phone or name on the
// order gives way to the linked customer's.
bool has_visible(const std::optional<std::string>& s) {
    return s && !text::trim_white_space(*s).empty();
}

// "• 2 × Latte = 6", one line per item.
std::string order_lines(const orders::OrderDto& order) {
    std::string out;
    for (const auto& item : order.items) {
        if (!out.empty()) out += '\n';
        out += fmt::format("• {} × {} = {}", item.quantity, item.product_name,
                           money::format_cents(item.line_total_cents));
    }
    return out;
}

struct LinkedCustomer {
    std::string phone;
    std::string name;
};

// The inner join gives no row when the order has no customer or the customer row is gone;
// order_message then has only the order's own fields to go by.
std::optional<LinkedCustomer> linked_customer(db::Connection& conn, std::int64_t order_id) {
    auto st = conn.cached(
        "SELECT c.phone, c.name FROM orders o JOIN customers c ON c.id = o.customer_id "
        "WHERE o.id = ?1");
    st.bind(1, order_id);
    if (!st.step()) return std::nullopt;
    return LinkedCustomer{db::column_text(st, 0), db::column_text(st, 1)};
}

}  // namespace

std::string store_name(db::Connection& conn) {
    try {
        // Only core::AppError is turned into the empty text; any other exception passes through to
        // the caller.
        return std::string(
            text::trim_white_space(store_settings::get_store_settings(conn).store_name));
    } catch (const core::AppError&) {
        return {};
    }
}

std::string fill_template(std::string_view tmpl,
                          const std::vector<std::pair<std::string_view, std::string>>& values) {
    std::string out;
    out.reserve(tmpl.size());
    std::size_t i = 0;
    // With the name "x" worth "7", "a{x}b{y}" becomes "a7b{y}": at i = 1 the rest starts with
    // "x}", so "7" is added and i moves on by 1 + 2 to the "b". "{y}" matches no name and is
    // copied byte by byte. Copying bytes is sound for Arabic text because in UTF-8 the byte of "{"
    // never occurs inside a longer character.
    while (i < tmpl.size()) {
        bool replaced = false;
        if (tmpl[i] == '{') {
            const std::string_view rest = tmpl.substr(i + 1);
            for (const auto& [name, value] : values) {
                // The size test must come before the look at the closing brace, or a template
                // ending in an unclosed "{name" would be read past its end. Requiring the brace
                // directly after the name also keeps a name from matching a longer one that begins
                // with it.
                if (rest.starts_with(name) && rest.size() > name.size() &&
                    rest[name.size()] == '}') {
                    out += value;
                    i += name.size() + 2;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out += tmpl[i++];
    }
    return std::string(text::trim_white_space(out));
}

std::string international_phone(std::string_view phone) {
    const std::string normalized = customers::normalize_phone(phone);
    // "01000000000" has 11 digits and a leading 0, so it becomes "201000000000". A number
    // normalised to another length or start is returned as it is.
    if (normalized.size() == 11 && normalized.front() == '0') {
        return "20" + normalized.substr(1);
    }
    return normalized;
}

WhatsAppLinkDto build_link(std::string_view phone, std::string text) {
    WhatsAppLinkDto out;
    out.phone = international_phone(phone);
    // The URL has to be made before the text is moved into the result. The parameter does not hide
    // the namespace in text::percent_encode, since lookup before "::" ignores variables.
    out.url = fmt::format("{}/{}?text={}", kClickToChat, out.phone, text::percent_encode(text));
    out.text = std::move(text);
    return out;
}

WhatsAppLinkDto order_message(db::Connection& conn, std::int64_t order_id, std::string_view kind) {
    const orders::OrderDto order = orders::get_order_details(conn, order_id);
    const std::optional<LinkedCustomer> customer = linked_customer(conn, order_id);

    std::string phone;
    if (has_visible(order.customer_phone)) {
        phone = *order.customer_phone;
    } else if (customer) {
        phone = customer->phone;
    } else {
        throw core::AppError::Validation(core::texts::customers::kOrderWithoutPhone);
    }
    // Stays empty when neither the order nor its customer has a visible name; the name placeholder
    // is then replaced by nothing.
    std::string name;
    if (has_visible(order.customer_name)) {
        name = *order.customer_name;
    } else if (customer && !text::trim_white_space(customer->name).empty()) {
        name = customer->name;
    }
    // The number within the shift is preferred, and the order number is used only for an order
    // without one.
    const std::string number =
        order.shift_seq ? std::to_string(*order.shift_seq) : order.order_number;

    const WaTemplatesDto templates = load_templates(conn);
    const std::string* tmpl = nullptr;
    if (kind == "DELIVERY") {
        tmpl = &templates.delivery;
    } else if (kind == "RECEIPT") {
        tmpl = &templates.receipt;
    } else {
        // Reached only after a phone was found, so an order without a phone is refused for that
        // reason even if the kind is unknown too.
        throw core::AppError::Validation(core::texts::customers::kUnknownKind);
    }
    // These names are all an order template can use. A placeholder meant for customer messages,
    // such as the one for stamps, has no entry here and would go out with its braces.
    std::string text = fill_template(*tmpl, {{"الاسم", std::move(name)},
                                             {"المحل", store_name(conn)},
                                             {"رقم_الطلب", number},
                                             {"الأصناف", order_lines(order)},
                                             {"الإجمالي", money::format_cents(order.total_cents)}});
    return build_link(phone, std::move(text));
}

WhatsAppLinkDto customer_message(db::Connection& conn, std::int64_t customer_id,
                                 std::string_view kind) {
    const customers::CustomerDto customer = customers::get_customer(conn, customer_id);
    const WaTemplatesDto templates = load_templates(conn);
    const std::string* tmpl = nullptr;
    if (kind == "REWARD") {
        tmpl = &templates.reward;
    } else if (kind == "WINBACK") {
        tmpl = &templates.winback;
    } else if (kind == "BALANCE") {
        tmpl = &templates.balance;
    } else {
        throw core::AppError::Validation(core::texts::customers::kUnknownKind);
    }
    // Every kind gets the same five values, so an owner may use the balance in a reward template,
    // for example. There is no order here, hence no order number, items or total.
    std::string text =
        fill_template(*tmpl, {{"الاسم", std::string(text::trim_white_space(customer.name))},
                              {"المحل", store_name(conn)},
                              {"الطوابع", std::to_string(customer.stamps)},
                              {"المطلوب", std::to_string(customer.reward_after)},
                              {"الرصيد", money::format_cents(customer.balance_cents)}});
    return build_link(customer.phone, std::move(text));
}

}  // namespace whatsapp
