/*
 * Writes one counter sale from an already priced cart on the caller's open transaction, and builds
 * the answer from the same values. The order row goes first because its id keys everything after
 * it: promotions, stamps, discount audit, lines, stock and tenders. Nothing here commits or
 * catches, so an error at any step leaves the rollback to the caller. Amounts are integer cents,
 * and the sums made here are overflow checked.
 */
#include "application/checkout/sale_tx.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "application/auth/session_user.hpp"
#include "application/balance/ledger.hpp"
#include "application/checkout/sale_reads.hpp"
#include "application/checkout/texts.hpp"
#include "application/common/helpers.hpp"
#include "application/common/order_rows.hpp"
#include "application/customers/loyalty.hpp"
#include "application/recipes/consumption.hpp"
#include "application/shifts/drawer_movements.hpp"
#include "core/app_error.hpp"
#include "core/time_text.hpp"
#include "domain/money.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace checkout {

namespace {

// Inserts the header as already completed and paid, and answers its row id. The cart's totals are
// stored as priced, with nothing recomputed, and ?10 fills both created_at and updated_at.
std::int64_t insert_order(db::Connection& conn, const SaleTransactionInput& in,
                          const std::string& number, const std::string& now) {
    // The header has room for one method, so a split sale shows its first tender: CASH 500 then
    // CREDIT_CARD 300 is stored as CASH. A sale of 0 may come without tenders and is stored as
    // CASH too.
    const std::string_view method = in.tenders.empty()
                                        ? std::string_view("CASH")
                                        : std::string_view(in.tenders[0].payment_method);
    db::run(conn,
            "INSERT INTO orders (order_number, shift_id, cashier_id, order_type, order_channel, "
            "order_status, subtotal_cents, discount_cents, total_cents, payment_method, "
            "payment_status, source, status, client_request_id, client_request_hash, created_at, "
            "updated_at, customer_id, promo_discount_cents, loyalty_discount_cents, "
            "customer_name, customer_phone) "
            "VALUES (?1, ?2, ?3, 'COUNTER', 'COUNTER', 'COMPLETED', ?4, ?5, ?6, ?7, 'PAID', "
            "'POS_COUNTER', 'PAID', ?8, ?9, ?10, ?10, ?11, ?12, ?13, ?14, ?15)",
            number, in.shift_id, in.caller.user_id, in.cart.subtotal_cents, in.cart.discount_cents,
            in.cart.grand_total_cents, method, in.client_request_id, in.request_hash, now,
            in.customer_id, in.cart.promo_discount_cents, in.cart.loyalty_discount_cents,
            in.customer_name, in.customer_phone);
    // Must be read before any other insert on this connection, which would replace the id.
    return conn.last_insert_rowid();
}

// Each line's share of all discounts: its promotions' part plus its share of the manual
// discount, spread by what the promotions left of the line.
std::vector<std::int64_t> line_discounts(const CartDto& cart) {
    std::vector<std::int64_t> weights;
    weights.reserve(cart.lines.size());
    std::int64_t total = 0;
    for (const auto& l : cart.lines) {
        // A line whose promotions reach or exceed its total weighs 0, so it draws no manual
        // discount and no weight is negative.
        const std::int64_t w =
            std::max<std::int64_t>(l.line_total_cents - l.promo_discount_cents, 0);
        weights.push_back(w);
        total = helpers::checked_add(total, w, "Discount weights exceed i64 bounds");
    }
    // The cap below limits only from above, so a negative discount has to be refused here.
    if (cart.manual_discount_cents < 0) throw core::AppError::NegativeAmount();
    // Lines of 1000 and 500 with a 200 promotion on the first weigh 800 and 500. A manual discount
    // of 130 splits into 80 and 50, and adding the promotion back gives 280 and 50. The cap keeps
    // the manual part within what the promotions left.
    auto shares =
        money::allocate_proportional(weights, std::min(cart.manual_discount_cents, total));
    for (std::size_t i = 0; i < shares.size(); ++i) {
        shares[i] = helpers::checked_add(shares[i], cart.lines[i].promo_discount_cents,
                                         "Line discount exceeds i64 bounds");
    }
    return shares;
}

}  // namespace

