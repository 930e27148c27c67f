#include "application/returns/details.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "application/returns/eligibility.hpp"
#include "core/app_error.hpp"
#include "core/text.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace returns {

namespace {

ReturnDetailsDto details_of(db::Connection& conn, std::int64_t order_id) {
    const ReturnableOrder order = read_returnable_order(conn, order_id);
    ReturnDetailsDto out{.order_id = order_id,
                         .order_number = order.order_number,
                         .shift_id = order.shift_id,
                         .status = order.status};
    for (const SoldLine& l : read_sold_lines(conn, order)) {
        const std::int64_t net = std::max<std::int64_t>(l.net_total_cents, 0);
        out.items.push_back({.order_item_id = l.id,
                             .product_id = l.product_id,
                             .product_name = l.product_name,
                             .unit_price_cents = l.quantity == 0 ? 0 : net / l.quantity,
                             .original_quantity = l.quantity,
                             .already_returned_quantity = static_cast<std::uint32_t>(
                                 std::clamp<std::int64_t>(l.returned_quantity, 0, UINT32_MAX)),
                             .remaining_returnable_quantity = l.remaining()});
    }
    return out;
}

constexpr std::string_view kPrefix = "ORD-";
// The counter writes at least this many digits.
constexpr std::size_t kPadding = 4;

bool starts_with_prefix(std::string_view s) {
    return s.size() >= kPrefix.size() && text::to_upper(s.substr(0, kPrefix.size())) == kPrefix;
}

// The order a typed receipt number stands for. The digits are tried as typed, then as the
// counter writes their value (at least four digits, no other leading zero), so "1034",
// "ord-1034" and "ORD-01034" all find ORD-1034, while a number issued before the padding
// keeps its own form.
std::optional<std::int64_t> order_id_by_number(db::Connection& conn, std::string_view typed) {
    std::string_view digits = typed;
    if (starts_with_prefix(digits)) digits.remove_prefix(kPrefix.size());
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::string value(digits.substr(std::min(digits.find_first_not_of('0'), digits.size())));
    if (value.empty()) return std::nullopt;  // no order is number 0
    if (value.size() < kPadding) value.insert(0, kPadding - value.size(), '0');
    for (const std::string& number :
         {fmt::format("{}{}", kPrefix, digits), fmt::format("{}{}", kPrefix, value)}) {
        if (const auto id = db::query_value<std::int64_t>(
                conn, "SELECT id FROM orders WHERE order_number = ?1", number))
            return id;
    }
    return std::nullopt;
}

}  // namespace

ReturnDetailsDto get_order_return_details(db::Connection& conn, std::int64_t order_id) {
    db::ReadTransaction read(conn);
    return details_of(conn, order_id);
}

ReturnDetailsDto get_order_return_details_by_number(db::Connection& conn, std::string_view typed) {
    const std::string_view trimmed = text::trim_white_space(typed);
    db::ReadTransaction read(conn);
    const auto id = order_id_by_number(conn, trimmed);
    if (!id) throw core::AppError::OrderNumberNotFound(trimmed);
    return details_of(conn, *id);
}

}  // namespace returns
