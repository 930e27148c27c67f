// Stocktakes: opening with the products' snapshot, counting against the book stock of that
// moment, and finalising into stock corrections that leave sales made after the count booked.

#include "application/inventory/stocktakes.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "application/recipes/consumption.hpp"
#include "support/fixture.hpp"
#include "support/stock_seed.hpp"

namespace {

using test_support::error_text;

using test_support::kScreenDenied;

class Stocktake : public test_support::MigratedFile {
protected:
    // Counter and cashier have the same role, so the STOCKTAKE screen alone decides which of them
    // may open, count and finalise. Milk starts at 12 units of 300 cents and cups at 50 of 20, the
    // figures the traces below build on.
    Stocktake()
        : owner(caller_with_screens(add_user("owner", "OWNER"), {})),
          counter(caller_with_screens(add_user("counter", "CASHIER"), {"STOCKTAKE"})),
          cashier(caller_with_screens(add_user("cashier", "CASHIER"), {"POS"})) {
        category = test_support::seed_category(*conn);
        milk = product("Milk", 12, 300);
        cups = product("Cups", 50, 20);
        mark_log();
    }

    std::int64_t product(const std::string& name, std::int64_t stock, std::int64_t cost = 0,
                         bool tracked = true, bool active = true) {
        return test_support::seed_product(*conn, category,
                                          {.name = name,
                                           .cost_price_cents = cost,
                                           .stock = stock,
                                           .track_inventory = tracked,
                                           .is_active = active});
    }

    std::int64_t stock_of(std::int64_t id) {
        return value("SELECT stock FROM products WHERE id = " + std::to_string(id));
    }

    // Opens as the counter. Leaving the ids out and passing an empty list both select the default
    // products.
    inventory::StocktakeSessionDto open(std::optional<std::vector<std::int64_t>> ids = {},
                                        std::optional<std::string> notes = {}) {
        return inventory::create_stocktake_session(*conn, {notes, ids}, counter);
    }

    inventory::StocktakeItemDto count_line(std::int64_t session, std::int64_t product_id,
                                           std::int64_t qty) {
        return inventory::record_stocktake_count(*conn, {session, product_id, qty}, counter);
    }

    // A counter sale of `qty` units, through the stock consumption every sale uses.
    void sell(std::int64_t product_id, std::int64_t qty) {
        // Seeding the order does not move the stock; the consumption below does. The counter gives
        // each order its own number.
        const auto order = test_support::seed_order(*conn, "S-" + std::to_string(++sales_),
                                                    {{.product_id = product_id, .quantity = qty}});
        // The consumption runs inside this transaction, so the sale takes hold with the commit.
        db::Transaction tx(*conn);
        recipes::consume_order_stock(tx, order, "S", owner.user_id);
        tx.commit();
    }

