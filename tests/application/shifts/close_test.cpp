/*
 * Checks the closing of a shift: the cash settlement, the material counts that correct the stock,
 * and the records left behind. One table test books money and materials, closes the shift, and
 * compares the returned summary with the rows, audit entry and log line it should match. Another
 * runs through the refusals and compares a snapshot of the database from before and after. The
 * cases of a table share one database, so they take fresh cashiers and materials to stay out of
 * each other's way.
 */
#include "application/shifts/close.hpp"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/fixture.hpp"
#include "support/shift_rows.hpp"
#include "support/stock_seed.hpp"

namespace {

using nlohmann::json;
using shift_counts::MaterialCountInputDto;
using test_support::error_text;
using test_support::insert_movement;
using test_support::insert_sale;

// One booking on the shift, as the feature that owns it writes it.
struct Booking {
    enum Kind {
        cash,
        card,
        transfer,
        wallet,
        instapay,
        balance,
        topup_cash,
        topup_instapay,
        drop,
        withdrawal,
        expense,
        cash_return,
        failed_sale
    } kind;
    // Stays 0 for a failed sale, which is counted and has no amount.
    std::int64_t cents = 0;
};

// A material on the shelf, its count and what the close must make of it.
struct Counted {
    test_support::SeedMaterial material;
    std::int64_t counted_milli;
    // Signed like the difference: negative for a shortage, positive for a surplus.
    std::int64_t diff_cost_cents;
    // The sales value that a shortage may stand for. No value is expected as null in the summary,
    // which is different from an estimate of 0.
    std::optional<std::int64_t> estimate;
};

// The summary's figures in key order, materials apart.
struct Figures {
    // The cases fill this by position, so a figure added or moved here shifts the meaning of all
    // 17-number rows below. Expected is opening + cash_sales + pay_ins - refunds - pay_outs -
    // drops, and variance is actual - expected. In the mixed case that is 5000 + 3000 + 1000 - 100
    // - 200 - 1300 = 7400, and a count of 7300 gives -100.
    std::int64_t opening, cash_sales, refunds, pay_ins, pay_outs, drops, expected, actual, variance,
        card, transfer, wallet, instapay, balance, topup_cash, topup_other, failed;
};

// Provides an owner, fresh cashiers and materials, and the helpers that book on a shift and take a
// snapshot of it.
class CloseShift : public test_support::MigratedFile {
protected:
    std::int64_t owner = add_user("owner", "OWNER");
    // Number the generated user names and SKUs, so that cases running in the same database do not
    // collide.
    int users_ = 0;
    int skus_ = 0;

    std::int64_t cashier() { return add_user(fmt::format("cashier{}", ++users_), "CASHIER"); }

    // Takes the seed by value, so replacing its SKU leaves the case table untouched.
    std::int64_t material(test_support::SeedMaterial m) {
        m.sku = fmt::format("RM-{}", ++skus_);
        return test_support::seed_material(*conn, m);
    }

    // Turns a booking into the rows its feature would have left. Sales differ by payment method.
    // Cash top-ups count towards the drawer as pay-ins, while InstaPay top-ups show up only in the
    // summary's figure for other top-ups.
    void book(std::int64_t shift, std::int64_t user, const Booking& b) {
        using B = Booking;
        switch (b.kind) {
            case B::cash: insert_sale(*conn, shift, user, "CASH", b.cents); break;
            case B::card: insert_sale(*conn, shift, user, "CREDIT_CARD", b.cents); break;
            case B::transfer: insert_sale(*conn, shift, user, "BANK_TRANSFER", b.cents); break;
            case B::wallet: insert_sale(*conn, shift, user, "WALLET", b.cents); break;
            case B::instapay: insert_sale(*conn, shift, user, "INSTAPAY", b.cents); break;
            case B::balance: insert_sale(*conn, shift, user, "BALANCE", b.cents); break;
            case B::topup_cash:
                test_support::insert_topup(*conn, shift, user, "CASH", b.cents);
                break;
            case B::topup_instapay:
                test_support::insert_topup(*conn, shift, user, "INSTAPAY", b.cents);
                break;
            // A safe drop and an owner's withdrawal are the same movement type with different
            // notes. The close adds both into one figure: 500 and 800 become 1300.
            case B::drop:
                insert_movement(*conn, shift, user, "CASH_DROP", b.cents, "Safe Drop: x");
                break;
            case B::withdrawal:
                insert_movement(*conn, shift, user, "CASH_DROP", b.cents, "سحب للمالك: x");
                break;
            case B::expense: insert_movement(*conn, shift, user, "PAY_OUT_EXPENSE", b.cents); break;
            case B::cash_return: insert_movement(*conn, shift, user, "CASH_RETURN", b.cents); break;
            case B::failed_sale: test_support::insert_failed_checkout(*conn, shift, user); break;
        }
    }

