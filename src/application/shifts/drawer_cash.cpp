#include "application/shifts/drawer_cash.hpp"

#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "application/common/sums.hpp"
#include "application/shifts/texts.hpp"
#include "core/app_error.hpp"
#include "domain/money.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace shifts {

namespace {

constexpr std::string_view kCash = "CASH";

constexpr sums::Rows kShiftPayments{"payments", "amount_cents",
                                    "shift_id = ?1 AND payment_method = ?2"};
constexpr sums::Rows kShiftMovements{"cash_drawer_movements", "amount_cents",
                                     "shift_id = ?1 AND movement_type = ?2"};

// The total of the shift's rows of one kind, refused as an overflow naming the row to correct
// rather than wrapped.
std::int64_t checked_sum(db::Connection& conn, const sums::Rows& rows, std::int64_t shift_id,
                         std::string_view kind, std::string_view what) {
    return sums::stored_total(
        conn, rows, fmt::format("{} {} total of shift {}", kind, what, shift_id), shift_id, kind);
}

std::int64_t opening_float(db::Connection& conn, std::int64_t shift_id) {
    auto st = conn.cached("SELECT opening_cash_cents FROM shifts WHERE id = ?1");
    st.bind_all(shift_id);
    if (!st.step()) throw core::AppError::Database(core::texts::shifts::kNoRows);
    return db::column_int64(st, 0);
}

// The drawer's figure formed by `form` from the shift's totals, each of which fits: when they
// leave 64 bits together, the row of the largest term is named.
template <class Form>
std::int64_t drawer_naming_rows(db::Connection& conn, std::int64_t shift_id, Form form) {
    return sums::naming_largest(conn, {kOpeningFloatRow, kShiftPaymentRows, kShiftMovementRows},
                                fmt::format("Drawer cash of shift {}", shift_id), form, shift_id);
}

std::int64_t checked_add(std::int64_t total, std::int64_t amount) {
    std::int64_t out;
    if (__builtin_add_overflow(total, amount, &out)) {
        throw core::AppError::ArithmeticOverflow(core::texts::shifts::kPaymentsOverflow);
    }
    return out;
}

template <class Keep>
std::int64_t sum_where(std::span<const MethodAmount> amounts, Keep keep) {
    std::int64_t total = 0;
    for (const auto& [method, cents] : amounts)
        if (keep(method)) total = checked_add(total, cents);
    return total;
}

}  // namespace

std::int64_t sum_payments_by_method(db::Connection& conn, std::int64_t shift_id,
                                    std::string_view method) {
    return checked_sum(conn, kShiftPayments, shift_id, method, "payments");
}

std::int64_t sum_card_payments(db::Connection& conn, std::int64_t shift_id) {
    return sum_payments_by_method(conn, shift_id, "CREDIT_CARD");
}

std::int64_t sum_transfer_payments(db::Connection& conn, std::int64_t shift_id) {
    return sum_payments_by_method(conn, shift_id, "BANK_TRANSFER");
}

std::int64_t sum_movements(db::Connection& conn, std::int64_t shift_id, DrawerMovementType type) {
    return checked_sum(conn, kShiftMovements, shift_id, movement_type_text(type), "movements");
}

std::int64_t sum_pay_out_expense(db::Connection& conn, std::int64_t shift_id) {
    return sum_movements(conn, shift_id, DrawerMovementType::PayOutExpense);
}

std::int64_t sum_cash_drops(db::Connection& conn, std::int64_t shift_id) {
    return sum_movements(conn, shift_id, DrawerMovementType::CashDrop);
}

