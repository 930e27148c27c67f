/*
 * Exercises creating, renaming, switching off, listing and QR lookup of dining tables against a
 * real database connection that the fixture's base class supplies. Tables mostly come in through
 * create_table, while orders and a few special rows are written with plain SQL so that a test can
 * set a state directly. The owner session makes the permitted changes and the manager session is
 * there to be refused. Refusals are compared by their full error text, so a reworded message fails
 * here too.
 */
#include "application/orders/tables.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fixture.hpp"

namespace {

using tables::CreateTableDto;
using test_support::error_text;

class DiningTables : public test_support::MigratedFile {
protected:
    // The base class is built first, so add_user already has a database to write to.
    DiningTables()
        : owner(caller(add_user("owner", "OWNER"))),
          manager(caller(add_user("manager", "MANAGER"))) {}

    tables::TableDto add(const std::string& number) {
        return tables::create_table(*conn, CreateTableDto{.table_number = number}, owner);
    }
    // The order number comes from the row count before the insert, T-0 and then T-1, which stays
    // distinct as long as a test deletes no orders. The status given goes to order_status alone;
    // payment_status and status stay PENDING.
    void order_on(std::int64_t table_id, const std::string& status) {
        db::run(*conn,
                "INSERT INTO orders (order_number, table_id, order_type, order_channel, "
                "order_status, subtotal_cents, total_cents, payment_status, status) VALUES "
                "(?1, ?2, 'DINE_IN', 'TABLE_QR', ?3, 0, 0, 'PENDING', 'PENDING')",
                "T-" + std::to_string(count("orders")), table_id, status);
    }

