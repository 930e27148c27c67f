/*
 * Carries out a return: prices the units brought back, records them and undoes the sale's effects
 * on stock, drawer, customer balance and loyalty stamps. process_return checks the input, finds
 * the cashier's active shift and fixes one timestamp, then hands over to process_return_tx, which
 * does the database work in a single transaction. There the order of steps matters: earlier
 * refunds are summed before the new return is inserted, while stock and the order's new money
 * state are worked out after its lines are written. Amounts are whole cents, and sums that could
 * overflow are checked.
 */
#include "application/returns/process.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "application/auth/session_user.hpp"
#include "application/balance/ledger.hpp"
#include "application/checkout/sale_fingerprint.hpp"
#include "application/common/helpers.hpp"
#include "application/common/sums.hpp"
#include "application/customers/loyalty.hpp"
#include "application/returns/detail.hpp"
#include "application/returns/eligibility.hpp"
#include "application/returns/texts.hpp"
#include "application/shifts/active_shift.hpp"
#include "application/shifts/drawer_cash.hpp"
#include "application/shifts/drawer_movements.hpp"
#include "core/app_error.hpp"
#include "core/forensic_log.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace returns {

namespace {

constexpr const char* kOverflow = "Return total exceeds i64 bounds";

// What a return reads back of the order and its earlier returns, for naming the row to correct.
constexpr sums::Rows kEarned{"loyalty_ledger", "CASE WHEN reason = 'EARNED' THEN delta END",
                             "order_id = ?1"};
// Negative adjustments are flipped to positive, so a row of -3 written by take_back_stamps counts
// as 3 stamps taken back. Rows the CASE does not match give NULL, which adds nothing to a sum.
constexpr sums::Rows kTakenBack{"loyalty_ledger",
                                "CASE WHEN reason = 'ADJUSTED' AND delta < 0 THEN -delta END",
                                "order_id = ?1"};
constexpr sums::Rows kOrdered{"order_items", "quantity", "order_id = ?1"};
constexpr sums::Rows kReturned{"return_items", "quantity",
                               "return_id IN (SELECT id FROM returns WHERE order_id = ?1)"};
constexpr sums::Rows kRefunded{"returns", "total_refunded_cents", "order_id = ?1"};

constexpr std::string_view kRefundMethods[] = {"CASH",     "WALLET",      "BALANCE",
                                               "INSTAPAY", "CREDIT_CARD", "BANK_TRANSFER"};

// Signed overflow is undefined in C++, so the sum is tested by the builtin before it is used;
// `what` becomes the text of the error.
std::int64_t checked_add(std::int64_t a, std::int64_t b,
                         const core::Said<core::ErrorKind::ArithmeticOverflow, 0>& what) {
    std::int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out)) throw core::AppError::ArithmeticOverflow(what);
    return out;
}

// One order line of the return, its request merged.
struct Line {
    // Points into the vector of sold lines given to requested_lines. That vector must outlive the
    // map and must not grow or be reordered while the map is in use.
    const SoldLine* sold = nullptr;
    std::uint32_t quantity = 0;
    std::int64_t refund = 0;
};

// The quantities asked for, per order line in ascending id (items naming one line merged).
std::map<std::int64_t, Line> requested_lines(std::span<const ReturnItemInputDto> items,
                                             const std::vector<SoldLine>& sold) {
    std::map<std::int64_t, Line> lines;
    for (const auto& item : items) {
        // Zero is refused here because the quantity later divides the refund to give the unit
        // price.
        if (item.quantity == 0) throw core::AppError::InvalidQuantity();
        const auto it = std::find_if(sold.begin(), sold.end(),
                                     [&](const SoldLine& l) { return l.id == item.order_item_id; });
        // The product must match as well as the line id, so a request that pairs a line with
        // another product is refused instead of putting the wrong product back.
        if (it == sold.end() || it->product_id != item.product_id) {
            throw core::AppError::ItemNotInOriginalInvoice();
        }
        // The first mention of a line creates an entry with quantity 0, and later ones add to it.
        // Items of 2 and 1 for one line become 3, so price_line tests the sum against what
        // remains, not each item by itself.
        Line& line = lines[item.order_item_id];
        line.sold = &*it;
        if (__builtin_add_overflow(line.quantity, item.quantity, &line.quantity)) {
            throw core::AppError::ArithmeticOverflow(core::texts::returns::kItemQuantityOverflow);
        }
    }
    return lines;
}

