/*
 * Checks which shift a user's work is booked on, and how the lookups behind that answer behave
 * when there is nothing to find or the data cannot be read. The tests insert shift rows directly
 * and then ask for the caller's active shift, the device's open shift or the state of one shift by
 * id. An absent shift must come back as an empty optional, while a failed read must come back as
 * an error.
 */
#include "application/shifts/active_shift.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fixture.hpp"
#include "support/shift_rows.hpp"

namespace {

using test_support::insert_shift;

class ActiveShift : public test_support::MigratedFile {
protected:
    std::int64_t cashier_a = add_user("a", "CASHIER");
    std::int64_t cashier_b = add_user("b", "CASHIER");
    std::int64_t manager = add_user("m", "MANAGER");
    std::int64_t owner = add_user("o", "OWNER");

    // Reduces the resolved shift to its id, so a case can compare it with an expected id or with
    // nothing.
    std::optional<std::int64_t> active_for(std::int64_t user) {
        const auto shift = shifts::resolve_active_shift(*conn, caller(user));
        return shift ? std::optional(shift->id) : std::nullopt;
    }
};

// A second cashier gets nothing even though a shift is open, because the drawer is another
// cashier's. Managers and owners fall back to that shift, and the row they get still names its
// holder and not them.
TEST_F(ActiveShift, CashiersBookOnTheirOwnShiftOthersOnTheDrawersShift) {
    const auto a_shift = insert_shift(*conn, {.cashier_id = cashier_a, .opening_cash_cents = 700});
    struct Case {
        const char* who;
        std::int64_t user;
        std::optional<std::int64_t> shift;
    };
    const std::vector<Case> cases = {
        {"the holder", cashier_a, a_shift},
        {"another cashier has none", cashier_b, std::nullopt},
        {"a manager without a shift works on the device's", manager, a_shift},
        {"an owner without a shift works on the device's", owner, a_shift},
    };
    for (const auto& c : cases) EXPECT_EQ(active_for(c.user), c.shift) << c.who;

    const auto shift = shifts::resolve_active_shift(*conn, caller(owner));
    ASSERT_TRUE(shift);
    EXPECT_EQ(shift->cashier_id, cashier_a);
    EXPECT_EQ(shift->opening_cash_cents, 700);
    EXPECT_EQ(shift->status, "OPEN");
}

TEST_F(ActiveShift, AnOwnShiftWinsOverAnOlderShiftOfTheDevice) {
    const auto a_shift = insert_shift(*conn, {.cashier_id = cashier_a});
    // Inserted second, so it has the higher id. The owner getting it shows that an own shift is
    // looked for before the lowest open id.
    const auto own = insert_shift(*conn, {.cashier_id = owner});
    EXPECT_EQ(active_for(owner), own);
    const auto device = shifts::get_device_open_shift(*conn);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->id, a_shift) << "the lower id holds the drawer";
    EXPECT_EQ(device->cashier_name, "Full a");
}

TEST_F(ActiveShift, NothingOpenGivesNothing) {
    insert_shift(*conn,
                 {.cashier_id = cashier_a, .status = "CLOSED", .closed_at = "2026-03-01 16:00:00"});
    EXPECT_EQ(shifts::get_device_open_shift(*conn), std::nullopt);
    for (const auto user : {cashier_a, manager, owner}) EXPECT_EQ(active_for(user), std::nullopt);
}

TEST_F(ActiveShift, ShowsADashForACashierWithoutAUserRow) {
    // Enforcement has to be off for the insert, since no user has the id 999. SQLite does not
    // recheck existing rows when it is switched on again, so the orphan stays.
    conn->exec("PRAGMA foreign_keys = OFF");
    insert_shift(*conn, {.cashier_id = 999});
    conn->exec("PRAGMA foreign_keys = ON");
    const auto device = shifts::get_device_open_shift(*conn);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->cashier_name, "—");
    EXPECT_EQ(device->cashier_id, 999);
}

TEST_F(ActiveShift, ReadsAShiftsStateOrNothing) {
    const auto id = insert_shift(*conn, {.cashier_id = cashier_b, .status = "CLOSED"});
    // Unlike the active-shift lookups, this one also returns closed shifts, so the caller has to
    // look at is_open.
    const auto state = shifts::find_shift_state(*conn, id);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->cashier_id, cashier_b);
    EXPECT_FALSE(state->is_open());
    EXPECT_EQ(shifts::find_shift_state(*conn, id + 1), std::nullopt);
}

// A read that fails is the database's failure, not "no shift": the caller must not go on as if
// nobody had opened one.
TEST_F(ActiveShift, AFailedReadIsTheDatabaseErrorNotNoShift) {
    insert_shift(*conn, {.cashier_id = cashier_a});
    // With the table renamed, a query that names shifts fails outright, which is different from
    // finding no rows.
    conn->exec("PRAGMA foreign_keys = OFF; ALTER TABLE shifts RENAME TO shifts_moved;");
    const std::string gone = "Database error: no such table: shifts";
    EXPECT_EQ(test_support::error_text([&] { shifts::resolve_active_shift(*conn, caller(owner)); }),
              gone);
    EXPECT_EQ(test_support::error_text([&] { shifts::get_device_open_shift(*conn); }), gone);
    EXPECT_EQ(test_support::error_text([&] { shifts::find_shift_state(*conn, 1); }), gone);
}

TEST_F(ActiveShift, ADamagedShiftRowFailsTheReadWhole) {
    const auto id = insert_shift(*conn, {.cashier_id = cashier_a});
    // The CHECK (>= 0) lets a text through: SQLite orders every text above every number.
    db::run(*conn, "UPDATE shifts SET opening_cash_cents = 'lots' WHERE id = ?1", id);
    const auto e =
        test_support::thrown([&] { shifts::find_open_shift_for_cashier(*conn, cashier_a); });
    EXPECT_EQ(e.kind(), core::AppError::Kind::Database) << e.fmt();
}

}  // namespace