    auth::SessionUser owner, manager;
};

TEST_F(DiningTables, CreatingStoresTheTrimmedNumberAndAFreshToken) {
    mark_log();
    const auto t = tables::create_table(
        *conn, CreateTableDto{.table_number = "  ١٢ ", .display_label = ""}, owner);
    EXPECT_EQ(t.table_number, "12") << "an Arabic keyboard's digits are the same number";
    EXPECT_EQ(t.display_label, "") << "an empty label stays empty";
    EXPECT_EQ(t.status, "AVAILABLE");
    EXPECT_TRUE(t.is_active);
    EXPECT_EQ(t.active_order_count, 0u);
    EXPECT_EQ(t.created_at, t.updated_at);
    // Four characters of prefix and 32 lower-case hex digits make 36; the search below starts at
    // position 4 to skip the prefix.
    EXPECT_EQ(t.qr_token.size(), 36u);
    EXPECT_TRUE(t.qr_token.starts_with("tbl_")) << t.qr_token;
    EXPECT_EQ(t.qr_token.find_first_not_of("0123456789abcdef", 4), std::string::npos);
    EXPECT_NE(add("13").qr_token, t.qr_token);
    EXPECT_EQ(tables::resolve_table_qr(*conn, t.qr_token).table_id, t.id);
    EXPECT_EQ(logged("INFO", "TableService", "create_table").front(),
              "Created table 12 with ID " + std::to_string(t.id));
    EXPECT_EQ(count("audit_logs"), 0);

    const struct {
        std::string what;
        std::string number;
        const auth::SessionUser* who;
        std::string text;
    } refused[] = {
        {"a manager", "20", &manager, "Unauthorized action: Owner role required to create tables"},
        {"blank", " \t ", &owner, "Table number cannot be empty"},
        {"the same number with spaces", " 12", &owner, "Table number '12' already exists"},
        {"in Arabic-Indic digits", "١٢", &owner, "Table number '12' already exists"},
        {"in Persian digits", "۱۲", &owner, "Table number '12' already exists"},
    };
    // Number 20 is free, so the manager's role is the sole reason for that refusal. The three
    // spellings of 12 all fail with the normalized number in the text.
    for (const auto& c : refused) {
        EXPECT_EQ(error_text([&] {
                      tables::create_table(*conn, CreateTableDto{.table_number = c.number}, *c.who);
                  }),
                  c.text)
            << c.what;
    }
    // Tables 12 and 13; the refused calls left no row behind.
    EXPECT_EQ(count("tables"), 2);

    // A number stored in other digits before is still the same table.
    db::run(*conn,
            "INSERT INTO tables (table_number, is_active, qr_token, status) "
            "VALUES ('٥', 1, 'tbl_old', 'AVAILABLE')");
    // The row above bypassed create_table, so its digit was stored unconverted. Both sides must
    // therefore be normalized before they are compared, on create and on update alike.
    EXPECT_EQ(error_text([&] { add("5"); }), "Table number '5' already exists");
    EXPECT_EQ(error_text([&] { tables::update_table(*conn, t.id, {.table_number = "۵"}, owner); }),
              "Table number '5' already exists");
    EXPECT_EQ(count("tables"), 3);
}

TEST_F(DiningTables, UpdatingAndSwitchingOff) {
    const auto a = add("1");
    const auto b = add("2");
    // The number trims to the table's own "1", which must not count as a duplicate of itself.
    const auto renamed =
        tables::update_table(*conn, a.id, {.table_number = " 1 ", .display_label = "شباك"}, owner);
    EXPECT_EQ(renamed.display_label, "شباك");
    EXPECT_EQ(renamed.qr_token, a.qr_token);
    EXPECT_FALSE(tables::update_table(*conn, a.id, {.table_number = "1"}, owner).display_label)
        << "no label clears the stored one";
    EXPECT_EQ(error_text([&] { tables::update_table(*conn, a.id, {.table_number = "2"}, owner); }),
              "Table number '2' already exists");
    // ID 99 does not exist, yet the blank number is reported: the number is checked before the
    // table is looked up.
    EXPECT_EQ(error_text([&] { tables::update_table(*conn, 99, {.table_number = " "}, owner); }),
              "Table number cannot be empty");
    EXPECT_EQ(error_text([&] { tables::update_table(*conn, 99, {.table_number = "9"}, owner); }),
              "Table with ID 99 was not found");
    EXPECT_EQ(
        error_text([&] { tables::update_table(*conn, a.id, {.table_number = "7"}, manager); }),
        "Unauthorized action: Owner role required to update tables");

    order_on(b.id, "PENDING");
    EXPECT_EQ(error_text([&] { tables::set_table_active(*conn, b.id, false, owner); }),
              "Cannot deactivate table '2': active orders exist for this table");
    // No WHERE is needed, since this test has a single order. READY is still an open order, but it
    // no longer blocks switching off.
    db::run(*conn, "UPDATE orders SET order_status = 'READY'");
    const auto off = tables::set_table_active(*conn, b.id, false, owner);
    EXPECT_FALSE(off.is_active);
    EXPECT_EQ(off.status, "READY") << "a READY order counts but does not block";
    EXPECT_EQ(off.active_order_count, 1u);
    EXPECT_EQ(error_text([&] { tables::resolve_table_qr(*conn, b.qr_token); }),
              "Table '2' is inactive");
    EXPECT_EQ(error_text([&] { tables::resolve_table_qr(*conn, "TBL_X"); }),
              "Table with QR token 'TBL_X' was not found");
    EXPECT_TRUE(tables::set_table_active(*conn, b.id, true, owner).is_active);
    EXPECT_EQ(error_text([&] { tables::set_table_active(*conn, b.id, true, manager); }),
              "Unauthorized action: Owner role required to change table active state");
}

TEST_F(DiningTables, TheListShowsTheLiveStatusOfOpenOrders) {
    const auto ten = add("10");
    const auto two = add("2");
    const auto one = add("1");
    order_on(one.id, "PENDING");
    order_on(one.id, "READY");
    order_on(ten.id, "PREPARING");
    order_on(ten.id, "READY");
    order_on(ten.id, "COMPLETED");
    order_on(two.id, "CANCELLED");
    // The cancelled order is not open, so the stored ORDERING is what the list shows for this
    // table.
    db::run(*conn, "UPDATE tables SET status = 'ORDERING' WHERE id = ?1", two.id);

    std::vector<std::string> shown;
    for (const auto& t : tables::list_tables(*conn)) {
        shown.push_back(t.table_number + " " + t.status + " " +
                        std::to_string(t.active_order_count));
    }
    // Numbers sort as text, so "10" comes before "2". PREPARING outranks READY and READY outranks
    // PENDING, whichever order was added first; the COMPLETED one is not counted.
    EXPECT_EQ(shown, (std::vector<std::string>{"1 READY 2", "10 PREPARING 2", "2 ORDERING 0"}));

    const auto stored = tables::update_table_status(*conn, ten.id, "AVAILABLE");
    EXPECT_EQ(stored.status, "PREPARING") << "the answer shows the orders' status";
    EXPECT_EQ(text("SELECT status FROM tables WHERE id = " + std::to_string(ten.id)), "AVAILABLE");
    EXPECT_EQ(tables::resolve_table_qr(*conn, ten.qr_token).status, "AVAILABLE")
        << "resolving shows the stored status";
    // Status names are case-sensitive, and they are checked before the lookup of the missing
    // table.
    EXPECT_EQ(error_text([&] { tables::update_table_status(*conn, 99, "ready"); }),
              "Invalid table status: ready");
    EXPECT_EQ(error_text([&] { tables::update_table_status(*conn, 99, "READY"); }),
              "Table with ID 99 was not found");
    EXPECT_EQ(error_text([&] { tables::get_table(*conn, 99); }), "Table with ID 99 was not found");
}

}  // namespace
