// Zone runs: these cases read or write local days and times.
#include "application/alerts/owner_alerts.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "application/reports/period.hpp"
#include "support/fixture.hpp"
#include "support/stock_seed.hpp"

namespace {

using alerts::OwnerAlertDto;
using nlohmann::json;

// Seconds east of UTC, so 2 hours: 22:00 UTC is midnight of the next local day.
constexpr std::int32_t kOffset = 7200;

// One local day at UTC+2: 28 February 22:00 to 1 March 22:00 UTC.
class OwnerAlerts : public test_support::MigratedFile {
protected:
    std::int64_t cashier = add_user("c", "CASHIER");
    std::int64_t manager = add_user("m", "MANAGER");

    // Turns the local date into UTC bounds for the builder. The start is included and the end is
    // not: the tests below get an alert for 28 February 22:00:00 and none for 1 March 22:00:00.
    std::vector<OwnerAlertDto> alerts_of_the_day() {
        const auto r = reports::parse_date_range("2026-03-01", "2026-03-01", kOffset);
        return alerts::build_owner_alerts(*conn, r.start_utc, r.end_utc, kOffset);
    }
    // Adds a closed shift whose drawer difference is actual minus expected, in cents: (20050, 0)
    // is a shortage of 20050 and (0, 10000) a surplus of 10000. Equal amounts give a shift without
    // a variance alert, which other tests use as a plain parent row.
    std::int64_t closed_shift(std::int64_t expected, std::int64_t actual,
                              const char* closed_at = "2026-03-01 12:00:00") {
        db::run(*conn,
                "INSERT INTO shifts (cashier_id, opened_at, closed_at, opening_cash_cents, "
                "expected_cash_cents, closing_cash_actual_cents, status) "
                "VALUES (?1, '2026-03-01 06:00:00', ?2, 0, ?3, ?4, 'CLOSED')",
                cashier, closed_at, expected, actual);
        // Read straight after the insert, as another insert on this connection would change it.
        return conn->last_insert_rowid();
    }
    // The manager authorizes the movement, so its alert names "Full m" and not the shift's
    // cashier.
    void movement(std::int64_t shift, const char* kind, std::int64_t amount,
                  const char* at = "2026-03-01 10:00:00") {
        db::run(*conn,
                "INSERT INTO cash_drawer_movements (shift_id, movement_type, amount_cents, reason, "
                "authorized_by, created_at) VALUES (?1, ?2, ?3, 'سبب', ?4, ?5)",
                shift, kind, amount, manager, at);
    }
    // The entity is a dummy 'x', so the alerts tested here depend on the action, the entity id and
    // the details. The id is free text, which lets tests pass one that matches no row.
    std::int64_t audit(const char* action, const std::string& entity_id, const std::string& details,
                       const char* at = "2026-03-01 10:00:00") {
        db::run(*conn,
                "INSERT INTO audit_logs (user_id, action, entity, entity_id, details_json, "
                "created_at) VALUES (?1, ?2, 'x', ?3, ?4, ?5)",
                manager, action, entity_id, details, at);
        return conn->last_insert_rowid();
    }
    // diff_milli is in thousandths of the material's unit and negative for a shortage; ?3 is used
    // twice so that counted minus system equals it, e.g. -1500 gives 98500 counted of 100000. The
    // unit cost stays 0, so diff_cost has to be passed in and is not derived from it.
    void count(std::int64_t shift, std::int64_t material, std::int64_t diff_milli,
               std::int64_t diff_cost, const char* at) {
        db::run(*conn,
                "INSERT INTO shift_material_counts (shift_id, raw_material_id, system_milli, "
                "counted_milli, diff_milli, unit_cost_milli_cents, diff_cost_cents, counted_by, "
                "created_at) VALUES (?1, ?2, 100000, 100000 + ?3, ?3, 0, ?4, ?5, ?6)",
                shift, material, diff_milli, diff_cost, cashier, at);
    }
};

TEST_F(OwnerAlerts, APeriodWithoutEventsHasNone) { EXPECT_TRUE(alerts_of_the_day().empty()); }

// A surplus is reported from 10000 cents up, so 9999 gives nothing. A shortage is HIGH from 50000
// up, so 49999 is MEDIUM. The closing times differ by a second each, which fixes the order of the
// results.
TEST_F(OwnerAlerts, DrawerDifferencesAtAndBesideTheirThresholds) {
    const auto surplus = closed_shift(0, 10000, "2026-03-01 10:00:00");
    closed_shift(0, 9999, "2026-03-01 10:00:01");
    const auto short_high = closed_shift(50000, 0, "2026-03-01 10:00:02");
    const auto short_medium = closed_shift(20050, 0, "2026-03-01 10:00:03");
    const auto short_just = closed_shift(49999, 0, "2026-03-01 10:00:04");
    closed_shift(0, 90000, "2026-03-01 23:00:00");  // the next local day

    const auto got = alerts_of_the_day();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].id, fmt::format("SHIFT_VARIANCE:{}", short_just));
    EXPECT_EQ(got[0].severity, "MEDIUM");
    // Compares the whole record once. The amount is signed, 0 - 20050 = -20050, while the title
    // shows it without the sign as 200.50; whole amounts such as 500 carry no decimals.
    EXPECT_EQ(got[1], (OwnerAlertDto{
                          .id = fmt::format("SHIFT_VARIANCE:{}", short_medium),
                          .kind = "SHIFT_VARIANCE",
                          .severity = "MEDIUM",
                          .date = "2026-03-01",
                          .at = "2026-03-01T10:00:03Z",
                          .shift_id = short_medium,
                          .cashier = "Full c",
                          .amount_cents = -20050,
                          .title = fmt::format("عجز 200.50 ج.م في وردية #{}", short_medium),
                          .detail = "الدرج فيه أقل من المتوقع في وردية Full c.",
                      }));
    EXPECT_EQ(got[2].id, fmt::format("SHIFT_VARIANCE:{}", short_high));
    EXPECT_EQ(got[2].severity, "HIGH");
    EXPECT_EQ(got[2].title, fmt::format("عجز 500 ج.م في وردية #{}", short_high));
    EXPECT_EQ(got[3].title, fmt::format("زيادة 100 ج.م في وردية #{}", surplus));
    EXPECT_EQ(got[3].detail,
              "الدرج فيه أكتر من المتوقع في وردية Full c: فلوس دخلت من غير ما تتسجل، أو فلوس "
              "اتسجلت إنها خرجت وما خرجتش.");
    EXPECT_EQ(got[3].amount_cents, 10000);
}

