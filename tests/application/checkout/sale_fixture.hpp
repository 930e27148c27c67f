/*
 * Gives the sale tests a database in which a sale can go through at once, and builders for the
 * requests they send. The constructor seeds rows in the order they depend on each other and keeps
 * their ids in members, which the builders and helpers then use. Stamps, balance and promotions
 * are left out until a test asks for them. No order is made here, so a test's first sale is the
 * first in its database.
 */
#pragma once
// The counter of the sale tests: a cashier and the owner, the cashier's open shift with a float,
// a latte (milk by recipe, a large size that costs more and takes more milk), a croissant
// counted in whole units, a customer, and the request shapes the counter sends.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "application/auth/session_user.hpp"
#include "application/checkout/sale_records.hpp"
#include "support/fixture.hpp"
#include "support/shift_rows.hpp"
#include "support/stock_seed.hpp"

namespace sale_test {

using checkout::CartItemInputDto;
using checkout::CheckoutRequestDto;
using checkout::PaymentInputDto;
using checkout::SaleExtrasDto;

class SaleDb : public test_support::MigratedFile {
protected:
    SaleDb()
        : cashier(caller(add_user("cashier", "CASHIER"))),
          owner(caller(add_user("owner", "OWNER"))) {
        // Selling needs an active shift, so one is opened here for the cashier.
        shift = test_support::insert_shift(
            *conn, {.cashier_id = cashier.user_id, .opening_cash_cents = 50000});
        category = test_support::seed_category(*conn);
        // The latte keeps no stock count of its own; selling it takes milk through the recipe
        // below.
        latte = test_support::seed_product(
            *conn, category,
            {.name = "لاتيه", .selling_price_cents = 4000, .track_inventory = false});
        croissant = test_support::seed_product(
            *conn, category, {.name = "كرواسون", .selling_price_cents = 2500, .stock = 10});
        // A large latte takes 250,000 of this, so the milk lasts for 400 of them and does not run
        // out in these tests.
        milk = test_support::seed_material(*conn, {.stock_milli = 100'000'000});
        large = test_support::seed_option(*conn, "كبير");
        // Brings the large latte to 4000 + 1000 = 5000 cents, the total that many expected values
        // are built on.
        db::run(*conn, "UPDATE modifier_options SET price_delta_cents = 1000 WHERE id = ?1", large);
        // Products are linked to a group of options, not to a single one, so the group is looked
        // up from the option.
        db::run(*conn,
                "INSERT INTO product_modifier_links (product_id, group_id) "
                "SELECT ?1, group_id FROM modifier_options WHERE id = ?2",
                latte, large);
        test_support::seed_recipe(*conn, latte, {{milk, 200'000}});
        // Added to the recipe's 200,000, this makes 250,000 of milk for one large latte.
        test_support::seed_option_line(*conn, large, milk, 50'000);
        // The blanks around the name are deliberate: a sale has to store the name trimmed.
        db::run(*conn,
                "INSERT INTO customers (phone, name, created_at, updated_at) "
                "VALUES ('01000000000', '  منى  ', datetime('now'), datetime('now'))");
        // Has to follow the customer's INSERT directly, since another insert on this connection
        // would replace the id.
        customer = conn->last_insert_rowid();
        // Comes last, so that logged leaves out whatever was logged while seeding.
        mark_log();
    }

    // A large latte: 5000 cents.
    CartItemInputDto large_latte(std::optional<std::string> note = std::nullopt) const {
        return {
            .product_id = latte, .quantity = 1, .modifiers = {{large}}, .note = std::move(note)};
    }
    CartItemInputDto croissants(std::uint32_t n) const {
        return {.product_id = croissant, .quantity = n};
    }

    // The expected total is left unset; a test about it sets the field itself. Without an id the
    // request is not recognised as a repeat, so sending it twice makes two sales.
    static CheckoutRequestDto request(std::vector<CartItemInputDto> items,
                                      std::vector<PaymentInputDto> payments,
                                      std::optional<std::string> id = std::nullopt,
                                      std::optional<std::int64_t> discount = std::nullopt) {
        return {.items = std::move(items),
                .discount_cents = discount,
                .payments = std::move(payments),
                .client_request_id = std::move(id)};
    }

    // The settings are one row with id 1, so REPLACE overwrites a row that is already there
    // instead of failing on its key.
    void enable_stamps(std::int64_t reward_after) {
        db::run(*conn,
                "INSERT OR REPLACE INTO loyalty_settings (id, enabled, reward_after) "
                "VALUES (1, 1, ?1)",
                reward_after);
    }
    // Adds a ledger entry and sets no total: the stamps held are the sum of the deltas, so giving
    // 5 twice makes 10.
    void give_stamps(std::int64_t n) {
        db::run(*conn,
                "INSERT INTO loyalty_ledger (customer_id, delta, reason, created_at) "
                "VALUES (?1, ?2, 'ADJUSTED', datetime('now'))",
                customer, n);
    }
    void give_balance(std::int64_t cents) {
        db::run(*conn,
                "INSERT INTO customer_balance_ledger (customer_id, delta_cents, reason, "
                "created_at) VALUES (?1, ?2, 'ADJUST', datetime('now'))",
                customer, cents);
    }
    // A percentage off: with a code, a coupon; with a category, on that category's lines alone.
    void add_percent_off(std::int64_t percent, std::optional<std::string> code,
                         std::optional<std::int64_t> category = std::nullopt) {
        db::run(
            *conn,
            "INSERT INTO promotions (name, kind, percent, coupon_code, category_id, created_at, "
            "updated_at) VALUES ('خصم', 'PERCENT', ?1, ?2, ?3, datetime('now'), datetime('now'))",
            percent, code, category);
    }
    // The croissant in a category of its own, with 20 % off that category: 1000 off two.
    void croissants_on_offer() {
        // The latte shares the fixture's category, so without a category of its own the
        // croissant's offer would lower the latte's price too.
        const auto pastry = test_support::seed_category(*conn, "مخبوزات");
        db::run(*conn, "UPDATE products SET category_id = ?1 WHERE id = ?2", pastry, croissant);
        add_percent_off(20, std::nullopt, pastry);
    }

    auth::SessionUser cashier, owner;
    std::int64_t shift = 0, category = 0, latte = 0, croissant = 0, milk = 0, large = 0;
    std::int64_t customer = 0;
};

}  // namespace sale_test