    auth::SessionUser owner, counter, cashier;
    std::int64_t category = 0, milk = 0, cups = 0;

private:
    int sales_ = 0;
};

TEST_F(Stocktake, OpeningTakesEveryTrackedActiveProductOrTheGivenOnes) {
    // This product and the retired one fail one condition each, tracking and activity, so two
    // lines remain in the default session.
    product("Untracked", 5, 0, false);
    const auto retired = product("Retired", 5, 0, true, false);
    auto s = open(std::nullopt, "  weekly  ");
    EXPECT_EQ(s.status, "DRAFT");
    EXPECT_EQ(s.user_name, "Full counter");
    EXPECT_EQ(s.notes, "weekly");
    EXPECT_TRUE(s.started_at.ends_with("+00:00")) << s.started_at;
    ASSERT_EQ(s.items.size(), 2u);
    EXPECT_EQ(s.items[0].product_id, milk);
    EXPECT_EQ(s.items[0].system_quantity, 12);
    // A line starts with its physical quantity equal to the book, so a product nobody counts has a
    // variance of 0 and finalising leaves its stock alone.
    EXPECT_EQ(s.items[0].physical_quantity, 12);
    EXPECT_EQ(s.items[0].variance, 0);
    EXPECT_EQ(s.items[0].unit_cost_cents, 300);
    EXPECT_EQ(s.items[1].product_id, cups);
    ASSERT_EQ(log_lines().size(), 1u);
    EXPECT_EQ(log_lines()[0]["details"],
              fmt::format("Created stocktaking session #{} with 2 items", s.id));

    // Chosen ids are taken as given: their order is kept, a repeated id gets a second line, and an
    // inactive product is allowed.
    s = open(std::vector<std::int64_t>{cups, retired, cups}, "  ");
    // Blank notes become empty text, not a missing value.
    EXPECT_EQ(s.notes, "");
    ASSERT_EQ(s.items.size(), 3u);
    EXPECT_EQ(s.items[0].product_id, cups);
    EXPECT_EQ(s.items[1].product_id, retired);
    EXPECT_EQ(s.items[2].product_id, cups);
    EXPECT_EQ(open(std::vector<std::int64_t>{}).items.size(), 2u);  // empty: the default list
    // A chosen product that names nothing refuses the whole session rather than leaving it out.
    for (const auto& ids : {std::vector<std::int64_t>{999}, std::vector<std::int64_t>{cups, 999}}) {
        EXPECT_EQ(error_text([&] { open(ids); }), "صنف من أصناف الجرد غير موجود.");
    }
    EXPECT_EQ(error_text([&] { inventory::create_stocktake_session(*conn, {}, cashier); }),
              kScreenDenied);
    EXPECT_EQ(count("stocktaking_sessions"), 3);
    // 2 + 3 + 2 lines from the three sessions that opened; the refused ones left neither a session
    // nor lines.
    EXPECT_EQ(count("stocktaking_items"), 7);
}

TEST_F(Stocktake, CountsMeasureAgainstTheBookStockWhenCountedAndMayBeRedone) {
    const auto s = open(std::vector<std::int64_t>{milk, milk});
    auto item = count_line(s.id, milk, 10);
    // The variance is counted minus book: 10 - 12 = -2.
    EXPECT_EQ(item.system_quantity, 12);
    EXPECT_EQ(item.variance, -2);
    EXPECT_EQ(item.id, s.items[0].id);  // the first line of a product takes its counts

    sell(milk, 3);                      // the book stock is now 9
    // Measured afresh against 9, the repeated 10 would read as one too many and hide the two that
    // were missing.
    item = count_line(s.id, milk, 10);  // the same count sent again keeps its book stock
    EXPECT_EQ(item.system_quantity, 12);
    EXPECT_EQ(item.variance, -2);
    // 11 - 9 = 2. A changed figure is what makes the line take a new book stock.
    item = count_line(s.id, milk, 11);  // a new count is measured against the book now
    EXPECT_EQ(item.system_quantity, 9);
    EXPECT_EQ(item.physical_quantity, 11);
    EXPECT_EQ(item.variance, 2);
    EXPECT_EQ(count_line(s.id, milk, 0).variance, -9);

    // The first row has both a negative quantity and an unknown session, so the quantity is
    // checked first. In the last row the cups do exist as a product but have no line in this
    // session, and that is reported as a product not found.
    const struct {
        std::int64_t session, product, qty;
        std::string text;
    } refusals[] = {
        {s.id + 5, milk, -1,
         "Invalid inventory adjustment: Counted physical quantity cannot be negative"},
        {s.id + 5, milk, 1, fmt::format("Stocktaking session {} was not found", s.id + 5)},
        {s.id, cups, 1, fmt::format("Product with ID {} was not found", cups)},
    };
    for (const auto& r : refusals) {
        EXPECT_EQ(error_text([&] { count_line(r.session, r.product, r.qty); }), r.text) << r.text;
    }
    EXPECT_EQ(error_text([&] {
                  inventory::record_stocktake_count(*conn, {s.id, milk, 1}, cashier);
              }),
              kScreenDenied);
    // The refused calls left the last accepted count, 0, in place.
    EXPECT_EQ(inventory::get_stocktake_session(*conn, s.id).items[0].physical_quantity, 0);
    EXPECT_TRUE(log_lines().size() == 1u);  // the opening's only
}

TEST_F(Stocktake, FinalisingAppliesTheCountedDifferenceAndKeepsLaterSalesBooked) {
    // Added before the session opens, so it gets the third line, after milk and cups.
    const auto idle = product("Idle", 4, 10);
    const auto s = open();
    // The order of these steps is the point: both counts come before the sales, so the sales must
    // not be mistaken for a shortage, and the repeated count must not move the milk line to the
    // newer book stock.
    count_line(s.id, milk, 10);  // book 12: two missing
    count_line(s.id, cups, 50);  // right
    sell(milk, 3);               // after the count: 9 in the book
    sell(cups, 5);               // 45 in the book
    count_line(s.id, milk, 10);  // sent again after the sale: the count it was
    mark_log();

    const auto done = inventory::finalize_stocktake(*conn, s.id, counter);
    EXPECT_EQ(done.status, "COMMITTED");
    ASSERT_TRUE(done.committed_at);
    EXPECT_EQ(done.user_name, "Full counter");
    ASSERT_EQ(done.items.size(), 3u);
    // Milk: the two missing at the count come off the stock; the three sold stay sold.
    EXPECT_EQ(stock_of(milk), 7);
    // Finalising applies the stored variance: 9 - 2 = 7. Setting the stock to the counted 10 would
    // bring back the three units sold. The line keeps the book stock of 12 that its variance was
    // measured against.
    EXPECT_EQ(done.items[0].system_quantity, 12);
    EXPECT_EQ(done.items[0].variance, -2);
    ASSERT_TRUE(done.items[0].adjusted_movement_id);
    EXPECT_EQ(stock_of(cups), 45);
    // A variance of 0 writes no movement, so the line has none to point to and the cups stay at
    // 45.
    EXPECT_EQ(done.items[1].adjusted_movement_id, std::nullopt);
    EXPECT_EQ(stock_of(idle), 4);  // never counted
    EXPECT_EQ(done.items[2].variance, 0);

    EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_movements WHERE movement_type = "
                    "'STOCKTAKE_ADJUSTMENT'"),
              1);
    // The balance is the stock after the correction, 7, not the count. The closing 1 is SQL's
    // true: the movement carries the same time as the session's commit.
    EXPECT_EQ(text("SELECT quantity_delta || '/' || balance_after || '/' || unit_cost_cents || '/' "
                   "|| reference_type || '/' || reference_id || '/' || notes || '/' || "
                   "(created_at = (SELECT committed_at FROM stocktaking_sessions)) "
                   "FROM inventory_movements WHERE movement_type = 'STOCKTAKE_ADJUSTMENT'"),
              fmt::format("-2/7/300/STOCKTAKE/{0}/Stocktake #{0} variance reconciliation/1", s.id));
    // totalItems counts the session's lines, including the one never counted.
    EXPECT_EQ(
        audits().back(),
        (test_support::AuditRow{counter.user_id, "STOCKTAKE_FINALIZED", "stocktaking_session",
                                std::to_string(s.id),
                                fmt::format(R"({{"sessionId":{},"totalItems":3,"finalizedBy":{}}})",
                                            s.id, counter.user_id)}));
    ASSERT_EQ(log_lines().size(), 1u);
    EXPECT_EQ(log_lines()[0]["details"], fmt::format("Finalized stocktaking session #{}", s.id));

    // Committed: fixed for good.
    const std::string finalized =
        fmt::format("Stocktaking session {} has already been finalized and is immutable", s.id);
    // Not even the owner can finalise twice; a second run would take the two missing units off
    // again and leave 5.
    EXPECT_EQ(error_text([&] { inventory::finalize_stocktake(*conn, s.id, owner); }), finalized);
    EXPECT_EQ(error_text([&] { count_line(s.id, milk, 1); }), finalized);
    EXPECT_EQ(stock_of(milk), 7);
    EXPECT_EQ(inventory::get_stocktake_session(*conn, s.id).items[0].adjusted_movement_id,
              done.items[0].adjusted_movement_id);
}