// Leaves a trace when a line's refund was cut to what was left of it, with the figure before and
// after. It is written inside the return's open transaction, so it is kept only if the return
// itself commits.
void insert_clamp_audit(db::Connection& conn, const auth::SessionUser& user, std::int64_t order_id,
                        const SoldLine& s, std::int64_t unclamped, std::int64_t refund,
                        std::string_view time) {
    nlohmann::ordered_json details = nlohmann::ordered_json::object();
    details["orderId"] = order_id;
    details["orderItemId"] = s.id;
    details["productId"] = s.product_id;
    details["netLineTotal"] = s.net_total_cents;
    details["alreadyRefundedCents"] = s.refunded_cents;
    details["unclampedRefundCents"] = unclamped;
    details["clampedRefundCents"] = refund;
    db::run(conn,
            "INSERT INTO audit_logs (user_id, action, entity, entity_id, details_json, "
            "created_at) VALUES (?1, 'REFUND_LINE_CLAMPED', 'order_item', ?2, ?3, ?4)",
            user.user_id, std::to_string(s.id), checkout::compact_json(details), time);
}

// The line's refund: its part of the net total, never more than what earlier returns left of
// it; the rest of the line takes all that is left.
void price_line(db::Connection& conn, const auth::SessionUser& user, std::int64_t order_id,
                Line& line, std::string_view time) {
    const SoldLine& s = *line.sold;
    const std::uint32_t q = line.quantity;
    const std::uint32_t r = s.remaining();
    if (q > r) {
        throw core::AppError::ReturnQuantityExceeded(
            s.quantity,
            static_cast<std::uint32_t>(std::clamp<std::int64_t>(
                s.returned_quantity, 0, std::numeric_limits<std::uint32_t>::max())),
            q, r);
    }
    // What the line still has to give. It goes negative when earlier returns refunded more than
    // the net total; the cap below then becomes 0.
    std::int64_t left = 0;
    if (__builtin_sub_overflow(s.net_total_cents, s.refunded_cents, &left)) {
        throw core::AppError::ArithmeticOverflow(core::texts::returns::kRefundOverflow);
    }
    const std::int64_t cap = std::max<std::int64_t>(left, 0);
    // A partial return takes its share rounded towards zero, and the return of the last units
    // takes what is left, so the cents add up. Net 1000 for 3 units returned singly gives 333, 333
    // and then 334. The product is formed in 128 bits because net total times quantity may not fit
    // in 64. The divisor is not zero, as at least one unit remains at this point.
    const std::int64_t unclamped =
        q == r
            ? left
            : static_cast<std::int64_t>(static_cast<__int128>(s.net_total_cents) * q / s.quantity);
    line.refund = q == r ? cap : std::min(unclamped, cap);
    // For example, net 1000 for 4 units with 900 already refunded for one: the next unit would be
    // worth 250 but only 100 is left, so 100 is paid and the cut is logged.
    if (left < 0 || unclamped > cap) {
        insert_clamp_audit(conn, user, order_id, s, unclamped, line.refund, time);
    }
}

// Takes back the stamps the returned units earned, never more than the sale earned less what
// earlier returns took back. Stamps the sale spent on a reward are not given back.
void take_back_stamps(db::Connection& conn, const ReturnableOrder& order,
                      const std::map<std::int64_t, Line>& lines, const auth::SessionUser& user,
                      std::string_view time) {
    // Without a customer on the order, or with loyalty switched off now, the ledger stays
    // untouched.
    if (!order.customer_id) return;
    const auto settings = customers::get_loyalty_settings(conn);
    if (!settings.enabled) return;
    std::vector<customers::StampItem> items;
    // The category is the one the product has now, and the settings are also today's, so a change
    // since the sale alters how many returned units qualify.
    for (const auto& [id, line] : lines) {
        items.push_back(
            {db::query_value<std::int64_t>(conn, "SELECT category_id FROM products WHERE id = ?1",
                                           line.sold->product_id),
             line.quantity});
    }
    const std::int64_t eligible = customers::count_qualifying_items(items, settings.category_ids);
    const std::int64_t earned = sums::stored_total(conn, kEarned, kOverflow, order.id);
    const std::int64_t taken_back = sums::stored_total(conn, kTakenBack, kOverflow, order.id);
    // With 5 stamps earned, 3 already taken back and 4 qualifying units returned, 2 stamps go and
    // the row holds -2. The floor at 0 keeps an order whose adjustments exceed its earnings from
    // producing a positive row.
    const std::int64_t n = std::min(std::max<std::int64_t>(earned - taken_back, 0), eligible);
    if (n < 1) return;
    db::run(conn,
            "INSERT INTO loyalty_ledger (customer_id, order_id, delta, reason, created_by, "
            "created_at) VALUES (?1, ?2, ?3, 'ADJUSTED', ?4, ?5)",
            *order.customer_id, order.id, -n, user.user_id, time);
}

