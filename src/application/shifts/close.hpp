#pragma once
// Closing a shift: the closing counts of the raw materials, the drawer counted against what it
// should hold, and the shift's takings by tender, settled in one transaction and answered as
// the close summary.

#include <cstdint>
#include <optional>
#include <span>
#include <tuple>
#include <vector>

#include "application/shift_counts/records.hpp"
#include "core/fields.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace db {
class Connection;
}  // namespace db

namespace shifts {

using core::field;
using core::to_json;

struct ShiftCloseSummaryDto {
    std::int64_t shift_id = 0;
    std::int64_t opening_cash_cents = 0;
    std::int64_t cash_sales_cents = 0;
    std::int64_t cash_refunds_cents = 0;
    std::int64_t cash_pay_ins_cents = 0;
    std::int64_t cash_pay_outs_cents = 0;
    std::int64_t cash_drops_cents = 0;
    std::int64_t expected_cash_cents = 0;
    std::int64_t actual_cash_cents = 0;
    std::int64_t variance_cents = 0;  // counted - expected: below 0 when cash is missing
    std::int64_t card_sales_cents = 0;
    std::int64_t transfer_sales_cents = 0;
    std::int64_t wallet_sales_cents = 0;
    std::int64_t instapay_sales_cents = 0;
    std::int64_t balance_sales_cents = 0;
    std::int64_t topup_cash_cents = 0;
    std::int64_t topup_other_cents = 0;
    std::int64_t failed_checkouts = 0;
    std::vector<shift_counts::MaterialCountDto> material_counts{};

    using S = ShiftCloseSummaryDto;
    static constexpr auto fields = std::tuple{field("shiftId", &S::shift_id),
                                              field("openingCashCents", &S::opening_cash_cents),
                                              field("cashSalesCents", &S::cash_sales_cents),
                                              field("cashRefundsCents", &S::cash_refunds_cents),
                                              field("cashPayInsCents", &S::cash_pay_ins_cents),
                                              field("cashPayOutsCents", &S::cash_pay_outs_cents),
                                              field("cashDropsCents", &S::cash_drops_cents),
                                              field("expectedCashCents", &S::expected_cash_cents),
                                              field("actualCashCents", &S::actual_cash_cents),
                                              field("varianceCents", &S::variance_cents),
                                              field("cardSalesCents", &S::card_sales_cents),
                                              field("transferSalesCents", &S::transfer_sales_cents),
                                              field("walletSalesCents", &S::wallet_sales_cents),
                                              field("instapaySalesCents", &S::instapay_sales_cents),
                                              field("balanceSalesCents", &S::balance_sales_cents),
                                              field("topupCashCents", &S::topup_cash_cents),
                                              field("topupOtherCents", &S::topup_other_cents),
                                              field("failedCheckouts", &S::failed_checkouts),
                                              field("materialCounts", &S::material_counts)};
};

// Checks the amounts before anything is read (core::AppError::NegativeAmount for a negative
// count or float, Validation for a float above the counted cash), then closes.
ShiftCloseSummaryDto close_shift(db::Connection& conn, std::int64_t shift_id,
                                 std::int64_t actual_cash_cents,
                                 std::optional<std::int64_t> float_kept_cents,
                                 std::span<const shift_counts::MaterialCountInputDto> counts,
                                 const auth::SessionUser& user);

// The close itself in one BEGIN IMMEDIATE … COMMIT; any failure leaves the shift open and
// every stock as it was. Throws core::AppError::NoActiveShiftForCheckout (no such shift),
// Database "Shift is already closed", ShiftOwnershipMismatch (a cashier closing another's
// shift), the errors of the counts and of the expected cash, ArithmeticOverflow, Database.
ShiftCloseSummaryDto close_shift_tx(db::Connection& conn, std::int64_t shift_id,
                                    std::int64_t actual_cash_cents,
                                    std::optional<std::int64_t> float_kept_cents,
                                    std::span<const shift_counts::MaterialCountInputDto> counts,
                                    const auth::SessionUser& user);

}  // namespace shifts
