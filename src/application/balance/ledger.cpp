/*
 * Books each change of a customer's balance as a signed row in customer_balance_ledger and gets
 * the balance by summing those rows. The counter operations check role, amount and customer first,
 * and top-up and cash-out also need an active shift. Each then hands over to a helper that opens a
 * transaction, reads the balance again and inserts. Where cash moves, the drawer movement is
 * written in that same transaction. Payments and refunds open no transaction of their own, because
 * they belong to the caller's.
 */
#include "application/balance/ledger.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "application/auth/permissions.hpp"
#include "application/auth/session_user.hpp"
#include "application/balance/settings.hpp"
#include "application/balance/texts.hpp"
#include "application/common/helpers.hpp"
#include "application/common/sums.hpp"
#include "application/shifts/active_shift.hpp"
#include "application/shifts/drawer_cash.hpp"
#include "application/shifts/drawer_movements.hpp"
#include "core/app_error.hpp"
#include "core/time_text.hpp"
#include "domain/money.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace balance {

using texts = core::texts::balance;

namespace {

// In cents and inclusive. At this cap and the highest bonus of 50 percent, the bonus product is
// 10,000,000 × 50 = 500,000,000, far inside the 64-bit range.
constexpr std::int64_t kMaxTopUp = 10'000'000;
// Applies to both directions: a correction may run from -10,000,000 to 10,000,000 cents.
constexpr std::int64_t kMaxAdjustment = 10'000'000;
// Matched exactly, so "cash" in lower case is refused. top_up_tx compares against the same
// spelling "CASH" to decide on the drawer movement, so the two must change together.
constexpr std::array<std::string_view, 5> kTopUpMethods{"CASH", "WALLET", "INSTAPAY", "CREDIT_CARD",
                                                        "BANK_TRANSFER"};

// The ledger row of one change; NULL where the kind leaves a column empty.
struct LedgerRow {
    std::int64_t customer_id = 0;
    // Positive credits the customer, negative takes from the balance; the balance is the sum of
    // this column.
    std::int64_t delta_cents = 0;
    // This and the other string_view members only borrow their text, which must live until
    // insert_row returns.
    std::string_view reason{};
    std::optional<std::int64_t> order_id{};
    std::optional<std::int64_t> return_id{};
    std::optional<std::int64_t> shift_id{};
    std::optional<std::string_view> paid_method{};
    // Money that really changed hands, positive for a top-up and a cash-out alike. It stays 0 for
    // bonuses, adjustments, payments and refunds.
    std::int64_t paid_cents = 0;
    std::optional<std::string_view> note{};
    std::int64_t created_by = 0;
    std::string_view created_at{};
};

void insert_row(db::Connection& conn, const LedgerRow& r) {
    // The arguments are bound by position, so their order must match the column list.
    db::run(conn,
            "INSERT INTO customer_balance_ledger (customer_id, delta_cents, reason, order_id, "
            "return_id, shift_id, paid_method, paid_cents, note, created_by, created_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
            r.customer_id, r.delta_cents, r.reason, r.order_id, r.return_id, r.shift_id,
            r.paid_method, r.paid_cents, r.note, r.created_by, r.created_at);
}

// The sale and the return pass their own totals; a zero or negative one is a caller's fault
// that the ledger's CHECK would otherwise report as a database error.
void require_positive(std::int64_t amount_cents) {
    if (amount_cents < 1) throw core::AppError::Validation(texts::kAmountNotPositive);
}

// Turns a missing shift into an error, so a top-up or cash-out cannot be booked without one.
// Adjustments do not come through here.
std::int64_t active_shift_id(db::Connection& conn, const auth::SessionUser& user) {
    const auto shift = shifts::resolve_active_shift(conn, user);
    if (!shift) throw core::AppError::ActiveShiftRequired();
    return shift->id;
}

std::int64_t checked_sum(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    // The builtin reports overflow as its result instead of running into undefined signed
    // arithmetic: the largest 64-bit value plus 1 throws here.
    if (__builtin_add_overflow(a, b, &out))
        throw core::AppError::ArithmeticOverflow(texts::kBalanceOverflow);
    return out;
}

// The checked input of one top-up, gathered before the transaction opens. It owns the time text
// because the ledger rows only hold a view of it; both rows and the drawer movement get the same
// time.
struct TopUp {
    std::int64_t customer_id;
    std::int64_t amount_cents;
    std::int64_t bonus_cents;
    std::string_view method;
    std::int64_t shift_id;
    std::int64_t user_id;
    std::string now;
};

void top_up_tx(db::Connection& conn, const TopUp& t) {
    db::Transaction tx(conn);
    // The sum is thrown away; the call is there for its exception. Amount and bonus are tested
    // together against the present balance before either row is written, so the two rows cannot
    // push the balance past the 64-bit range.
    checked_sum(current_balance(conn, t.customer_id), checked_sum(t.amount_cents, t.bonus_cents));
    insert_row(conn, {.customer_id = t.customer_id,
                      .delta_cents = t.amount_cents,
                      .reason = "TOPUP",
                      .shift_id = t.shift_id,
                      .paid_method = t.method,
                      .paid_cents = t.amount_cents,
                      .created_by = t.user_id,
                      .created_at = t.now});
    // The bonus gets its own row with paid_cents left at 0, so totals of money taken do not
    // include it. A top-up of 10,000 with a bonus of 1,000 writes +10,000 and +1,000, and the
    // balance rises by 11,000. Without a bonus there is no second row.
    if (t.bonus_cents > 0) {
        insert_row(conn, {.customer_id = t.customer_id,
                          .delta_cents = t.bonus_cents,
                          .reason = "BONUS",
                          .shift_id = t.shift_id,
                          .created_by = t.user_id,
                          .created_at = t.now});
    }
    // The bonus is the store's gift, not cash: only the amount paid goes into the drawer.
    if (t.method == "CASH") {
        // Written before the commit, so the drawer and the ledger change together or not at all.
        shifts::insert_drawer_movement(
            conn, {.shift_id = t.shift_id,
                   .type = shifts::drawer::kBalanceTopUp.type,
                   .amount_cents = t.amount_cents,
                   .reason = shifts::reason_text(shifts::drawer::kBalanceTopUp, t.customer_id),
                   .authorized_by = t.user_id,
                   .created_at = t.now});
    }
    tx.commit();
}

// The checked input of one cash-out. The note is a view into the caller's text, already trimmed,
// and empty when there was nothing but white space.
struct CashOut {
    std::int64_t customer_id;
    std::int64_t amount_cents;
    std::optional<std::string_view> note;
    std::int64_t shift_id;
    std::int64_t user_id;
    std::string now;
};

void cash_out_tx(db::Connection& conn, const CashOut& c) {
    db::Transaction tx(conn);
    // Read inside the transaction, so the balance tested is the one the row is booked against.
    const std::int64_t balance = current_balance(conn, c.customer_id);
    // The whole balance may be paid out: with 5,000 cents, 5,000 passes and leaves 0, while 5,001
    // is refused with the balance in the message.
    if (balance < c.amount_cents) {
        throw core::AppError::Validation(texts::kBalanceOnly, money::format_cents(balance));
    }
    // The cash is handed out of the drawer: it must be there, as for a return or a drop.
    shifts::require_drawer_holds(conn, c.shift_id, c.amount_cents);
    // The two amounts differ in sign: paying out 2,000 stores delta_cents -2,000 and paid_cents
    // 2,000.
    insert_row(conn, {.customer_id = c.customer_id,
                      .delta_cents = -c.amount_cents,
                      .reason = "CASH_OUT",
                      .shift_id = c.shift_id,
                      .paid_method = "CASH",
                      .paid_cents = c.amount_cents,
                      .note = c.note,
                      .created_by = c.user_id,
                      .created_at = c.now});
    // The amount goes in positive, as for a top-up; the movement type tells the two apart.
    shifts::insert_drawer_movement(
        conn, {.shift_id = c.shift_id,
               .type = shifts::drawer::kBalanceCashOut.type,
               .amount_cents = c.amount_cents,
               .reason = shifts::reason_text(shifts::drawer::kBalanceCashOut, c.customer_id),
               .authorized_by = c.user_id,
               .created_at = c.now});
    tx.commit();
}

void adjust_tx(db::Connection& conn, std::int64_t customer_id, std::int64_t delta_cents,
               std::string_view note, std::int64_t user_id, const std::string& now) {
    db::Transaction tx(conn);
    // Covers both ends: checked_sum throws on overflow, and the comparison refuses a negative
    // result. From a balance of 3,000, a change of -3,000 passes and leaves 0, but -3,001 is
    // refused.
    if (checked_sum(current_balance(conn, customer_id), delta_cents) < 0) {
        throw core::AppError::Validation(texts::kWouldBeNegative);
    }
    // No shift, method or paid amount is set and no drawer movement follows, because a correction
    // moves no money.
    insert_row(conn, {.customer_id = customer_id,
                      .delta_cents = delta_cents,
                      .reason = "ADJUST",
                      .note = note,
                      .created_by = user_id,
                      .created_at = now});
    tx.commit();
}

}  // namespace

