#pragma once
// The vocabulary of cash_drawer_movements, into which every feature that moves cash writes:
// the four kinds, what each does to the drawer's expected cash, and the reason text each
// writer stores. Writers take their row from here, so the totals, the close and the shift
// report can rely on one spelling.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "application/shifts/records.hpp"

namespace db {
class Connection;
}  // namespace db

namespace shifts {

enum class DrawerMovementType { PayIn, PayOutExpense, CashReturn, CashDrop };

// The stored text: "PAY_IN", "PAY_OUT_EXPENSE", "CASH_RETURN", "CASH_DROP".
std::string_view movement_type_text(DrawerMovementType type);

// One writer of the table: its kind and its reason, {} marking each value it fills in.
struct DrawerWriter {
    DrawerMovementType type;
    std::string_view reason;
};

namespace drawer {

// Money in.
inline constexpr DrawerWriter kManualPayIn{DrawerMovementType::PayIn, "Manual Pay-In: {}"};
inline constexpr DrawerWriter kSale{DrawerMovementType::PayIn, "Sale #{}"};  // order number
inline constexpr DrawerWriter kSalePayment{DrawerMovementType::PayIn, "Sale #{} Payment"};
inline constexpr DrawerWriter kBalanceTopUp{DrawerMovementType::PayIn,
                                            "شحن رصيد عميل #{}"};  // customer id
inline constexpr DrawerWriter kExpenseReversal{DrawerMovementType::PayIn,
                                               "Reversal of Expense #{}: {}"};

// Money out.
inline constexpr DrawerWriter kSafeDrop{DrawerMovementType::CashDrop, "Safe Drop: {}"};
// An owner withdrawal is a drop too; its reason is built by owner_withdrawal_reason().
inline constexpr DrawerWriter kOwnerWithdrawal{DrawerMovementType::CashDrop, "سحب للمالك: {}"};
inline constexpr DrawerWriter kExpense{DrawerMovementType::PayOutExpense, "Expense #{}: {} - {}"};
inline constexpr DrawerWriter kSupplierPayment{DrawerMovementType::PayOutExpense,
                                               "Supplier Payment #{}: {}"};
inline constexpr DrawerWriter kDrawerSupplierPayment{DrawerMovementType::PayOutExpense,
                                                     "دفع لمورد: {} ({})"};
inline constexpr DrawerWriter kSaleReturn{DrawerMovementType::CashReturn,
                                          "Return #{} for sale #{}"};
inline constexpr DrawerWriter kOrderRefund{DrawerMovementType::CashReturn,
                                           "رد فلوس طلب #{} ({})"};  // order number, status
inline constexpr DrawerWriter kBalanceCashOut{DrawerMovementType::CashReturn,
                                              "رد رصيد عميل #{}"};  // customer id

}  // namespace drawer

template <class... A>
std::string reason_text(const DrawerWriter& writer, const A&... values) {
    return fmt::format(fmt::runtime(writer.reason), values...);
}

// "سحب للمالك: {taker}", then " — {notes}" when notes are given, then
// " (اتسجل بعد تقفيل الوردية #{id})" when the withdrawal is booked on a closed shift.
std::string owner_withdrawal_reason(std::string_view taker, std::optional<std::string_view> notes,
                                    std::optional<std::int64_t> closed_shift_id);

struct DrawerMovementRow {
    std::int64_t shift_id = 0;
    DrawerMovementType type = DrawerMovementType::PayIn;
    std::int64_t amount_cents = 0;  // above 0; the type gives the direction
    std::string reason{};
    std::int64_t authorized_by = 0;
    std::string created_at{};
};

// Appends one movement on the caller's open transaction; returns its id. Throws
// core::AppError::Database (an amount of 0 or less fails the table's CHECK), and
// core::AppError::ArithmeticOverflow when with it the shift's expected cash would leave the
// 64-bit range (see require_representable_drawer): the caller's transaction then rolls back.
std::int64_t insert_drawer_movement(db::Connection& conn, const DrawerMovementRow& row);

// The answer of a drawer command for the row just written under `id`.
DrawerMovementDto movement_dto(std::int64_t id, const DrawerMovementRow& row);

// The audit row of a movement: entity "cash_drawer_movement", the movement id as its entity id,
// the movement's user and time, `details` a compact JSON object. Throws
// core::AppError::Database.
void insert_movement_audit(db::Connection& conn, std::string_view action, std::int64_t movement_id,
                           const DrawerMovementRow& row, std::string_view details);

}  // namespace shifts