TEST_F(Stocktake, AFailedFinalisationChangesNothing) {
    const auto s = open();
    // A surplus that could be booked on its own. It shares a session with a line that cannot, so
    // the cups must still be at 50 afterwards.
    count_line(s.id, cups, 51);  // one more than the book
    count_line(s.id, milk, 0);   // all twelve gone at the count
    sell(milk, 5);               // yet five sold since: the count cannot take twelve off seven
    // Stock is 12 - 5 = 7 and the milk variance is 0 - 12 = -12, which would leave -5. The message
    // gives the size of the variance as the amount requested.
    EXPECT_EQ(error_text([&] { inventory::finalize_stocktake(*conn, s.id, counter); }),
              "Insufficient stock: available 7, requested 12");
    EXPECT_EQ(stock_of(cups), 50);
    EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_movements WHERE reference_type = 'STOCKTAKE'"),
              0);
    // The session is still a draft, so it can be counted again and finalised later, as the end of
    // this test does.
    EXPECT_EQ(text("SELECT status FROM stocktaking_sessions"), "DRAFT");
    EXPECT_EQ(error_text([&] { inventory::finalize_stocktake(*conn, s.id, cashier); }),
              kScreenDenied);
    EXPECT_EQ(error_text([&] { inventory::finalize_stocktake(*conn, 77, owner); }),
              "Stocktaking session 77 was not found");
    // Set by hand to reach a status that is neither draft nor committed, which gets its own
    // message instead of the one for finalised sessions.
    db::run(*conn, "UPDATE stocktaking_sessions SET status = 'CANCELLED'");
    EXPECT_EQ(error_text([&] { inventory::finalize_stocktake(*conn, s.id, owner); }),
              "Database error: Session status is CANCELLED");
    // A recount after the sale puts it right; sent again as it was, the count keeps its book
    // stock, so the recount goes through another figure.
    db::run(*conn, "UPDATE stocktaking_sessions SET status = 'DRAFT'");
    EXPECT_EQ(count_line(s.id, milk, 0).system_quantity, 12);
    // Going through 1 moves the line's book stock to 7, and the 0 that follows is measured against
    // that 7.
    count_line(s.id, milk, 1);
    count_line(s.id, milk, 0);
    // 0 - 7 = -7 now fits the stock of 7, and the cups line, kept since before the failure, adds
    // its one unit to make 51.
    EXPECT_EQ(inventory::finalize_stocktake(*conn, s.id, owner).items[0].variance, -7);
    EXPECT_EQ(stock_of(milk), 0);
    EXPECT_EQ(stock_of(cups), 51);
}

TEST_F(Stocktake, ListingIsNewestFirstWithLines) {
    const auto first = open();
    const auto second = open(std::vector<std::int64_t>{cups});
    auto list = inventory::list_stocktake_sessions(*conn, 20);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, second.id);
    EXPECT_EQ(list[0].items.size(), 1u);
    EXPECT_EQ(list[1].id, first.id);
    EXPECT_EQ(list[1].items.size(), 2u);
    // A limit of 0 means no sessions, not an unlimited list.
    EXPECT_TRUE(inventory::list_stocktake_sessions(*conn, 0).empty());
    EXPECT_EQ(inventory::list_stocktake_sessions(*conn, 1).size(), 1u);
    // An unknown id is an error when one session is asked for.
    EXPECT_EQ(error_text([&] { inventory::get_stocktake_session(*conn, 99); }),
              "Stocktaking session 99 was not found");
}

}  // namespace