// Sums the ledger anew on each call, so a row inserted earlier in the same transaction already
// counts. The last argument fills ?1 of the filter.
std::int64_t current_balance(db::Connection& conn, std::int64_t customer_id) {
    constexpr sums::Rows kLedger{"customer_balance_ledger", "delta_cents", "customer_id = ?1"};
    return sums::stored_total(conn, kLedger, "Balance total exceeds i64 bounds", customer_id);
}

// Runs ahead of the writing transactions, so an unknown id is answered with a readable message
// before anything is inserted.
void ensure_customer_exists(db::Connection& conn, std::int64_t customer_id) {
    if (!db::query_value<std::int64_t>(conn, "SELECT id FROM customers WHERE id = ?1",
                                       customer_id)) {
        throw core::AppError::Validation(texts::kNoSuchCustomer);
    }
}

TopUpResultDto top_up(db::Connection& conn, std::int64_t customer_id, std::int64_t amount_cents,
                      std::string_view method, const auth::SessionUser& user) {
    permissions::require_screen(user, "POS");
    // Both ends are allowed: 1 and 10,000,000 pass, 0 and 10,000,001 do not.
    if (amount_cents < 1 || amount_cents > kMaxTopUp) {
        throw core::AppError::Validation(texts::kTopUpAmount);
    }
    if (std::find(kTopUpMethods.begin(), kTopUpMethods.end(), method) == kTopUpMethods.end()) {
        throw core::AppError::Validation(texts::kTopUpMethod);
    }
    ensure_customer_exists(conn, customer_id);
    const std::int64_t shift_id = active_shift_id(conn, user);
    // Worked out once from the settings as they stand now; the same figure is booked and returned.
    const std::int64_t bonus = bonus_cents(get_balance_settings(conn), amount_cents);
    top_up_tx(conn, {.customer_id = customer_id,
                     .amount_cents = amount_cents,
                     .bonus_cents = bonus,
                     .method = method,
                     .shift_id = shift_id,
                     .user_id = user.user_id,
                     .now = time_text::now_utc_rfc3339()});
    // The balance is read after the commit, so it includes the top-up and its bonus.
    return TopUpResultDto{.paid_cents = amount_cents,
                          .bonus_cents = bonus,
                          .balance_cents = current_balance(conn, customer_id)};
}