// Compares units, not money, and relies on this return's return_items rows being written already.
// With 5 units ordered, 3 returned earlier and 2 now, the order becomes REFUNDED. An order that
// was already REFUNDED stays so.
std::string money_state(db::Connection& conn, const ReturnableOrder& order) {
    const std::int64_t ordered = sums::stored_total(conn, kOrdered, kOverflow, order.id);
    const std::int64_t returned = sums::stored_total(conn, kReturned, kOverflow, order.id);
    if (returned >= ordered || order.payment_status == "REFUNDED") return "REFUNDED";
    return "PARTIALLY_REFUNDED";
}

}  // namespace

// The match is exact and case-sensitive: "cash" is not a method.
bool is_refund_method(std::string_view method) noexcept {
    return std::find(std::begin(kRefundMethods), std::end(kRefundMethods), method) !=
           std::end(kRefundMethods);
}

// Expects a refund method, reason and item list that process_return has already checked; it does
// not repeat those checks. All reads and writes run under one transaction, so an error at any step
// before the commit leaves no half-recorded return.
ReturnDto process_return_tx(db::Connection& conn, std::string_view refund_method,
                            std::string_view time, std::int64_t order_id,
                            std::span<const ReturnItemInputDto> items, std::string_view reason_in,
                            const auth::SessionUser& user, std::int64_t shift_id) {
    const std::string reason{helpers::trim_white_space(reason_in)};
    db::Transaction tx(conn);
    const ReturnableOrder order = read_returnable_order(conn, order_id);
    const std::vector<SoldLine> sold = read_sold_lines(conn, order);
    // Read before the new returns row is inserted; afterwards the sum would include this refund
    // and count it twice against what was paid.
    const std::int64_t earlier_refunds = sums::stored_total(conn, kRefunded, kOverflow, order_id);

    std::map<std::int64_t, Line> lines = requested_lines(items, sold);
    std::int64_t total = 0;
    for (auto& [id, line] : lines) {
        price_line(conn, user, order_id, line, time);
        total = checked_add(total, line.refund, core::texts::returns::kRefundTotalOverflow);
    }

    // Units of a fully refunded order may still come back as long as no money goes out, hence the
    // test on the total.
    if (order.payment_status == "REFUNDED" && total >= 1) {
        throw core::AppError::Database(core::texts::returns::kFullyRefunded);
    }
    // A second limit, on the order as a whole, beyond the one price_line keeps for a line. An
    // order of 5000 with 4200 refunded has 800 left, so a return of 900 is refused. A return worth
    // 0 passes whatever is left.
    std::int64_t remaining_paid = 0;
    if (__builtin_sub_overflow(order.total_cents, earlier_refunds, &remaining_paid)) {
        throw core::AppError::ArithmeticOverflow(core::texts::returns::kRefundOverflow);
    }
    if (total >= 1 && total > remaining_paid) {
        throw core::AppError::RefundExceedsPaid(order_id, remaining_paid, total);
    }
    // A partial return of a line whose net total is negative prices below zero: net -300 for 3
    // units gives -100 for one. A total that ends up negative is refused here, before the return
    // is recorded.
    if (total < 0) throw core::AppError::NegativeAmount();

    // The parent row goes in first because its id is needed by the return lines, the stock
    // movements, the drawer reason and the balance entry.
    db::run(conn,
            "INSERT INTO returns (order_id, shift_id, cashier_id, total_refunded_cents, "
            "refund_method, reason, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
            order_id, shift_id, user.user_id, total, refund_method, reason, time);
    // The row id is taken at once, since the inserts into return_items below replace the
    // connection's last row id.
    ReturnDto out{.return_id = conn.last_insert_rowid(),
                  .order_id = order_id,
                  .order_number = order.order_number,
                  .shift_id = shift_id,
                  .cashier_id = user.user_id,
                  .total_refunded_cents = total,
                  .refund_method = std::string(refund_method),
                  .reason = reason,
                  .created_at = std::string(time)};

    std::vector<detail::ReturnedLine> returned;
    for (const auto& [id, line] : lines) {
        // Rounded down for information: 1000 for 3 units stores 333 a unit, while
        // refund_total_cents keeps the exact 1000. Later returns are computed from that exact
        // total.
        const std::int64_t unit = line.refund / line.quantity;
        db::run(conn,
                "INSERT INTO return_items (return_id, order_item_id, product_id, quantity, "
                "unit_price_cents, refund_total_cents) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                out.return_id, id, line.sold->product_id, line.quantity, unit, line.refund);
        out.items.push_back({.id = conn.last_insert_rowid(),
                             .order_item_id = id,
                             .product_id = line.sold->product_id,
                             .product_name = line.sold->product_name,
                             .quantity = line.quantity,
                             .unit_price_cents = unit,
                             .refund_total_cents = line.refund});
        returned.push_back(
            {.order_item_id = id, .product_id = line.sold->product_id, .units = line.quantity});
    }
    const std::string notes = fmt::format("Return for order #{} ({})", order.order_number, reason);
    // Has to follow the loop above, because the stock share is counted over the order's return
    // lines including these. `notes` is a named local since the struct holds just a view of it.
    detail::put_back_stock(tx,
                           {.order_id = order_id,
                            .return_id = out.return_id,
                            .notes = notes,
                            .user_id = user.user_id,
                            .time = time},
                           returned);

    // CASH and BALANCE are the methods with bookkeeping of their own here; for the others the
    // method is simply stored on the return. A refund of 0 moves no money in either case.
    if (refund_method == "CASH" && total >= 1) {
        // Cash goes out of the drawer only when the drawer holds it.
        shifts::require_drawer_holds(conn, shift_id, total);
        shifts::insert_drawer_movement(
            conn, {.shift_id = shift_id,
                   .type = shifts::drawer::kSaleReturn.type,
                   .amount_cents = total,
                   .reason = shifts::reason_text(shifts::drawer::kSaleReturn, out.return_id,
                                                 order.order_number),
                   .authorized_by = user.user_id,
                   .created_at = std::string(time)});
    }
    if (refund_method == "BALANCE" && total >= 1) {
        // A balance refund needs a customer to credit. The rows written above are not committed
        // yet, so throwing this late still drops the whole return.
        if (!order.customer_id) {
            throw core::AppError::Validation(core::texts::returns::kNoCustomerForBalance);
        }
        balance::record_refund(conn, *order.customer_id, order_id, out.return_id, shift_id, total,
                               user.user_id);
    }
    take_back_stamps(conn, order, lines, user, time);

    // Both money columns get the same value, while order_status is left alone. It stays COMPLETED,
    // so a partly refunded order still passes require_returnable next time.
    const std::string state = money_state(conn, order);
    db::run(conn,
            "UPDATE orders SET payment_status = ?1, status = ?1, updated_at = ?2 WHERE id = ?3",
            state, time, order_id);

    nlohmann::ordered_json details = nlohmann::ordered_json::object();
    details["returnId"] = out.return_id;
    details["orderId"] = order_id;
    details["orderNumber"] = order.order_number;
    details["refundAmountCents"] = total;
    details["method"] = refund_method;
    details["reason"] = reason;
    db::run(conn,
            "INSERT INTO audit_logs (user_id, action, entity, entity_id, details_json, "
            "created_at) VALUES (?1, 'RETURN_PROCESSED', 'order', ?2, ?3, ?4)",
            user.user_id, std::to_string(order_id), checkout::compact_json(details), time);
    // The commit comes after the audit row, so a return and its audit entry are saved together or
    // not at all.
    tx.commit();
    return out;
}

// The checks on the input run before the database is touched, and the first one to fail decides
// the error. A reason made up of white space counts as missing.
ReturnDto process_return(db::Connection& conn, const auth::SessionUser& user,
                         const ProcessReturnDto& input) {
    if (input.items.empty()) {
        throw core::AppError::Database(core::texts::returns::kNoItems);
    }
    if (helpers::trim_white_space(input.reason).empty()) {
        throw core::AppError::Database(core::texts::returns::kReasonMandatory);
    }
    if (!is_refund_method(input.refund_method)) {
        throw core::AppError::Validation(core::texts::returns::kUnknownRefundMethod,
                                         input.refund_method);
    }
    // The return is booked on the shift the cashier has open now, not on the shift of the sale, so
    // a cash refund is taken from the current drawer.
    const auto shift = shifts::resolve_active_shift(conn, user);
    if (!shift) throw core::AppError::ActiveShiftRequired();
    // Taken once and passed down, so the rows that process_return_tx stamps with it share the same
    // time.
    const std::string time = time_text::now_utc_rfc3339();
    ReturnDto out = process_return_tx(conn, input.refund_method, time, input.order_id, input.items,
                                      input.reason, user, shift->id);
    // Logged after process_return_tx has committed, so the log does not report a return that was
    // rolled back.
    forensic_log::log_event("INFO", "ReturnService", "process_return", std::nullopt,
                            fmt::format("Processed return #{} for order #{}, total refunded: {} "
                                        "cents",
                                        out.return_id, out.order_number, out.total_refunded_cents));
    return out;
}

}  // namespace returns