CheckoutResultDto write_sale(db::Transaction& tx, const SaleTransactionInput& in) {
    db::Connection& conn = tx.conn();
    const CartDto& cart = in.cart;
    // Number and time are taken once and reused, so the order, its tenders, the audit and the
    // answer agree.
    const std::string number = helpers::next_order_number(conn);
    const std::string now = time_text::now_utc_rfc3339();
    const std::int64_t order_id = insert_order(conn, in, number, now);

    for (const auto& p : cart.applied_promotions) {
        // An applied promotion without an id gets no row; the order's totals come from the cart
        // and don't depend on these rows.
        if (!p.promotion_id) continue;
        db::run(conn,
                "INSERT INTO order_promotions (order_id, promotion_id, name, discount_cents) "
                "VALUES (?1, ?2, ?3, ?4)",
                order_id, *p.promotion_id, p.name, p.discount_cents);
    }

    if (in.customer_id) {
        if (cart.stamps_redeemed >= 1) {
            customers::redeem_reward(conn, *in.customer_id, order_id, cart.stamps_redeemed,
                                     in.caller.user_id, now);
        }
        if (cart.stamps_earned >= 1) {
            customers::earn_sale_stamps(conn, *in.customer_id, order_id, cart.stamps_earned,
                                        in.caller.user_id, now);
        }
    }

    // Covers the whole discount, promotions and loyalty included, so a sale without any manual
    // discount is audited too.
    if (cart.discount_cents >= 1) {
        helpers::insert_discount_audit(conn, in.caller.user_id, &in.caller, order_id,
                                       cart.subtotal_cents, cart.discount_cents,
                                       in.cashier_max_discount_percent, now);
    }

    CheckoutResultDto out{.order_id = order_id,
                          .order_number = number,
                          .shift_id = in.shift_id,
                          .cashier_id = in.caller.user_id,
                          .subtotal_cents = cart.subtotal_cents,
                          .discount_cents = cart.discount_cents,
                          .total_cents = cart.grand_total_cents,
                          .created_at = now};

    // Indexed like cart.lines; the loop below relies on both having the same length and order.
    const std::vector<std::int64_t> discounts = line_discounts(cart);
    out.items.reserve(cart.lines.size());
    for (std::size_t i = 0; i < cart.lines.size(); ++i) {
        const CartLineDto& l = cart.lines[i];
        std::vector<std::int64_t> options;
        // Options are matched to cart lines by position, so the cart must keep the request's lines
        // first and in their order. A cart line beyond the request's is stored without options.
        if (i < in.request_lines.size()) {
            for (const auto& m : in.request_lines[i].modifiers) options.push_back(m.option_id);
        }
        // The row keeps the base price and the modifiers' total apart, while the line total stays
        // before discounts, with the line's share beside it.
        helpers::insert_order_item(
            conn,
            {.order_id = order_id,
             .product_id = l.product_id,
             .unit_price_cents = l.base_unit_price_cents,
             .quantity = l.quantity,
             .modifiers_summary = l.modifiers_summary.empty()
                                      ? std::nullopt
                                      : std::optional<std::string>(l.modifiers_summary),
             .modifiers_total_cents = l.modifiers_total_cents,
             .line_total_cents = l.line_total_cents,
             .note = l.note,
             .gift_promotion_id = l.gift_promotion_id,
             .discount_cents = discounts[i]},
            options);
        // Unlike the stored row, the answer carries the effective unit price.
        out.items.push_back({.product_id = l.product_id,
                             .product_name = l.product_name,
                             .unit_price_cents = l.effective_unit_price_cents,
                             .quantity = l.quantity,
                             .modifiers_summary = l.modifiers_summary.empty()
                                                      ? std::nullopt
                                                      : std::optional(l.modifiers_summary),
                             .line_total_cents = l.line_total_cents,
                             .note = l.note});
    }

    // Receives the order id rather than the cart, so the lines must be inserted before this call.
    recipes::consume_order_stock(tx, order_id, number, in.caller.user_id);

    // BALANCE tenders are gathered into one charge: 300 and 200 make a single payment of 500 after
    // the loop.
    std::int64_t balance_sum = 0;
    out.payments.reserve(in.tenders.size());
    for (const auto& t : in.tenders) {
        helpers::insert_tender(conn, order_id, in.shift_id, t.payment_method, t.amount_cents,
                               shifts::drawer::kSale, number, in.caller.user_id, now);
        if (t.payment_method == "BALANCE") {
            balance_sum = helpers::checked_add(balance_sum, t.amount_cents,
                                               "Payment total exceeds i64 bounds");
        }
        out.payments.push_back({t.payment_method, t.amount_cents});
    }
    if (balance_sum >= 1) {
        // Guards the dereference below, even though complete_sale already refuses such a tender.
        if (!in.customer_id) {
            throw core::AppError::Validation(core::texts::checkout::kBalanceNeedsCustomer);
        }
        balance::record_payment(conn, *in.customer_id, order_id, in.shift_id, balance_sum,
                                in.caller.user_id);
    }

    // Read on the same connection once the order is inserted, so the uncommitted sale is visible
    // to it; a failure here still undoes the sale.
    out.shift_seq = query_shift_seq(conn, order_id);
    return out;
}

}  // namespace checkout