std::int64_t cash_out(db::Connection& conn, std::int64_t customer_id, std::int64_t amount_cents,
                      std::string_view note, const auth::SessionUser& user) {
    auth::require_owner(user);
    // Negative and zero amounts raise different errors. There is no fixed upper limit here; the
    // balance and the drawer set it in cash_out_tx.
    if (amount_cents < 0) throw core::AppError::NegativeAmount();
    if (amount_cents == 0) {
        throw core::AppError::Validation(texts::kCashOutAmount);
    }
    ensure_customer_exists(conn, customer_id);
    const std::int64_t shift_id = active_shift_id(conn, user);
    const std::string_view trimmed = helpers::trim_white_space(note);
    // A note of white space only is stored as NULL, not as empty text.
    cash_out_tx(conn, {.customer_id = customer_id,
                       .amount_cents = amount_cents,
                       .note = trimmed.empty() ? std::nullopt : std::optional(trimmed),
                       .shift_id = shift_id,
                       .user_id = user.user_id,
                       .now = time_text::now_utc_rfc3339()});
    return current_balance(conn, customer_id);
}

std::int64_t adjust_balance(db::Connection& conn, std::int64_t customer_id,
                            std::int64_t delta_cents, std::string_view note,
                            const auth::SessionUser& user) {
    // Turns away only the Cashier role; any other role goes on.
    if (user.role == auth::Role::Cashier) {
        throw core::AppError::AccessDenied(auth::kManagerRequired);
    }
    if (delta_cents == 0 || delta_cents < -kMaxAdjustment || delta_cents > kMaxAdjustment) {
        throw core::AppError::Validation(texts::kAdjustmentAmount);
    }
    const std::string_view trimmed = helpers::trim_white_space(note);
    // Tested after trimming, so a reason made of spaces is refused too. Unlike the cash-out note,
    // this one is required.
    if (trimmed.empty()) throw core::AppError::Validation(texts::kAdjustmentReason);
    ensure_customer_exists(conn, customer_id);
    adjust_tx(conn, customer_id, delta_cents, trimmed, user.user_id, time_text::now_utc_rfc3339());
    return current_balance(conn, customer_id);
}