// Money out (CASH_DROP, PAY_OUT_EXPENSE) is reported from 50000 cents and a CASH_RETURN from
// 10000; PAY_IN is not reported even at 9000000. The rows one cent under a limit take the default
// 10:00, later than the reported ones, so a wrongly reported row would also shift got[0].
TEST_F(OwnerAlerts, LargeDrawerMovementsOnly) {
    const auto shift = closed_shift(0, 0);
    movement(shift, "CASH_DROP", 50000, "2026-03-01 09:00:00");
    movement(shift, "PAY_OUT_EXPENSE", 49999);
    movement(shift, "PAY_OUT_EXPENSE", 60000, "2026-03-01 08:00:00");
    movement(shift, "CASH_RETURN", 10000, "2026-03-01 07:00:00");
    movement(shift, "CASH_RETURN", 9999);
    movement(shift, "PAY_IN", 9000000);

    const auto got = alerts_of_the_day();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].kind, "BIG_PAYOUT");
    EXPECT_EQ(got[0].title, "خرج من الدرج 500 ج.م");
    EXPECT_EQ(got[0].detail, "Full m: سبب");
    EXPECT_EQ(got[0].cashier, "Full m");
    EXPECT_EQ(got[0].shift_id, shift);
    EXPECT_EQ(got[1].title, "خرج من الدرج 600 ج.م");
    EXPECT_EQ(got[2].kind, "CASH_REFUND");
    EXPECT_EQ(got[2].title, "مرتجع كاش 100 ج.م");
    EXPECT_EQ(got[2].severity, "MEDIUM");
    EXPECT_EQ(got[2].amount_cents, 10000);
}

