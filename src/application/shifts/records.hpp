#pragma once
// The records in which shifts travel: to the counter screens as JSON, and between the services
// that book money on a shift.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "core/bounds.hpp"
#include "core/fields.hpp"

namespace shifts {

using core::field;
using core::to_json;

inline constexpr std::string_view kStatusOpen = "OPEN";
inline constexpr std::string_view kStatusClosed = "CLOSED";

struct ShiftDto {
    std::int64_t id = 0;
    std::int64_t cashier_id = 0;
    std::string opened_at{};
    std::optional<std::string> closed_at{};
    std::int64_t opening_cash_cents = 0;
    std::optional<std::int64_t> closing_cash_actual_cents{};
    std::optional<std::int64_t> expected_cash_cents{};
    std::string status{};

    static constexpr auto fields =
        std::tuple{field("id", &ShiftDto::id),
                   field("cashierId", &ShiftDto::cashier_id),
                   field("openedAt", &ShiftDto::opened_at),
                   field("closedAt", &ShiftDto::closed_at),
                   field("openingCashCents", &ShiftDto::opening_cash_cents),
                   field("closingCashActualCents", &ShiftDto::closing_cash_actual_cents),
                   field("expectedCashCents", &ShiftDto::expected_cash_cents),
                   field("status", &ShiftDto::status)};
};

// The open shift that holds the device's drawer, with the name the counter shows for it.
struct DeviceShiftDto {
    std::int64_t id = 0;
    std::int64_t cashier_id = 0;
    std::string cashier_name{};
    std::string opened_at{};
    std::int64_t opening_cash_cents = 0;

    static constexpr auto fields = std::tuple{
        field("id", &DeviceShiftDto::id), field("cashierId", &DeviceShiftDto::cashier_id),
        field("cashierName", &DeviceShiftDto::cashier_name),
        field("openedAt", &DeviceShiftDto::opened_at),
        field("openingCashCents", &DeviceShiftDto::opening_cash_cents)};
};

// One drawer movement as the pay-in, cash drop and owner withdrawal commands answer it.
struct DrawerMovementDto {
    std::int64_t id = 0;
    std::int64_t shift_id = 0;
    std::string movement_type{};
    std::int64_t amount_cents = 0;
    std::string reason{};  // as stored, prefix included
    std::int64_t authorized_by = 0;
    std::string created_at{};

    static constexpr auto fields =
        std::tuple{field("id", &DrawerMovementDto::id),
                   field("shiftId", &DrawerMovementDto::shift_id),
                   field("movementType", &DrawerMovementDto::movement_type),
                   field("amountCents", &DrawerMovementDto::amount_cents),
                   field("reason", &DrawerMovementDto::reason),
                   field("authorizedBy", &DrawerMovementDto::authorized_by),
                   field("createdAt", &DrawerMovementDto::created_at)};
};

// The input of a pay-in or a cash drop.
struct DrawerMovementRequestDto {
    std::int64_t shift_id = 0;
    std::int64_t amount_cents = 0;
    std::string reason{};

    static constexpr auto fields = std::tuple{
        field("shiftId", &DrawerMovementRequestDto::shift_id, bounds::kLookedUpId),
        field("amountCents", &DrawerMovementRequestDto::amount_cents, bounds::kAmountCents),
        field("reason", &DrawerMovementRequestDto::reason, bounds::kNote)};
};

// What the drawer of one shift should hold, and the sums it comes from. In-process only.
struct ExpectedDrawerCash {
    std::int64_t shift_id = 0;
    std::int64_t opening_cash_cents = 0;
    std::int64_t cash_sales_cents = 0;
    std::int64_t cash_pay_ins_cents = 0;  // pay-ins that are not cash sales
    std::int64_t cash_refunds_cents = 0;
    std::int64_t cash_pay_outs_cents = 0;
    std::int64_t cash_drops_cents = 0;
    std::int64_t expected_cash_cents = 0;
};

}  // namespace shifts
