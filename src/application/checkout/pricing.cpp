/*
 * Prices a cart from the database: the request supplies ids, quantities, notes and a manual
 * discount, while names and prices are read from the stored rows. Each line is priced first, then
 * the lines are summed and the manual discount is taken off. price_cart stops there;
 * recalculate_cart hands the priced lines to the promotions engine and writes its discounts and
 * stamps back into the same cart. Sums are checked for overflow as they grow, and a broken rule
 * ends the whole calculation with an exception, so no half-priced cart is returned.
 */
#include "application/checkout/pricing.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "application/checkout/texts.hpp"
#include "application/common/helpers.hpp"
#include "application/customers/loyalty.hpp"
#include "application/customers/texts.hpp"
#include "application/promotions/engine.hpp"
#include "core/app_error.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace checkout {

namespace {

struct ProductRow {
    std::string name;
    std::int64_t price = 0;
    bool active = false;
    // Empty when the column is null, so that a product without a category is not mistaken for one
    // in category 0.
    std::optional<std::int64_t> category_id;
};

// Only a missing row is a missing product: a locked or damaged file must not tell the cashier
// that the product does not exist.
std::optional<ProductRow> read_product(db::Connection& conn, std::int64_t id) {
    auto st = conn.cached(
        "SELECT id, name, selling_price_cents, is_active, category_id FROM products WHERE id = ?1");
    st.bind(1, id);
    if (!st.step()) return std::nullopt;
    // Columns are read by position, counting from 0, and position 0 is the id that is not needed
    // here. A change to the SELECT list must be matched by these numbers.
    return ProductRow{db::column_text(st, 1), db::column_int64(st, 2), db::column_flag(st, 3),
                      st.is_null(4) ? std::nullopt : std::optional(db::column_int64(st, 4))};
}

// The cart as priced, with each line's category beside it for the promotions engine, read in
// the same row as its price so that the engine need not read each product again.
struct PricedCart {
    CartDto cart;
    // Entry i belongs to cart.lines[i]; the two must keep the same length and order.
    std::vector<std::optional<std::int64_t>> categories;
};

// Signed overflow is undefined in C++, so the builtin does the addition and reports whether it
// fitted. The text passed in tells the user which sum became too large.
std::int64_t add(std::int64_t a, std::int64_t b,
                 const core::Said<core::ErrorKind::ArithmeticOverflow, 0>& what) {
    std::int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out)) throw core::AppError::ArithmeticOverflow(what);
    return out;
}

// Returns the priced line and hands the category back through the reference. With a base price of
// 5000, options of 500 and 250 and a quantity of 2, the options total 750, the unit price is 5750
// and the line total 11500.
CartLineDto price_line(db::Connection& conn, const CartItemInputDto& item, bool keep_notes,
                       std::optional<std::int64_t>& category_id) {
    if (item.quantity == 0) throw core::AppError::InvalidQuantity();
    const auto product = read_product(conn, item.product_id);
    if (!product) throw core::AppError::ProductNotFound(item.product_id);
    if (!product->active) throw core::AppError::ProductInactive(item.product_id);
    category_id = product->category_id;

    CartLineDto line;
    line.product_id = item.product_id;
    line.product_name = product->name;
    line.quantity = item.quantity;
    line.base_unit_price_cents = product->price;
    // Options keep the order of the request in the summary, as in "Large, Extra cheese". One that
    // is listed twice is charged and named twice.
    for (std::size_t i = 0; i < item.modifiers.size(); ++i) {
        const std::int64_t option = item.modifiers[i].option_id;
        // An option counts only when its group is offered on this product.
        auto st = conn.cached(
            "SELECT mo.name, mo.price_delta_cents, mo.group_id FROM modifier_options mo "
            "JOIN product_modifier_links pml ON pml.group_id = mo.group_id "
            "WHERE mo.id = ?1 AND pml.product_id = ?2");
        st.bind_all(option, item.product_id);
        if (!st.step()) throw core::AppError::InvalidModifierOption(option, item.product_id);
        line.modifiers_total_cents = add(line.modifiers_total_cents, db::column_int64(st, 1),
                                         core::texts::checkout::kModifierTotalOverflow);
        if (i > 0) line.modifiers_summary += ", ";
        line.modifiers_summary += db::column_text(st, 0);
    }
    line.effective_unit_price_cents = add(line.base_unit_price_cents, line.modifiers_total_cents,
                                          core::texts::checkout::kUnitPriceOverflow);
    // A stored option price may be below zero: a base of 500 with an option of -700 gives -200,
    // which would take money off the rest of the cart. A unit price of exactly 0 is allowed.
    if (line.effective_unit_price_cents < 0) {
        throw core::AppError::Validation(core::texts::checkout::kNegativeUnitPrice,
                                         line.product_name);
    }
    if (__builtin_mul_overflow(line.effective_unit_price_cents,
                               static_cast<std::int64_t>(item.quantity), &line.line_total_cents)) {
        throw core::AppError::ArithmeticOverflow(core::texts::checkout::kLineTotalOverflow);
    }
    // When notes are switched off, a note sent with the item is dropped without an error and the
    // line keeps its initial value.
    if (keep_notes) line.note = helpers::clean_item_note(item.note);
    line.gift_promotion_id = item.gift_promotion_id;
    return line;
}