ExpectedDrawerCash expected_drawer_cash(db::Connection& conn, std::int64_t shift_id) {
    ExpectedDrawerCash cash;
    cash.shift_id = shift_id;
    cash.opening_cash_cents = opening_float(conn, shift_id);
    cash.cash_sales_cents = sum_payments_by_method(conn, shift_id, kCash);
    const auto pay_ins = sum_movements(conn, shift_id, DrawerMovementType::PayIn);
    // Every cash tender is also booked as a pay-in, so the pay-ins always cover the cash
    // sales; a shortfall means the two ledgers disagree.
    if (pay_ins < cash.cash_sales_cents) {
        throw core::AppError::LedgerInvariantViolation(core::texts::shifts::kPayInsBelowCashSales,
                                                       pay_ins, cash.cash_sales_cents, shift_id);
    }
    cash.cash_pay_ins_cents = pay_ins - cash.cash_sales_cents;
    cash.cash_refunds_cents = sum_movements(conn, shift_id, DrawerMovementType::CashReturn);
    cash.cash_pay_outs_cents = sum_pay_out_expense(conn, shift_id);
    cash.cash_drops_cents = sum_cash_drops(conn, shift_id);
    cash.expected_cash_cents = drawer_naming_rows(conn, shift_id, [&] {
        return money::drawer_balance(cash.opening_cash_cents, cash.cash_sales_cents,
                                     cash.cash_pay_ins_cents, cash.cash_refunds_cents,
                                     cash.cash_pay_outs_cents, cash.cash_drops_cents);
    });
    return cash;
}

std::int64_t require_drawer_holds(db::Connection& conn, std::int64_t shift_id,
                                  std::int64_t amount_cents) {
    const auto available = expected_drawer_cash(conn, shift_id).expected_cash_cents;
    if (available < amount_cents)
        throw core::AppError::InsufficientDrawerCash(available, amount_cents);
    return available;
}

namespace {

// The four outflow and inflow totals of a shift's movements that its drawer figure is made of.
struct MovementTotals {
    std::int64_t pay_ins = 0;
    std::int64_t returns = 0;
    std::int64_t pay_outs = 0;
    std::int64_t drops = 0;

    std::int64_t* of(std::string_view type) {
        using enum DrawerMovementType;
        if (type == movement_type_text(PayIn)) return &pay_ins;
        if (type == movement_type_text(CashReturn)) return &returns;
        if (type == movement_type_text(PayOutExpense)) return &pay_outs;
        if (type == movement_type_text(CashDrop)) return &drops;
        return nullptr;
    }
};

// The running totals that the schema's triggers keep per shift and kind, in the caller's
// transaction: nothing when one of them is no integer (a stored amount that is none, or a sum
// that left 64 bits), where only the rows can say which row to correct.
std::optional<MovementTotals> running_totals(db::Connection& conn, std::int64_t shift_id) {
    auto st = conn.cached(
        "SELECT movement_type, CASE WHEN typeof(total_cents) = 'integer' THEN total_cents END "
        "FROM drawer_movement_totals WHERE shift_id = ?1");
    st.bind_all(shift_id);
    MovementTotals totals;
    while (st.step()) {
        auto* slot = totals.of(db::column_text_view(st, 0));
        if (!slot) continue;
        const auto total = db::column_opt_int64(st, 1);
        if (!total) return std::nullopt;
        *slot = *total;
    }
    return totals;
}

MovementTotals summed_totals(db::Connection& conn, std::int64_t shift_id) {
    MovementTotals totals;
    totals.pay_ins = sum_movements(conn, shift_id, DrawerMovementType::PayIn);
    totals.returns = sum_movements(conn, shift_id, DrawerMovementType::CashReturn);
    totals.pay_outs = sum_pay_out_expense(conn, shift_id);
    totals.drops = sum_cash_drops(conn, shift_id);
    return totals;
}

}  // namespace

void require_representable_drawer(db::Connection& conn, std::int64_t shift_id) {
    // Every cash tender is booked as a pay-in too, so the pay-ins are the whole inflow beside
    // the float; the ledgers' agreement is the figure's own check, not this one's. The running
    // totals keep this check as long as a sale, however long the shift; they equal what adding
    // up the rows gives whenever they are integers, so the verdict and its words are the same.
    const auto opening = opening_float(conn, shift_id);
    const auto running = running_totals(conn, shift_id);
    const MovementTotals t = running ? *running : summed_totals(conn, shift_id);
    drawer_naming_rows(conn, shift_id, [&] {
        return money::drawer_balance(opening, 0, t.pay_ins, t.returns, t.pay_outs, t.drops);
    });
}

std::int64_t sum_cash_payment_amounts(std::span<const MethodAmount> amounts) {
    return sum_where(amounts, [](const std::string& m) { return m == kCash; });
}

std::int64_t sum_non_cash_payment_amounts(std::span<const MethodAmount> amounts) {
    return sum_where(amounts, [](const std::string& m) { return m != kCash; });
}

}  // namespace shifts
