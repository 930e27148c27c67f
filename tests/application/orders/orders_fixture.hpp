/*
 * Prepares the database that the order tests share and builds the requests they send. GoogleTest
 * constructs the fixture anew for each test, so the constructor runs every time and leaves the ids
 * of its rows in members. request() and its variants turn those ids into DTOs without touching the
 * database; placing the order is left to the test. The seeding order matters, because later rows
 * refer to the ids of earlier ones.
 */
#pragma once
// The café of the order tests: an owner, a manager and a cashier with an open shift; a latte
// made with milk by recipe, with a required single-choice size (large costs 1000 more), and a
// croissant counted in whole units; tables 3 and 5; a receipt printer that prints on sale and
// a kitchen printer that prints on acceptance; and the request shapes of each channel.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "application/auth/session_user.hpp"
#include "application/orders/create.hpp"
#include "application/orders/records.hpp"
#include "application/orders/tables.hpp"
#include "support/fixture.hpp"
#include "support/shift_rows.hpp"
#include "support/stock_seed.hpp"

namespace orders_test {

using orders::CreateUnifiedOrderDto;
using orders::OrderCustomerInfoDto;
using orders::UnifiedOrderItemInputDto;

class OrdersDb : public test_support::MigratedFile {
protected:
    // The users are created in the initialiser list, which works because the base class with the
    // open connection is built first. Members are initialised in the order they are declared, so
    // owner, manager and cashier get their rows in that order.
    OrdersDb()
        : owner(caller(add_user("owner", "OWNER"))),
          manager(caller(add_user("manager", "MANAGER"))),
          cashier(caller(add_user("cashier", "CASHIER"))) {
        // The opening 50000 cents are part of the drawer's expected cash, so tests that empty the
        // drawer or close the shift depend on this figure.
        shift = test_support::insert_shift(
            *conn, {.cashier_id = cashier.user_id, .opening_cash_cents = 50000});
        category = test_support::seed_category(*conn);
        db::run(*conn, "UPDATE categories SET is_available_online = 1 WHERE id = ?1", category);
        latte = test_support::seed_product(
            *conn, category,
            {.name = "لاتيه", .selling_price_cents = 4000, .track_inventory = false});
        // The stock of 10 makes consumption easy to read: one accepted usual() order takes 2 and
        // leaves 8.
        croissant = test_support::seed_product(
            *conn, category, {.name = "كرواسون", .selling_price_cents = 2500, .stock = 10});
        // Without a WHERE clause this covers both products seeded above; a product added after
        // this line would not be touched.
        db::run(*conn, "UPDATE products SET is_available_online = 1");
        db::run(*conn,
                "INSERT INTO modifier_groups (name, is_required, allow_multiple) "
                "VALUES ('الحجم', 1, 0)");
        // Must be set before add_option is called, since that method attaches its option to
        // size_group.
        size_group = conn->last_insert_rowid();
        small = add_option("صغير", 0);
        large = add_option("كبير", 1000);
        db::run(*conn, "INSERT INTO product_modifier_links (product_id, group_id) VALUES (?1, ?2)",
                latte, size_group);
        milk = test_support::seed_material(*conn, {.stock_milli = 100'000'000});
        test_support::seed_recipe(*conn, latte, {{milk, 200'000}});
        table3 = tables::create_table(*conn, {.table_number = "3"}, owner);
        table5 = tables::create_table(*conn, {.table_number = "5"}, owner);
        // The automatic print flags are opposite on the two printers, so the type of a queued job
        // tells whether a sale or an acceptance caused it.
        db::run(*conn,
                "INSERT INTO printers (name, role, endpoint, is_enabled, auto_print_on_sale, "
                "auto_print_on_accept) VALUES ('كاشير', 'RECEIPT', 'R', 1, 1, 0), "
                "('مطبخ', 'KITCHEN', 'K', 1, 0, 1)");
        mark_log();
    }

    std::int64_t add_option(const std::string& name, std::int64_t delta) {
        db::run(*conn,
                "INSERT INTO modifier_options (group_id, name, price_delta_cents) "
                "VALUES (?1, ?2, ?3)",
                size_group, name, delta);
        return conn->last_insert_rowid();
    }

    // A large latte (5000) and two croissants (5000): 10000 cents.
    std::vector<UnifiedOrderItemInputDto> usual() const {
        // The lines carry ids and quantities but no prices, so the total must come from the seeded
        // rows: 4000 + 1000 for the latte and 2 x 2500 for the croissants.
        return {{.product_id = latte, .quantity = 1, .modifier_option_ids = {{large}}},
                {.product_id = croissant, .quantity = 2}};
    }

    // The common part of each request. Table and customer stay unset, and the variants below add
    // what their channel needs.
    CreateUnifiedOrderDto request(std::string type, std::string channel,
                                  std::string method = "CASH") const {
        return {.order_type = std::move(type),
                .order_channel = std::move(channel),
                .items = usual(),
                .payment_method = std::move(method)};
    }
    CreateUnifiedOrderDto dine_in_by_id(std::int64_t table_id) const {
        auto r = request("DINE_IN", "COUNTER");
        r.table_id = table_id;
        return r;
    }
    // A guest names the table by the token of its QR code, whereas the counter form above uses the
    // table's id.
    CreateUnifiedOrderDto dine_in_by_token(const std::string& token) const {
        auto r = request("DINE_IN", "TABLE_QR");
        r.table_token = token;
        return r;
    }
    CreateUnifiedOrderDto delivery() const {
        auto r = request("DELIVERY", "ONLINE");
        r.customer_info = OrderCustomerInfoDto{.customer_name = "منى",
                                               .customer_phone = "01012345678",
                                               .delivery_address = "شارع النيل ١٢"};
        return r;
    }

    // Counts the jobs of one type whatever their state, so a waiting job and a printed one weigh
    // the same.
    std::int64_t jobs(const std::string& type) {
        return count("SELECT COUNT(1) FROM print_jobs WHERE job_type = '" + type + "'");
    }

    auth::SessionUser owner, manager, cashier;
    // Zero until the constructor body fills them in; SQLite numbers rows from 1 by default, so an
    // id left at 0 would match no seeded row.
    std::int64_t shift = 0, category = 0, latte = 0, croissant = 0, milk = 0;
    std::int64_t size_group = 0, small = 0, large = 0;
    tables::TableDto table3, table5;
};

}  // namespace orders_test
