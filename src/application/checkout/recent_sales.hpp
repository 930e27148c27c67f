#pragma once
// The sales history table: the newest orders, with their cashier, amounts,
// money state, tenders and number within the shift.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/fields.hpp"

namespace db {
class Connection;
}  // namespace db

namespace checkout {

using core::to_json;

struct SaleSummaryDto {
    std::int64_t id = 0;
    std::string order_number{};
    // Nothing for a staff order taken without an open shift, so that one such order does not
    // break the whole list.
    std::optional<std::int64_t> shift_id{};
    // Nothing for an order no staff member took (a guest's from the table, the platform's),
    // which is listed all the same so that its payment can be corrected.
    std::optional<std::string> cashier_name{};
    std::int64_t subtotal_cents = 0;
    std::int64_t discount_cents = 0;
    std::int64_t total_cents = 0;
    std::string payment_methods{};  // the tenders' methods joined with ", "
    std::string status{};           // the money state
    std::string created_at{};       // as stored
    std::optional<std::int64_t> shift_seq{};

    static constexpr auto fields =
        std::tuple{core::field("id", &SaleSummaryDto::id),
                   core::field("orderNumber", &SaleSummaryDto::order_number),
                   core::field("shiftId", &SaleSummaryDto::shift_id),
                   core::field("cashierName", &SaleSummaryDto::cashier_name),
                   core::field("subtotalCents", &SaleSummaryDto::subtotal_cents),
                   core::field("discountCents", &SaleSummaryDto::discount_cents),
                   core::field("totalCents", &SaleSummaryDto::total_cents),
                   core::field("paymentMethods", &SaleSummaryDto::payment_methods),
                   core::field("status", &SaleSummaryDto::status),
                   core::field("createdAt", &SaleSummaryDto::created_at),
                   core::field("shiftSeq", &SaleSummaryDto::shift_seq)};
};

// "N/A": the methods of an order without tenders.
std::string default_payment_methods_text();

// At most `limit` orders with a cashier, newest id first, of every type, channel and status.
// Throws core::AppError::Database (no partial list).
std::vector<SaleSummaryDto> list_recent_sales(db::Connection& conn, std::uint32_t limit);

}  // namespace checkout