// Opens no transaction: the balance check and the insert hold together only inside the one the
// caller has open, and the row stands or falls with the sale.
void record_payment(db::Connection& conn, std::int64_t customer_id, std::int64_t order_id,
                    std::optional<std::int64_t> shift_id, std::int64_t amount_cents,
                    std::int64_t user_id) {
    // Has to come before the balance test: -500 is not above a balance of 0, so it would pass
    // there and go to the insert as a credit of 500.
    require_positive(amount_cents);
    const std::int64_t balance = current_balance(conn, customer_id);
    if (amount_cents > balance) {
        throw core::AppError::Validation(texts::kBalanceShort, money::format_cents(balance));
    }
    const std::string now = time_text::now_utc_rfc3339();
    // The paid columns stay empty because no new money comes in; it was counted when the customer
    // topped up.
    insert_row(conn, {.customer_id = customer_id,
                      .delta_cents = -amount_cents,
                      .reason = "PAYMENT",
                      .order_id = order_id,
                      .shift_id = shift_id,
                      .created_by = user_id,
                      .created_at = now});
}

void record_refund(db::Connection& conn, std::int64_t customer_id, std::int64_t order_id,
                   std::int64_t return_id, std::optional<std::int64_t> shift_id,
                   std::int64_t amount_cents, std::int64_t user_id) {
    require_positive(amount_cents);
    // Called only for its overflow exception; a refund needs no other check against the balance,
    // since it can only raise it.
    checked_sum(current_balance(conn, customer_id), amount_cents);
    const std::string now = time_text::now_utc_rfc3339();
    // Carries the return beside its order, and leaves the shift NULL when the caller has none.
    insert_row(conn, {.customer_id = customer_id,
                      .delta_cents = amount_cents,
                      .reason = "REFUND",
                      .order_id = order_id,
                      .return_id = return_id,
                      .shift_id = shift_id,
                      .created_by = user_id,
                      .created_at = now});
}

}  // namespace balance