// A shortage yields one alert per shift and material; the positive difference yields none. The
// counts straddle a second because rows of one close must still be treated together.
TEST_F(OwnerAlerts, MaterialShortagesOfAShiftOnceWhateverTheSecondsOfItsCounts) {
    const auto grams =
        test_support::seed_material(*conn, {.sku = "G", .name = "بن", .base_unit = "G"});
    const auto pieces =
        test_support::seed_material(*conn, {.sku = "P", .name = "كرواسون", .base_unit = "PCS"});
    const auto ml = test_support::seed_material(*conn, {.sku = "M", .name = "لبن"});
    const auto surplus = test_support::seed_material(*conn, {.sku = "S", .name = "سكر"});
    const auto croissant =
        test_support::seed_product(*conn, test_support::seed_category(*conn),
                                   {.name = "Croissant", .selling_price_cents = 15000});
    // One croissant uses 1000 milli, a single piece, which ties the material to a product with a
    // selling price. The missing pieces can then be valued at that price.
    test_support::seed_recipe(*conn, croissant, {{pieces, 1000}});

    const auto shift = closed_shift(0, 0, "2026-03-01 19:00:00");
    // A close counted across a second boundary, one material counted again later.
    count(shift, grams, -1500, -10000, "2026-03-01T19:00:00.900+00:00");
    count(shift, pieces, -2000, -500, "2026-03-01T19:00:01.100+00:00");
    count(shift, ml, -250, -9999, "2026-03-01T19:00:01.100+00:00");
    count(shift, surplus, 500, 100, "2026-03-01T19:05:00+00:00");

    const auto got = alerts_of_the_day();
    ASSERT_EQ(got.size(), 3u);
    // The alerts share 19:00:01 although the shift closed at 19:00:00 and the first count was
    // taken at 19:00:00.900; the surplus counted at 19:05 does not move that time.
    for (const auto& a : got) {
        EXPECT_EQ(a.at, "2026-03-01T19:00:01Z") << a.id;
        EXPECT_EQ(a.date, "2026-03-01") << a.id;
        EXPECT_EQ(a.cashier, "Full c") << a.id;
    }
    // Same time: by id.
    EXPECT_EQ(got[0].id, fmt::format("MATERIAL_SHORTAGE:{}:{}", shift, grams));
    // A cost of 10000 cents is the lowest that gives HIGH here; the 9999 of the millilitre row
    // gives MEDIUM. The amount is positive, unlike that of a drawer shortage.
    EXPECT_EQ(got[0].severity, "HIGH");
    EXPECT_EQ(got[0].amount_cents, 10000);
    EXPECT_EQ(got[0].title, fmt::format("بن ناقص 1.5 جرام في وردية #{}", shift));
    EXPECT_EQ(got[0].detail, "العدد في القفل أقل من المتوقع بعد المبيعات (تكلفة 100 ج.م).");
    EXPECT_EQ(got[1].id, fmt::format("MATERIAL_SHORTAGE:{}:{}", shift, pieces));
    EXPECT_EQ(got[1].severity, "HIGH");  // two pieces of a 150-pound product
    // 2000 milli / 1000 per croissant = 2 sales, and 2 * 15000 = 30000 cents. This sales value
    // replaces the counted cost of 500, which alone would be under the HIGH limit.
    EXPECT_EQ(got[1].amount_cents, 30000);
    EXPECT_EQ(got[1].title, fmt::format("كرواسون ناقص 2 قطعة في وردية #{}", shift));
    EXPECT_EQ(got[1].detail,
              "العدد في القفل أقل من المتوقع بعد المبيعات. لو اتباعوا من غير ما يتسجلوا: حوالي 300 "
              "ج.م.");
    EXPECT_EQ(got[2].severity, "MEDIUM");
    // 250 milli is 0.25, shown to one decimal as 0.3.
    EXPECT_EQ(got[2].title, fmt::format("لبن ناقص 0.3 مل في وردية #{}", shift));
    EXPECT_EQ(got[2].detail, "العدد في القفل أقل من المتوقع بعد المبيعات (تكلفة 99.99 ج.م).");
}

