/*
 * Answers what of an order can still be returned, looked up by order id or by a receipt number as
 * typed. Both entry points open a read transaction before their first query, so the order, its
 * lines and its earlier returns come from one state of the database. The lookup by number first
 * resolves the text to an id and then joins the same path. Whether the order qualifies and what
 * each line is worth is decided by the eligibility functions; here their figures are only reshaped
 * for display.
 */
#include "application/returns/details.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "application/common/order_rows.hpp"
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
        // The division drops the remainder: a net of 1000 for 3 units shows 333, so unit price
        // times quantity can fall short of the line's net. A line of quantity 0 shows price 0
        // instead of dividing by zero.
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

using helpers::kOrderNumberPrefix;
// Digits that surely make a 64-bit number; an order's number holds far fewer.
constexpr std::size_t kMostDigits = 18;

bool starts_with_prefix(std::string_view s) {
    return s.size() >= kOrderNumberPrefix.size() &&
           text::to_upper(s.substr(0, kOrderNumberPrefix.size())) == kOrderNumberPrefix;
}

// The order a typed receipt number stands for. The digits are tried as typed, then as the
// counter writes their value, so "1034", "ord-1034" and "ORD-01034" all find ORD-1034, while a
// number issued before the counter's form keeps its own.
std::optional<std::int64_t> order_id_by_number(db::Connection& conn, std::string_view typed) {
    std::string_view digits = typed;
    if (starts_with_prefix(digits)) digits.remove_prefix(kOrderNumberPrefix.size());
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::vector<std::string> forms{fmt::format("{}{}", kOrderNumberPrefix, digits)};
    // Up to 18 digits fit a 64-bit integer, so std::stoll cannot throw out_of_range here. A longer
    // number is looked up just as typed.
    if (digits.size() <= kMostDigits) {
        const std::int64_t value = std::stoll(std::string(digits));
        // Leaves before any query, so "0" or "ORD-000" is not looked up even in its typed form.
        if (value == 0) return std::nullopt;  // the counter starts above 0
        forms.push_back(helpers::order_number_of(value));
    }
    for (const std::string& number : forms) {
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