PricedCart price_lines(db::Connection& conn, const RecalculateCartDto& request) {
    if (request.items.empty()) throw core::AppError::EmptyCart();
    // Read once for the whole cart, so that all lines follow the same setting.
    const bool keep_notes = helpers::item_notes_mode(conn) != "OFF";
    PricedCart priced;
    CartDto& cart = priced.cart;
    cart.lines.reserve(request.items.size());
    // Sized before the loop because price_line writes through a reference to entry i, which must
    // already exist.
    priced.categories.resize(request.items.size());
    for (std::size_t i = 0; i < request.items.size(); ++i) {
        cart.lines.push_back(price_line(conn, request.items[i], keep_notes, priced.categories[i]));
        cart.subtotal_cents = add(cart.subtotal_cents, cart.lines.back().line_total_cents,
                                  core::texts::checkout::kSubtotalOverflow);
    }
    const std::int64_t manual = request.discount_cents.value_or(0);
    if (manual < 0) throw core::AppError::NegativeAmount();
    // A discount equal to the subtotal is allowed and gives a total of 0; one cent more is
    // refused. With a subtotal of 11500, a discount of 1500 leaves 10000.
    if (manual > cart.subtotal_cents) {
        throw core::AppError::PriceMismatch(cart.subtotal_cents, manual);
    }
    cart.manual_discount_cents = manual;
    cart.discount_cents = manual;
    cart.grand_total_cents = cart.subtotal_cents - manual;
    return priced;
}

}  // namespace

// Leaves the promotion, loyalty, coupon and stamp members at their initial values, and opens no
// read transaction of its own.
CartDto price_cart(db::Connection& conn, const RecalculateCartDto& request) {
    return price_lines(conn, request).cart;
}

promotions::StampState load_stamp_state(db::Connection& conn, std::int64_t customer_id) {
    // Only the presence of a row matters here; the id that comes back is not used. Checking first
    // turns an unknown customer into a clear message before the loyalty settings and the balance
    // are read.
    if (!db::query_value<std::int64_t>(conn, "SELECT id FROM customers WHERE id = ?1",
                                       customer_id)) {
        throw core::AppError::Validation(core::texts::customers::kCustomerNotFound);
    }
    const customers::LoyaltySettingsDto settings = customers::get_loyalty_settings(conn);
    return promotions::StampState{.enabled = settings.enabled,
                                  .reward_after = settings.reward_after,
                                  .category_ids = settings.category_ids,
                                  .stamps = customers::stamp_balance(conn, customer_id)};
}

CartDto recalculate_cart(db::Connection& conn, const RecalculateCartDto& request,
                         const SaleExtrasDto& extras, bool strict) {
    // Some 150 reads: one snapshot instead of a file lock per statement.
    const db::ReadTransaction reads(conn);
    // Must follow the opening of the snapshot, which lasts until the function returns, so that
    // prices, loyalty settings and promotions are all read from the same state of the database.
    PricedCart priced = price_lines(conn, request);
    CartDto& cart = priced.cart;
    // The clock is read once and passed on, so the engine gets one moment for the whole cart.
    const time_text::LocalDateTime now = time_text::now_local_date_time();
    std::vector<promotions::PromotionLine> lines;
    lines.reserve(cart.lines.size());
    for (std::size_t i = 0; i < cart.lines.size(); ++i) {
        const CartLineDto& l = cart.lines[i];
        // Lines are passed in cart order, because the discounts come back by position and not by
        // product id. The unit price given already includes the options.
        lines.push_back({l.gift_promotion_id, l.product_id, l.effective_unit_price_cents,
                         l.quantity, priced.categories[i]});
    }
    promotions::CartExtras engine_extras;
    // Without a customer the member stays as constructed and no loyalty data is read.
    if (extras.customer_id) engine_extras.customer = load_stamp_state(conn, *extras.customer_id);
    engine_extras.coupon_code = extras.coupon_code;
    engine_extras.redeem_reward = extras.redeem_reward;

    auto outcome = promotions::evaluate_cart(
        conn, lines, cart.subtotal_cents, cart.manual_discount_cents, engine_extras, now, strict);
    // The second limit guards against a shorter list of discounts; lines past its end keep their
    // initial promotion discount.
    for (std::size_t i = 0; i < cart.lines.size() && i < outcome.line_discounts.size(); ++i) {
        cart.lines[i].promo_discount_cents = outcome.line_discounts[i];
    }
    cart.promo_discount_cents = outcome.promotion_discount;
    cart.loyalty_discount_cents = outcome.loyalty_discount;
    // The engine keeps the two within what the manual discount leaves, so no sum overflows and
    // the grand total never goes below 0.
    cart.discount_cents =
        cart.manual_discount_cents + outcome.promotion_discount + outcome.loyalty_discount;
    // Replaces the total that price_lines set from the manual discount alone. With a subtotal of
    // 10000, a manual discount of 1000, promotions of 2000 and loyalty of 500, the discount is
    // 3500 and the total 6500.
    cart.grand_total_cents = cart.subtotal_cents - cart.discount_cents;
    cart.applied_promotions = std::move(outcome.applied);
    cart.coupon_message = std::move(outcome.message);
    cart.coupon_applied = outcome.coupon_applied;
    // Stamps need a customer to hold them, so a sale without one reports 0 whatever the engine
    // counted.
    cart.stamps_earned = extras.customer_id ? outcome.stamps_earned : 0;
    cart.stamps_redeemed = outcome.stamps_redeemed;
    // The name cart is a reference into priced, so a plain return would copy it; the explicit move
    // avoids copying all the lines.
    return std::move(cart);
}

}  // namespace checkout
