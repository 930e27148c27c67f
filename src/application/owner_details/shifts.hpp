#pragma once
// The cash shifts of the owner-details push: every shift opened or closed in a UTC window and
// every shift still open, with its cash figures, completed sales, who opened and closed it and
// its drawer movements. Read-only.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "application/common/sums.hpp"
#include "core/fields.hpp"

namespace db {
class Connection;
}  // namespace db

namespace owner_details {

using core::field;
using core::to_json;

struct DrawerMovementDetailDto {
    std::string kind;
    std::int64_t amount_cents = 0;
    std::string reason;
    std::string by;
    std::string at;

    using D = DrawerMovementDetailDto;
    static constexpr auto fields =
        std::tuple{field("kind", &D::kind), field("amountCents", &D::amount_cents),
                   field("reason", &D::reason), field("by", &D::by), field("at", &D::at)};
};

struct ShiftDetailDto {
    std::int64_t id = 0;
    std::string date;
    std::string opened_by;
    std::string opened_at;
    std::optional<std::string> closed_by;
    std::optional<std::string> closed_at;
    std::string status;
    std::int64_t opening_cash_cents = 0;
    std::optional<std::int64_t> expected_cash_cents;
    std::optional<std::int64_t> actual_cash_cents;
    std::optional<std::int64_t> variance_cents;
    std::optional<std::int64_t> float_kept_cents;
    std::optional<std::int64_t> handed_over_cents;
    std::optional<std::int64_t> previous_float_kept_cents;
    std::int64_t orders_count = 0;
    std::int64_t sales_cents = 0;
    std::int64_t cash_drops_cents = 0;
    std::vector<DrawerMovementDetailDto> movements;

    using D = ShiftDetailDto;
    static constexpr auto fields =
        std::tuple{field("id", &D::id),
                   field("date", &D::date),
                   field("openedBy", &D::opened_by),
                   field("openedAt", &D::opened_at),
                   field("closedBy", &D::closed_by),
                   field("closedAt", &D::closed_at),
                   field("status", &D::status),
                   field("openingCashCents", &D::opening_cash_cents),
                   field("expectedCashCents", &D::expected_cash_cents),
                   field("actualCashCents", &D::actual_cash_cents),
                   field("varianceCents", &D::variance_cents),
                   field("floatKeptCents", &D::float_kept_cents),
                   field("handedOverCents", &D::handed_over_cents),
                   field("previousFloatKeptCents", &D::previous_float_kept_cents),
                   field("ordersCount", &D::orders_count),
                   field("salesCents", &D::sales_cents),
                   field("cashDropsCents", &D::cash_drops_cents),
                   field("movements", &D::movements)};
};

// The shifts opened or closed in [from_utc, to_utc) ("%Y-%m-%d %H:%M:%S") and those still open,
// by id; local days at the offset. Throws core::AppError::Database, never a partial list. A
// shift whose stored rows cannot be totalled (a difference or sum beyond 64 bits) is left out
// and handed to `skip` with the row to correct; without `skip` its DamagedStoredRow ends the
// read.
std::vector<ShiftDetailDto> shifts(db::Connection& conn, const std::string& from_utc,
                                   const std::string& to_utc, std::int32_t utc_offset_seconds,
                                   const sums::Skip& skip = {});

}  // namespace owner_details