// An alert needs cash to have gone down or the shift to have been closed at the change. Card to
// cash in an open shift and unreadable details therefore give none, which leaves four of the six
// rows.
TEST_F(OwnerAlerts, PaymentChangesThatMovedCashOrCameAfterTheClose) {
    const auto shift = closed_shift(0, 0);
    // Links the order to the shift: the alert finds its shift and order number through this row,
    // so the change logged for order 9999 has neither.
    db::run(*conn,
            "INSERT INTO orders (order_number, shift_id, subtotal_cents, total_cents) "
            "VALUES ('ORD-0042', ?1, 5000, 5000)",
            shift);
    const auto order = std::to_string(conn->last_insert_rowid());
    const std::string cash = R"({"method":"CASH","amount_cents":3000})";
    const std::string card = R"({"method":"CREDIT_CARD","amount_cents":3000})";
    // Doubled braces are literal ones for fmt; the bool prints as a JSON true or false.
    const auto split = [](const std::string& before, const std::string& after, bool closed) {
        return fmt::format(R"({{"before":[{}],"after":[{}],"shift_closed":{}}})", before, after,
                           closed);
    };
    audit("PAYMENT_METHOD_CHANGED", order, split(card, cash, false), "2026-03-01 09:00:00");
    const auto after_close =
        audit("PAYMENT_METHOD_CHANGED", order, split(card, card, true), "2026-03-01 10:00:00");
    const auto moved =
        audit("PAYMENT_METHOD_CHANGED", order, split(cash, card, false), "2026-03-01 11:00:00");
    const auto gone =
        audit("PAYMENT_METHOD_CHANGED", "9999", split(cash, card, true), "2026-03-01 12:00:00");
    audit("PAYMENT_METHOD_CHANGED", order, "not json", "2026-03-01 13:00:00");
    audit("PAYMENT_METHOD_CHANGED", order + " ", split(cash, card, false), "2026-03-01 14:00:00");

    const auto got = alerts_of_the_day();
    ASSERT_EQ(got.size(), 4u);
    // An entity id that only reads as the order's id is not that order.
    EXPECT_EQ(got[0].title, "30 ج.م كاش اتحولت لطريقة دفع تانية (—)");
    EXPECT_EQ(got[1].id, fmt::format("PAYMENT_CHANGED:{}", gone));
    EXPECT_EQ(got[1].severity, "HIGH");
    EXPECT_EQ(got[1].shift_id, std::nullopt);
    EXPECT_EQ(got[1].detail, "Full m غيّر طريقة دفع طلب — بعد ما اتدفع، والوردية متقفلة.");
    // MEDIUM although the shift row is already CLOSED: the severity follows the shift_closed value
    // logged with the change, not the shift's present status.
    EXPECT_EQ(got[2], (OwnerAlertDto{
                          .id = fmt::format("PAYMENT_CHANGED:{}", moved),
                          .kind = "PAYMENT_CHANGED",
                          .severity = "MEDIUM",
                          .date = "2026-03-01",
                          .at = "2026-03-01T11:00:00Z",
                          .shift_id = shift,
                          .cashier = "Full m",
                          .amount_cents = 3000,
                          .title = "30 ج.م كاش اتحولت لطريقة دفع تانية (ORD-0042)",
                          .detail = "Full m غيّر طريقة دفع طلب ORD-0042 بعد ما اتدفع.",
                      }));
    EXPECT_EQ(got[3].id, fmt::format("PAYMENT_CHANGED:{}", after_close));
    EXPECT_EQ(got[3].severity, "HIGH");
    EXPECT_EQ(got[3].amount_cents, 0);
    EXPECT_EQ(got[3].title, "طريقة دفع اتغيّرت بعد قفل الوردية (ORD-0042)");
}