    // Everything a failed close must have left alone.
    std::string trace(std::int64_t shift) {
        // The counts and the stock sum cover the whole database and not just this shift, so the
        // string is useful only when compared with one taken earlier. COALESCE keeps a missing
        // closing time and the sum of an empty table readable.
        return fmt::format(
            "status {}, closed_at {}, counts {}, movements {}, stock {}, closes {}",
            text(fmt::format("SELECT status FROM shifts WHERE id = {}", shift)),
            text(
                fmt::format("SELECT COALESCE(closed_at, 'null') FROM shifts WHERE id = {}", shift)),
            count("shift_material_counts"), count("raw_material_movements"),
            value("SELECT COALESCE(SUM(current_stock_milli), 0) FROM raw_materials"),
            count("SELECT COUNT(*) FROM audit_logs WHERE action = 'SHIFT_CLOSED'"));
    }
};

// Closes one shift per case and checks the result in the places it reaches: the returned summary,
// the stock, the count and movement rows, the shift row, the audit log and the service log.
TEST_F(CloseShift, SettlesEveryKindOfShift) {
    using B = Booking;
    struct Case {
        const char* what;
        bool by_owner;  // else by the shift's own cashier
        std::int64_t float_cents;
        std::vector<Booking> bookings;
        std::int64_t actual;
        // No value must be stored as NULL, while 0 is stored as a float of zero.
        std::optional<std::int64_t> kept;
        std::vector<Counted> counts;
        Figures want;
    };
    // A cost is the difference in thousandths times the unit cost in thousandths of a cent,
    // divided by a million. Milk: -40 × 50000 gives -2 cents. Cups: -2500 × 200000 gives -500.
    // Sugar: 500 × 3000 gives 1.5, which rounds to 2. The estimate for cups is 2.5 missing pieces
    // at an average price of 3000, so 7500. Milk is short too but has no recipe here, so it gets
    // no estimate.
    const std::vector<Case> cases = {
        {"cash only, counted exactly",
         false,
         10000,
         {{B::cash, 2500}, {B::cash, 1500}},
         14000,
         std::nullopt,
         {},
         {10000, 4000, 0, 0, 0, 0, 14000, 14000, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"mixed tenders, top-ups, drops and withdrawals, counted under",
         false,
         5000,
         {{B::cash, 3000},
          {B::card, 2000},
          {B::transfer, 700},
          {B::wallet, 400},
          {B::instapay, 300},
          {B::balance, 250},
          {B::topup_cash, 1000},
          {B::topup_instapay, 600},
          {B::drop, 500},
          {B::withdrawal, 800},
          {B::expense, 200},
          {B::cash_return, 100},
          {B::failed_sale},
          {B::failed_sale}},
         7300,
         2000,
         {},
         {5000, 3000, 100, 1000, 200, 1300, 7400, 7300, -100, 2000, 700, 400, 300, 250, 1000, 600,
          2}},
        {"counted over, all of it kept as the next float",
         false,
         0,
         {{B::cash, 1000}},
         1250,
         1250,
         {},
         {0, 1000, 0, 0, 0, 0, 1000, 1250, 250, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"drops above the inflow: the expected cash is negative",
         false,
         100,
         {{B::drop, 300}, {B::cash, 100}},
         0,
         std::nullopt,
         {},
         {100, 100, 0, 0, 0, 300, -100, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"materials counted under, over and equal",
         false,
         0,
         {},
         0,
         0,
         {{{.name = "Milk", .base_unit = "ML", .stock_milli = 10000, .cost_milli_cents = 50000},
           9960,
           -2,
           std::nullopt},
          {{.name = "Cups", .base_unit = "PCS", .stock_milli = 10000, .cost_milli_cents = 200000},
           7500,
           -500,
           7500},
          {{.name = "Sugar", .base_unit = "G", .stock_milli = 2000, .cost_milli_cents = 3000},
           2500,
           2,
           std::nullopt},
          {{.name = "Beans", .base_unit = "G", .stock_milli = 1000, .cost_milli_cents = 900},
           1000,
           0,
           std::nullopt}},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"an owner closes a cashier's shift",
         true,
         700,
         {},
         700,
         std::nullopt,
         {},
         {700, 0, 0, 0, 0, 0, 700, 700, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };

    // Products made from the cups sell at 3,000 on average; an inactive one does not count.
    const auto category = test_support::seed_category(*conn);
    const auto product = [&](const char* name, std::int64_t price, bool active) {
        return test_support::seed_product(
            *conn, category, {.name = name, .selling_price_cents = price, .is_active = active});
    };
    // The average of 2000 and 4000 is 3000. Including the inactive product would raise it to 32000
    // and the estimate for the cups to 80000.
    const std::vector<std::int64_t> cup_products = {
        product("Small", 2000, true), product("Large", 4000, true), product("Old", 90000, false)};

    for (const auto& c : cases) {
        // A new cashier for each case, so a shift from an earlier case cannot get in the way.
        const auto cashier_id = cashier();
        const auto shift = test_support::insert_shift(
            *conn, {.cashier_id = cashier_id, .opening_cash_cents = c.float_cents});
        for (const auto& b : c.bookings) book(shift, cashier_id, b);

        std::vector<MaterialCountInputDto> input;
        // Ids of the seeded materials in case order. The checks after the close use the same index
        // for the case, the id and the expected entry.
        std::vector<std::int64_t> ids;
        for (const auto& m : c.counts) {
            ids.push_back(material(m.material));
            input.push_back({ids.back(), m.counted_milli});
            // Ties the cups to the three products, one whole piece (1000 thousandths) per sale.
            // This link is what makes an estimate possible, and the materials without it expect
            // none.
            if (m.material.base_unit == "PCS")
                for (const auto p : cup_products)
                    test_support::seed_recipe(*conn, p, {{ids.back(), 1000}});
        }
        const auto closer = c.by_owner ? owner : cashier_id;
        // Marks the log just before the close, so the check at the end sees the lines of this
        // close and none from earlier cases or the seeding.
        mark_log();
        const auto got = shifts::close_shift(*conn, shift, c.actual, c.kept, input, caller(closer));

        const auto& w = c.want;
        // Spells out the whole summary as JSON, so a renamed, missing or extra key fails the
        // comparison just as a wrong figure does.
        json want = {{"shiftId", shift},
                     {"openingCashCents", w.opening},
                     {"cashSalesCents", w.cash_sales},
                     {"cashRefundsCents", w.refunds},
                     {"cashPayInsCents", w.pay_ins},
                     {"cashPayOutsCents", w.pay_outs},
                     {"cashDropsCents", w.drops},
                     {"expectedCashCents", w.expected},
                     {"actualCashCents", w.actual},
                     {"varianceCents", w.variance},
                     {"cardSalesCents", w.card},
                     {"transferSalesCents", w.transfer},
                     {"walletSalesCents", w.wallet},
                     {"instapaySalesCents", w.instapay},
                     {"balanceSalesCents", w.balance},
                     {"topupCashCents", w.topup_cash},
                     {"topupOtherCents", w.topup_other},
                     {"failedCheckouts", w.failed},
                     {"materialCounts", json::array()}};
        for (std::size_t i = 0; i < c.counts.size(); ++i) {
            const auto& m = c.counts[i];
            // Counted minus system, so a shortage is negative: 7500 - 10000 = -2500 for the cups.
            const auto diff = m.counted_milli - m.material.stock_milli;
            want["materialCounts"].push_back(
                {{"rawMaterialId", ids[i]},
                 {"name", m.material.name},
                 {"baseUnit", m.material.base_unit},
                 {"systemMilli", m.material.stock_milli},
                 {"countedMilli", m.counted_milli},
                 {"diffMilli", diff},
                 {"diffCostCents", m.diff_cost_cents},
                 {"estUnrecordedSalesCents", m.estimate ? json(*m.estimate) : json()}});

            const auto where = fmt::format("raw_material_id = {}", ids[i]);
            // The count becomes the new stock, whatever the system held before.
            EXPECT_EQ(value(fmt::format(
                          "SELECT current_stock_milli FROM raw_materials WHERE id = {}", ids[i])),
                      m.counted_milli)
                << c.what << ": " << m.material.name;
            // The count row is written for an exact match too, as with the beans. It keeps the old
            // stock and the unit cost of that moment, and names the user who closed the shift, who
            // may be the owner and not the cashier.
            EXPECT_EQ(
                text("SELECT system_milli || ' ' || counted_milli || ' ' || diff_milli || ' ' "
                     "|| unit_cost_milli_cents || ' ' || diff_cost_cents || ' ' || "
                     "counted_by FROM shift_material_counts WHERE " +
                     where),
                fmt::format("{} {} {} {} {} {}", m.material.stock_milli, m.counted_milli, diff,
                            m.material.cost_milli_cents, m.diff_cost_cents, closer))
                << c.what << ": " << m.material.name;
            // Joins the movements of the material into one string, so a second movement would show
            // up as extra text. An exact count must leave no movement at all. The cost is stored
            // without a sign here, so the cups have a quantity of -2500 and a cost of 500. The
            // closing 11 is two flags: no recipe, and the same timestamp as the count row.
            EXPECT_EQ(
                text("SELECT group_concat(movement_type || ' ' || quantity_delta_milli || ' ' "
                     "|| balance_after_milli || ' ' || unit_cost_milli_cents || ' ' || "
                     "total_cost_cents || ' ' || reference_type || ' ' || reference_id || "
                     "' ' || notes || ' ' || user_id || ' ' || (recipe_id IS NULL) || "
                     "(created_at = (SELECT created_at FROM shift_material_counts WHERE " +
                     where + ")), '; ') FROM raw_material_movements WHERE " + where),
                diff == 0 ? std::string("<none>")
                          : fmt::format("STOCKTAKE {} {} {} {} SHIFT_COUNT {} عدّ قفل "
                                        "الوردية #{} {} 11",
                                        diff, m.counted_milli, m.material.cost_milli_cents,
                                        std::abs(m.diff_cost_cents), shift, shift, closer))
                << c.what << ": " << m.material.name;
        }
        // Compared once the entries for the materials have been added, in the order in which they
        // were passed to the close.
        EXPECT_EQ(json(got), want) << c.what;

        // The stored shift must repeat the actual and expected cash of the summary. A float that
        // was not given is read as the word null, which keeps it apart from 0.
        EXPECT_EQ(text(fmt::format("SELECT status || ' ' || closing_cash_actual_cents || ' ' || "
                                   "expected_cash_cents || ' ' || COALESCE(float_kept_cents, "
                                   "'null') FROM shifts WHERE id = {}",
                                   shift)),
                  fmt::format("CLOSED {} {} {}", w.actual, w.expected,
                              c.kept ? std::to_string(*c.kept) : "null"))
            << c.what;
        // The closing time is the current time and cannot be compared exactly, so only its UTC
        // offset is checked.
        EXPECT_TRUE(text(fmt::format("SELECT closed_at FROM shifts WHERE id = {}", shift))
                        .ends_with("+00:00"))
            << c.what;
        // The close must be the latest audit entry, and it must name the user who closed the
        // shift, not the one who opened it.
        EXPECT_EQ(audits().back(),
                  (test_support::AuditRow{
                      closer, "SHIFT_CLOSED", "shift", std::to_string(shift),
                      fmt::format(R"({{"actual_cash_cents":{},"expected_cash_cents":{}}})",
                                  w.actual, w.expected)}))
            << c.what;
        // Compares the full list, so a second log line for the same close would fail as well.
        EXPECT_EQ(logged("INFO", "ShiftService", "close_shift"),
                  std::vector<std::string>{fmt::format(
                      "Closed shift ID {}: expected {} cents, actual {} cents, variance {}", shift,
                      w.expected, w.actual, w.variance)})
            << c.what;
    }
}

// Every refusal, before or inside the transaction, leaves the shift open and the shelf as it was.
TEST_F(CloseShift, RefusesWithoutWritingAnything) {
    // The largest 64-bit value, used below to push a cost and a top-up total over the limit.
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    // The defaults describe a close that would succeed, with 5000 of milk counted and nothing
    // flagged. A case therefore sets just the fields that lead to its refusal.
    struct Case {
        const char* what;
        std::int64_t actual = 0;
        std::optional<std::int64_t> kept{};
        // Counts of the case's materials (milk, then cream); -1 leaves cream out.
        std::int64_t milk = 5000;
        // Because -1 means that cream is left out, the case with a negative count has to use
        // another value and takes -5.
        std::int64_t cream = -1;
        bool flag_both = false;        // both flagged for counting
        bool cream_priceless = false;  // cream's unit cost too large to value
        bool by_other_cashier = false;
        bool already_closed = false;
        bool unknown_shift = false;
        bool ledger_disagrees = false;  // a cash tender without its drawer pay-in
        bool unknown_material = false;
        bool topups_overflow = false;  // two non-cash top-ups whose total passes 64 bits
        // The expected message. Names in braces stand for ids that exist only once the case has
        // been seeded.
        std::string text;
    };
    // Some cases also fix the order of the checks. The negative cash count is paired with an
    // unknown shift and must still be refused for its amount. Where cream is the bad entry, milk
    // has already been counted, so the refusal has to undo work already done. The missing flagged
    // material is Cream, which sorts before Milk, and the message must name the one left out.
    const std::vector<Case> cases = {
        {.what = "a negative count of cash",
         .actual = -1,
         .unknown_shift = true,
         .text = "Financial amount cannot be negative"},
        {.what = "a negative float", .kept = -1, .text = "Financial amount cannot be negative"},
        {.what = "a float above the counted cash",
         .actual = 100,
         .kept = 101,
         .text = "العهدة المتروكة أكبر من الفلوس اللي في الدرج."},
        {.what = "an unknown shift",
         .unknown_shift = true,
         .text = "No active shift found for cashier. Active shift required to process checkout."},
        {.what = "a shift already closed",
         .already_closed = true,
         .text = "Database error: Shift is already closed"},
        {.what = "another cashier's shift",
         .by_other_cashier = true,
         .text = "Shift ownership mismatch: shift belongs to cashier {cashier}, but caller is "
                 "{other}"},
        {.what = "a flagged material left out, the one sorting later given",
         .flag_both = true,
         .text = "اعدّ «Cream» واكتب العدد قبل قفل الوردية."},
        {.what = "a negative count after a good one",
         .cream = -5,
         .text = "العدد مينفعش يكون بالسالب."},
        {.what = "a material that does not exist",
         .unknown_material = true,
         .text = "خامة مش موجودة في العدّ."},
        {.what = "a difference too large to value, after a good one",
         .cream = 2000000,
         .cream_priceless = true,
         .text = "Arithmetic calculation overflow: Result exceeds i64 bounds"},
        {.what = "the expected cash fails after the counts",
         .cream = 300,
         .ledger_disagrees = true,
         .text = "Ledger invariant violation: Total PAY_IN (0 cents) is less than cash sales "
                 "(900 cents) for shift {shift}"},
        {.what = "top-ups of one method totalling more than 64 bits hold",
         .topups_overflow = true,
         .text = "Stored row cannot be totalled: top-up total of shift {shift}; correct "
                 "customer_balance_ledger row {topup} (paid_cents)"},
    };
    for (const auto& c : cases) {
        const auto cashier_id = cashier();
        const auto shift = test_support::insert_shift(
            *conn, {.cashier_id = cashier_id,
                    .status = c.already_closed ? "CLOSED" : "OPEN",
                    .closed_at = c.already_closed ? "2026-03-01 20:00:00" : ""});
        const auto milk = material({.name = "Milk", .stock_milli = 4000, .cost_milli_cents = 100});
        // Cream starts with no stock, so the whole count is the difference. With the largest
        // possible unit cost, a count of 2000000 cannot be valued within 64 bits.
        const auto cream = material({.name = "Cream",
                                     .stock_milli = 0,
                                     .cost_milli_cents = c.cream_priceless ? kMax : 100});
        // Sets the flag on all materials in the table. Those of earlier cases were made inactive
        // at the end of their round, so the close asks for these two alone.
        if (c.flag_both) db::run(*conn, "UPDATE raw_materials SET count_at_close = 1");
        std::int64_t topup = 0;  // the first, the row to correct
        if (c.topups_overflow) {
            for (int i = 0; i < 2; ++i) {
                // Each top-up is 2^62 cents, which fits. Two of them make 2^63, one more than a
                // signed 64-bit number can hold.
                test_support::insert_topup(*conn, shift, cashier_id, "INSTAPAY", kMax / 2 + 1);
                // Read right after the first top-up, before the second insert replaces the value.
                // The message must point to this row.
                if (i == 0) topup = conn->last_insert_rowid();
            }
        }
        // Adds a cash payment directly to a card order, so 900 cents of cash sales exist without a
        // pay-in to the drawer. The close notices this when it works out the expected cash, after
        // the counts have been applied.
        if (c.ledger_disagrees) {
            const auto order = insert_sale(*conn, shift, cashier_id, "CREDIT_CARD", 1);
            test_support::insert_payment(*conn, order, shift, "CASH", 900);
        }
        std::vector<MaterialCountInputDto> input;
        // Milk goes first and is valid, so a bad entry after it is met when one count has already
        // been taken.
        input.push_back({milk, c.milk});
        if (c.cream != -1) input.push_back({cream, c.cream});
        if (c.unknown_material) input.push_back({cream + 1000, 1});

        const auto closer = c.by_other_cashier ? cashier() : cashier_id;
        // An id that does not exist. The snapshot still follows the real shift, which must stay
        // untouched.
        const auto target = c.unknown_shift ? shift + 1000 : shift;
        // Taken after the seeding and just before the call, so the only thing between the two
        // snapshots is the refused close.
        const auto before = trace(shift);
        mark_log();
        auto want = c.text;
        // Puts the real ids into the expected message. A placeholder that the text does not use is
        // skipped, and one that it does use is replaced at its first occurrence.
        for (const auto& [key, v] : {std::pair{"{cashier}", cashier_id},
                                     {"{other}", closer},
                                     {"{shift}", shift},
                                     {"{topup}", topup}}) {
            if (const auto at = want.find(key); at != std::string::npos)
                want.replace(at, std::string_view(key).size(), std::to_string(v));
        }
        EXPECT_EQ(error_text([&] {
                      shifts::close_shift(*conn, target, c.actual, c.kept, input, caller(closer));
                  }),
                  want)
            << c.what;
        EXPECT_EQ(trace(shift), before) << c.what;
        // A refusal from inside the transaction must also end it, or the next case would run
        // within the abandoned one.
        EXPECT_FALSE(conn->in_transaction()) << c.what;
        EXPECT_TRUE(logged("INFO", "ShiftService", "close_shift").empty()) << c.what;
        // Retires the materials of this case, so a later case that sets the flag is not asked to
        // count them.
        db::run(*conn, "UPDATE raw_materials SET count_at_close = 0, is_active = 0");
        if (!c.already_closed)
            db::run(*conn, "UPDATE shifts SET status = 'CLOSED' WHERE id = ?1", shift);
    }
}

// A status that cannot be read must stop the close with an error and not be taken for a closed or
// an open shift.
TEST_F(CloseShift, AShiftRowThatCannotBeReadIsADatabaseError) {
    const auto cashier_id = cashier();
    const auto shift = test_support::insert_shift(*conn, {.cashier_id = cashier_id});
    // The table's CHECK constraint would reject the damaged value, so checking is off for this one
    // update.
    db::run(*conn, "PRAGMA ignore_check_constraints = ON");
    // The bytes still spell OPEN, but SQLite stores them as a BLOB and not as text, so the read
    // fails on the type and not on the content.
    db::run(*conn, "UPDATE shifts SET status = CAST('OPEN' AS BLOB) WHERE id = ?1", shift);
    db::run(*conn, "PRAGMA ignore_check_constraints = OFF");
    const auto e = test_support::thrown(
        [&] { shifts::close_shift(*conn, shift, 0, std::nullopt, {}, caller(cashier_id)); });
    EXPECT_EQ(e.kind(), core::AppError::Kind::Database) << e.fmt();
    // The message has to name the column. This also keeps the failure apart from the refusal of a
    // closed shift, whose text carries the same database prefix.
    EXPECT_NE(e.fmt().find("status"), std::string::npos) << e.fmt();
    EXPECT_FALSE(conn->in_transaction());
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'SHIFT_CLOSED'"), 0);
}

TEST_F(CloseShift, AsksOnlyForActiveFlaggedMaterialsAndCountsOthersToo) {
    const auto cashier_id = cashier();
    const auto shift = test_support::insert_shift(*conn, {.cashier_id = cashier_id});
    // Flagged but inactive, and left out of the counts below. The close must succeed without it.
    const auto flagged_inactive = material({.name = "Old", .stock_milli = 10, .is_active = false});
    const auto unflagged = material({.name = "Tea", .stock_milli = 500});
    db::run(*conn, "UPDATE raw_materials SET count_at_close = 1 WHERE id = ?1", flagged_inactive);

    // The same material twice: the second is counted against the stock the first has set.
    const std::vector<MaterialCountInputDto> counts = {{unflagged, 400}, {unflagged, 450}};
    const auto got = shifts::close_shift(*conn, shift, 0, std::nullopt, counts, caller(cashier_id));
    // The checks below index two entries, so the test stops here if there are fewer.
    ASSERT_EQ(got.material_counts.size(), 2u);
    EXPECT_EQ(got.material_counts[0].diff_milli, -100);
    EXPECT_EQ(got.material_counts[1].system_milli, 400);
    EXPECT_EQ(got.material_counts[1].diff_milli, 50);
    // The count row holds the second count, 400 to 450, in place of the first. Both corrections
    // remain as movements, -100 and then +50, which take the stock from 500 to 450.
    EXPECT_EQ(text("SELECT system_milli || ' ' || counted_milli FROM shift_material_counts"),
              "400 450");
    EXPECT_EQ(count("raw_material_movements"), 2);
    EXPECT_EQ(value(fmt::format("SELECT current_stock_milli FROM raw_materials WHERE id = {}",
                                unflagged)),
              450);
}

}  // namespace