TEST_F(OwnerAlerts, CashOfAPaymentList) {
    // Amounts of 1.5, "9" and 18446744073709551615, which is too large for a signed 64-bit
    // integer, are skipped one by one, as is a missing amount, so the valid 4 beside them still
    // counts.
    const struct {
        const char* what;
        const char* details;
        std::int64_t cash;
    } cases[] = {
        {"cash only counts",
         R"({"before":[{"method":"CASH","amount_cents":100},)"
         R"({"method":"CASH","amount_cents":50},)"
         R"({"method":"CREDIT_CARD","amount_cents":7}]})",
         150},
        {"not a list", R"({"before":{"method":"CASH","amount_cents":100}})", 0},
        {"missing", R"({"after":[]})", 0},
        {"amount not an integer",
         R"({"before":[{"method":"CASH","amount_cents":1.5},)"
         R"({"method":"CASH","amount_cents":"9"},)"
         R"({"method":"CASH","amount_cents":18446744073709551615},)"
         R"({"method":"CASH"},{"method":"CASH","amount_cents":4}]})",
         4},
        {"lower-case method", R"({"before":[{"method":"cash","amount_cents":100}]})", 0},
        {"not an object", R"([1,2])", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(alerts::parse_payment_split(json::parse(c.details), "before"), c.cash) << c.what;
    }
}

// Failures are grouped by the logged entity id and dated by the latest one in range. 22:30 UTC on
// 28 February is 00:30 local on 1 March, and 21:59:59 is 23:59:59, so the shift gets 3.
TEST_F(OwnerAlerts, FailedSalesGroupedByShift) {
    const auto shift = closed_shift(0, 0);
    audit("CHECKOUT_FAILED", std::to_string(shift), "{}", "2026-03-01 08:00:00");
    audit("CHECKOUT_FAILED", std::to_string(shift), "{}", "2026-02-28T22:30:00+00:00");
    audit("CHECKOUT_FAILED", std::to_string(shift), "{}", "2026-03-01 21:59:59");
    audit("CHECKOUT_FAILED", "abc", "{}", "2026-03-01 08:00:00");
    audit("CHECKOUT_FAILED", std::to_string(shift), "{}", "2026-03-01 22:00:00");  // next day

    const auto got = alerts_of_the_day();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], (OwnerAlertDto{
                          .id = fmt::format("FAILED_SALES:{}", shift),
                          .kind = "FAILED_SALES",
                          .severity = "MEDIUM",
                          .date = "2026-03-01",
                          .at = "2026-03-01T21:59:59Z",
                          .shift_id = shift,
                          .cashier = "Full c",
                          .amount_cents = std::nullopt,
                          .title = fmt::format("3 محاولة بيع فشلت في وردية #{}", shift),
                          .detail = "البيع ما اتسجلش ومفيش وصل اتطبع. لو الزبون دفع، فلوسها في "
                                    "الدرج ومش في الحساب.",
                      }));
    // The connector's record: every key, an absent amount written as null.
    const json record = got[0];
    EXPECT_EQ(record.size(), 10u);
    EXPECT_TRUE(record["amountCents"].is_null());
    EXPECT_EQ(got[1].id, "FAILED_SALES:abc");
    EXPECT_EQ(got[1].shift_id, std::nullopt);
    EXPECT_EQ(got[1].cashier, "—");
    EXPECT_EQ(got[1].title, "1 محاولة بيع فشلت في وردية #abc");
}

// Twelve alerts share one time, so the id text decides among them: BIG_PAYOUT, CASH_REFUND, then
// SHIFT_VARIANCE. 10 + 2 + 1 rows make 13.
TEST_F(OwnerAlerts, SortedNewestFirstThenByIdAsText) {
    // Ten shifts closed at one second: id 10 sorts before id 9 as text.
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 10; ++i) ids.push_back(closed_shift(0, 20000, "2026-03-01 12:00:00"));
    movement(ids[0], "CASH_RETURN", 10000, "2026-03-01 12:00:00");
    movement(ids[0], "CASH_DROP", 50000, "2026-03-01 12:00:00");
    closed_shift(0, 20000, "2026-02-28 22:00:00");  // local 1 March 00:00, the oldest

    const auto got = alerts_of_the_day();
    ASSERT_EQ(got.size(), 13u);
    EXPECT_EQ(got[0].kind, "BIG_PAYOUT");
    EXPECT_EQ(got[1].kind, "CASH_REFUND");
    const auto place = [&](std::int64_t shift) {
        const auto id = fmt::format("SHIFT_VARIANCE:{}", shift);
        for (std::size_t i = 0; i < got.size(); ++i)
            if (got[i].id == id) return i;
        return got.size();
    };
    // Stops at index 11, the last alert of 12:00:00; got[12] is older and takes no part in the id
    // order.
    for (std::size_t i = 2; i + 1 < 12; ++i) EXPECT_LT(got[i].id, got[i + 1].id);
    EXPECT_LT(place(ids[9]), place(ids[8]));  // "…:10" before "…:9"
    EXPECT_EQ(got[12].at, "2026-02-28T22:00:00Z");
    EXPECT_EQ(got[12].date, "2026-03-01");
}

}  // namespace
