// The owner reports push with its reset notice and day functions, and the worker cycle, against
// a real database file, the loopback fake platform and an in-memory vault.
// Zone runs: these cases read or write local days and times.

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "application/connector/connection.hpp"
#include "application/connector/owner_details_push.hpp"
#include "application/connector/owner_reports.hpp"
#include "application/connector/worker.hpp"
#include "application/owner_details/report_days.hpp"
#include "application/owner_details/report_value.hpp"
#include "application/reports/profit.hpp"
#include "core/app_error.hpp"
#include "core/time_text.hpp"
#include "infrastructure/connector/transport.hpp"
#include "support/connector_link.hpp"
#include "support/fake_platform.hpp"
#include "support/fixture.hpp"
#include "support/memory_vault.hpp"
#include "support/purchasing_seed.hpp"
#include "support/scoped_env.hpp"
#include "support/stock_seed.hpp"

namespace {

using connector::worker::push_owner_reports;
using test_support::error_text;
using test_support::FakeAnswer;

// Fixture that calls the reports push directly, without the worker cycle around it. conn is shared
// with whatever the push does through with_db, so code that touches conn while a push may be
// running on another thread has to take mutex first.
class OwnerReports : public test_support::ConnectorLink {
protected:
    OwnerReports() {
        // Each test starts as after a start of the program: no full pass yet.
        std::lock_guard g(connector::worker::LAST_FULL_REPORT_SCAN.mutex);
        // The stamp is process-wide and outlives a test. Left set by an earlier test, it would
        // turn the first push here into a partial pass, and sales older than the recent days would
        // not be found.
        connector::worker::LAST_FULL_REPORT_SCAN.at.reset();
    }

    // The local day n days back (the machine's offset, UTC in these tests).
    std::string day(int n) { return text(fmt::format("SELECT date('now', '-{} days')", n)); }
    // A completed sale at noon of that day.
    void sale(int days_back, std::int64_t total = 1000) {
        // Don't call this with mutex already held: the lock is taken here, around the insert.
        std::lock_guard g(mutex);
        // The serial keeps order numbers apart when one day gets several sales: sale(0) and then
        // sale(10) write N-0-1 and N-10-2. Subtotal and total are both ?2, so such a sale carries
        // no discount or tax.
        db::run(*conn,
                "INSERT INTO orders (order_number, subtotal_cents, total_cents, order_status, "
                "payment_status, created_at) VALUES (?1, ?2, ?2, 'COMPLETED', 'PAID', ?3)",
                fmt::format("N-{}-{}", days_back, ++serial), total, day(days_back) + " 12:00:00");
    }
    // Returns how many days were sent, not how many requests it took. The offset is read anew at
    // each call, so it follows the TZ in force at that moment.
    std::uint64_t push() {
        return push_owner_reports(with_db, *http, vault,
                                  static_cast<std::int32_t>(time_text::local_utc_offset_seconds()));
    }
    // The index counts just the requests to the reports endpoint, from 0 and in order of arrival.
    // Requests answered with an error count too, and an index past the end throws from at().
    std::vector<std::string> sent_days(std::size_t request) {
        std::vector<std::string> days;
        const auto body = nlohmann::json::parse(fake.requests_to("reports").at(request).body);
        for (const auto& d : body["days"]) days.push_back(d["date"]);
        return days;
    }
    // One "day=flag" entry per stored row, oldest first: 1 while the day is still marked dirty, 0
    // once a hash has replaced the mark. group_concat over no rows gives NULL, which IFNULL turns
    // into an empty string.
    std::string rows() {
        return text(
            "SELECT IFNULL(group_concat(day || '=' || (hash = 'dirty'), ','), '') FROM "
            "(SELECT * FROM connector_report_sync ORDER BY day)");
    }

    // Held for the fixture's lifetime, so date('now'), which is UTC, and the local offset given to
    // the push name the same day.
    test_support::ScopedEnv tz{"TZ", "UTC"};
    int serial = 0;
};

TEST_F(OwnerReports, TheReportValueSortsItsKeysAndDropsAnEmptyMenuClass) {
    // No orders are seeded, so the figures start at zero and the fields set below are the ones
    // that stand out in the text.
    auto report = reports::build_profit_report(*conn, "2026-03-01", "2026-03-01", 0);
    report.net_profit_cents = -250;
    report.products.push_back({.product_id = 3, .name = "قهوة \"تركي\"", .menu_class = ""});
    report.products.push_back({.product_id = 4, .name = "Tea", .menu_class = "STAR"});
    const auto value = connector_json::serialize_profit_report(report);
    EXPECT_EQ(value.size(), 26u);
    std::vector<std::string> keys;
    for (const auto& [key, _] : value.items()) keys.push_back(key);
    EXPECT_EQ(fmt::format("{}", fmt::join(keys, ",")),
              "averageTicketCents,byCashier,byChannel,byDay,byHour,byPayment,cogsCents,"
              "discountsCents,expensesByCategory,expensesCents,from,grossProfitCents,"
              "grossSalesCents,netProfitCents,netSalesCents,ordersCount,payrollCents,products,"
              "productsWithoutCost,purchasesReceivedCents,refundsCents,shifts,"
              "stocktakeShortageCents,supplierPaymentsCents,to,wasteCents");
    const std::string text = value.dump();
    EXPECT_NE(text.find(R"("netProfitCents":-250)"), std::string::npos);
    // Keys are sorted, so a menuClass would stand between hasCost and name. Finding these two side
    // by side shows that the empty class was left out, while the equally empty category is still
    // written as "".
    EXPECT_NE(text.find(R"({"category":"","costCents":0,"hasCost":false,"name":"قهوة \"تركي\"",)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(R"("hasCost":false,"menuClass":"STAR","name":"Tea")"), std::string::npos);
    EXPECT_NE(text.find(R"("from":"2026-03-01")"), std::string::npos);
    // The text has to be the same for the same report: a day is held back when its content matches
    // the stored hash, so unstable text would send unchanged days again.
    EXPECT_EQ(connector_json::serialize_profit_report(report).dump(), text);
}

TEST_F(OwnerReports, AFullPassSendsTheActiveDaysAndThenOnlyWhatChanged) {
    // Without a pairing the push returns 0 before it makes any request.
    EXPECT_EQ(push(), 0u) << "not paired";
    EXPECT_TRUE(fake.requests().empty());
    pair();
    sale(0);
    sale(10);
    sale(95);  // outside the 90-day window
    // Two days for a window of 90: days without activity are not sent, and the sale 95 days back
    // is out of reach.
    EXPECT_EQ(push(), 2u);
    // Days go oldest first, which is why index 1 in the body below is today.
    EXPECT_EQ(sent_days(0), (std::vector<std::string>{day(10), day(0)}));
    EXPECT_EQ(rows(), day(10) + "=0," + day(0) + "=0");
    const auto body = nlohmann::json::parse(fake.requests_to("reports").at(0).body);
    EXPECT_EQ(body["days"][1]["report"]["ordersCount"], 1);
    EXPECT_EQ(body["days"][1]["report"]["from"], day(0));
    // The 18 characters run up to the opening quote of the first date, so this fixes the compact
    // layout, with no spaces, and date as the first key of a day.
    EXPECT_EQ(fake.requests_to("reports").at(0).body.substr(0, 18), R"({"days":[{"date":")");

    EXPECT_EQ(push(), 0u) << "nothing changed";
    EXPECT_EQ(fake.requests_to("reports").size(), 1u);
    sale(0, 500);
    sale(10, 700);  // an old day changes without a mark: not seen until the next full pass
    // Today is compared on each push without needing a mark. Both days have changed by now, yet
    // just today goes out, because this pass is not a full one.
    EXPECT_EQ(push(), 1u);
    EXPECT_EQ(sent_days(1), std::vector<std::string>{day(0)});

    // A mark brings back any day, however old, idle or not.
    db::run(*conn,
            "INSERT INTO connector_report_sync (day, hash, pushed_at) VALUES (?1, 'dirty', 'x')",
            day(200));
    EXPECT_EQ(push(), 1u);
    EXPECT_EQ(sent_days(2), std::vector<std::string>{day(200)});
    // The mark has been replaced by a 64-character hash, so the same day would not be sent again
    // for that mark.
    EXPECT_EQ(value("SELECT length(hash) FROM connector_report_sync WHERE day = date('now', "
                    "'-200 days')"),
              64);
    // Six hours make the next full pass due. It finds the 700 sale from ten days back; today's
    // hash already covers the 500 sale, so today stays out of the request.
    connector::worker::move_monotonic_clock(std::chrono::hours(6));
    EXPECT_EQ(push(), 1u) << "the next full pass finds the old day";
    EXPECT_EQ(sent_days(3), std::vector<std::string>{day(10)});
    EXPECT_EQ(fake.violations(), std::vector<std::string>{});
}

TEST_F(OwnerReports, FortyDaysGoInTwoRequestsAndAFailureKeepsTheFirst) {
    pair();
    // One sale on each of 40 days in a row, from today back to day 39, so that the days don't fit
    // in one request.
    for (int i = 0; i < 40; ++i) sale(i);
    // Scripted answers are used up in order: the first request succeeds, the second fails, and
    // later ones get the fake's normal answer.
    fake.script("reports", {200, "{}"});
    fake.script("reports", {500, "down"});
    EXPECT_EQ(error_text([&] { push(); }), "Connector network error: HTTP 500: down");
    // A request carries at most 31 days: days 39 to 9 go in the first and the remaining nine, 8 to
    // 0, in the second.
    EXPECT_EQ(sent_days(0).size(), 31u);
    EXPECT_EQ(sent_days(0).front(), day(39));
    EXPECT_EQ(sent_days(1).size(), 9u);
    // The hashes of the first request are stored before the second is sent, so a later failure
    // does not undo them.
    EXPECT_EQ(count("connector_report_sync"), 31);
    EXPECT_EQ(state(), "OFFLINE");
    // The full-pass stamp is set when the whole pass has succeeded. The retry therefore looks at
    // the old days again, finds 31 stored hashes that match, and sends the nine that are left.
    EXPECT_EQ(push(), 9u) << "still a full pass: the failed one did not count";
    EXPECT_EQ(sent_days(2).front(), day(8));
    EXPECT_EQ(count("connector_report_sync"), 40);
}

TEST_F(OwnerReports, TheResetNoticeGoesFirstAndA404CountsAsTold) {
    // The waiting notice is a row in the detail sync table, not in the report one. INSERT OR
    // REPLACE lets the test set it again whether or not a row is still there.
    const auto mark = [&] {
        db::run(*conn,
                "INSERT OR REPLACE INTO connector_detail_sync (kind, ref, hash, pushed_at) "
                "VALUES ('meta', 'reset_pending', 'pending', 'now')");
    };
    const auto pending = [&] {
        return count("SELECT COUNT(*) FROM connector_detail_sync WHERE ref = 'reset_pending'");
    };
    mark();
    EXPECT_EQ(push(), 0u);
    EXPECT_EQ(pending(), 1) << "not paired: the marker waits";
    pair();
    sale(0);
    // The notice is sent before the reports and its failure ends the push with an error, so
    // today's sale has to wait as well.
    fake.script("owner-data/reset", {503, "busy"});
    EXPECT_EQ(error_text([&] { push(); }), "Connector network error: HTTP 503: busy");
    EXPECT_EQ(pending(), 1);
    EXPECT_TRUE(fake.requests_to("reports").empty()) << "no report before the notice";
    // A refused notice leaves the connection state as it was, unlike the HTTP 500 for the reports
    // above, which sets it to OFFLINE.
    EXPECT_EQ(state(), "PAIRED_ONLINE");

    fake.script("owner-data/reset", {404, "{}"});
    // The 1 counts today's report; the notice adds nothing to the result. The marker is removed
    // and the reports follow within the same push.
    EXPECT_EQ(push(), 1u);
    EXPECT_EQ(pending(), 0);
    const auto log = fake.requests();
    // The last request is the report, so the one before it has to be the notice. This checks the
    // order as well as the address.
    EXPECT_EQ(log.at(log.size() - 2).target, "/api/devu/connector/owner-data/reset");
    EXPECT_EQ(log.at(log.size() - 2).body, "{}");
    mark();
    push();
    EXPECT_EQ(pending(), 0);
    // Three notices in all: the one answered 503, the one answered 404, and the last one with the
    // fake's normal answer.
    EXPECT_EQ(fake.requests_to("owner-data/reset").size(), 3u);
}

TEST_F(OwnerReports, ADayMarkedDuringTheRequestIsSentAgain) {
    pair();
    sale(0);
    push();
    // The stored hash is now out of date, so the coming push has something to send.
    sale(0, 300);
    {
        // The day is marked before the push starts. A mark made during the request then finds
        // 'dirty' and leaves 'dirty', so the hash alone can't show that the day was marked a
        // second time.
        std::lock_guard g(mutex);
        db::run(*conn, "UPDATE connector_report_sync SET hash = 'dirty'");
    }
    // The last field holds the answer back until release(), which keeps the request open while the
    // test changes the database.
    fake.script("reports", {200, "{}", {}, true});
    std::thread pushing([&] { push(); });
    while (fake.requests_to("reports").size() < 2) std::this_thread::yield();
    {
        // Taken while the request is still open. A push that kept this mutex while waiting for its
        // answer would block here for good, since release() comes after this block.
        std::lock_guard g(mutex);
        // The highest id is the 300 sale made above, so its day, today, is the one marked.
        const auto order = value("SELECT MAX(id) FROM orders");
        owner_details::mark_report_days_dirty(*conn, owner_details::ReportDays::of_order(order));
    }
    // Release comes after the mark and join before the rows are read; in another order the test
    // would not show a mark landing in the middle of a request.
    fake.release();
    pushing.join();
    // Still 1: on success the push did not write its hash over the newer mark.
    EXPECT_EQ(rows(), day(0) + "=1");
    // The day's content is what was just sent, yet it goes out again, because a mark forces a send
    // whatever the hash would say.
    EXPECT_EQ(push(), 1u);
    EXPECT_EQ(rows(), day(0) + "=0");
}

TEST(OwnerDays, ASummerDayKeepsItsSummerOffset) {
    test_support::ScopedEnv tz("TZ", "Africa/Cairo");
    // Depends on when the test runs: 7200 in winter, 10800 in summer. The two expectations below
    // must hold either way, so the offset is worked out for the day asked about and not taken from
    // today.
    const long now = time_text::local_utc_offset_seconds();
    // Cairo keeps daylight-saving time from late April to late October.
    const long winter = connector::worker::local_offset_on_day("2026-01-15", now);
    const long summer = connector::worker::local_offset_on_day("2026-07-15", now);
    EXPECT_EQ(winter, 7200);
    EXPECT_EQ(summer, 10800);
    // One minute off the machine's own offset: the zone's rules can't be applied to a foreign
    // offset, so it comes back unchanged, even for a summer day.
    EXPECT_EQ(connector::worker::local_offset_on_day("2026-07-15", now + 60), now + 60)
        << "an offset other than the machine's is kept";
    // Month 13 is no date, so the given offset is returned instead of an error.
    EXPECT_EQ(connector::worker::local_offset_on_day("2026-13-01", now), now);
    // Steps back over the end of February: 2026 has no 29th, while 2024 is a leap year.
    EXPECT_EQ(connector::worker::days_ago_key(std::chrono::year{2026} / 3 / 1, 1), "2026-02-28");
    EXPECT_EQ(connector::worker::days_ago_key(std::chrono::year{2024} / 3 / 1, 1), "2024-02-29");
}

// ---- the worker cycle ----

class Cycle : public OwnerReports {
protected:
    // Gives the cycle a product that is offered online, both for the menu push and for an incoming
    // order to name. The last owner push is forgotten because that stamp is process-wide, and a
    // recent one would hold back the first cycle's owner pushes.
    Cycle() {
        const auto category = test_support::seed_category(*conn);
        product = test_support::seed_product(*conn, category, {.name = "كرواسون", .stock = 10});
        db::run(*conn, "UPDATE categories SET is_available_online = 1");
        db::run(*conn, "UPDATE products SET is_available_online = 1");
        connector::worker::forget_owner_push();
        // "Within five minutes" and "after five" are the clock's moves, not the time a loaded
        // machine takes over the cycles between them.
        connector::worker::hold_monotonic_clock(true);
        // The callback keeps a pointer to this fixture, so it must be taken out before the fixture
        // goes.
        connector::worker::set_console([this](std::string_view line) {
            std::lock_guard g(console_mutex);
            console.emplace_back(line);
        });
    }
    // Undoes the two process-wide settings. A console callback left in place would write into
    // destroyed members, and a held clock would stand still for the tests that follow.
    ~Cycle() override {
        connector::worker::set_console({});
        connector::worker::hold_monotonic_clock(false);
    }
    // Owner push errors are printed and swallowed by the cycle, while a failed pull is printed and
    // also thrown to the caller once the rest of the cycle has run.
    void cycle() { connector::worker::run_cycle({}, *http, vault, with_db); }
    std::int64_t product = 0;
    std::mutex console_mutex;
    std::vector<std::string> console;
};

TEST_F(Cycle, PullsFlushesPushesTheMenuAndTheOwnerReportsEveryFiveMinutes) {
    pair();
    sale(1);
    // The order names the seeded product's id, so the pull can match it to a stored product.
    fake.queue_order(R"({"externalOrderId":"A-1","tenantId":"T1","storeId":"DEFAULT",)"
                     R"("orderType":"pickup","paymentMethod":"cash","items":[{"productId":)" +
                     std::to_string(product) + R"(,"quantity":1}]})");
    cycle();
    EXPECT_EQ(fake.requests_to("ack").size(), 1u);
    // Pulling the order puts an acknowledgement event in the outbox, and the flush later in the
    // same cycle sends it; no second cycle is needed.
    const auto events = nlohmann::json::parse(fake.requests_to("events").at(0).body)["events"];
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["entityId"], "A-1");
    EXPECT_EQ(events[0]["action"], "ORDER_RECEIVED_ACK");
    EXPECT_EQ(count("SELECT COUNT(*) FROM cloud_sync_outbox WHERE status = 'SENT'"), 1);
    EXPECT_EQ(fake.requests_to("catalog").size(), 1u);
    EXPECT_EQ(fake.requests_to("reports").size(), 1u);

    // A loaded machine's second between two cycles: the held clock counts only its moves.
    const auto first_pushed = std::chrono::steady_clock::now();
    // A real second must pass. If it counted, the 299 s moved below would make 300 and the second
    // cycle would already push.
    while (std::chrono::steady_clock::now() < first_pushed + std::chrono::seconds(1))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Without a new sale the push due at 300 s would find nothing changed, and no request would
    // show that it ran.
    sale(0);
    connector::worker::move_monotonic_clock(std::chrono::seconds(299));
    cycle();
    EXPECT_EQ(fake.requests_to("reports").size(), 1u) << "299 s: not yet";
    EXPECT_EQ(fake.requests_to("catalog").size(), 1u) << "the menu did not change";
    connector::worker::move_monotonic_clock(std::chrono::seconds(1));
    // 299 + 1 = 300: the limit is inclusive, so exactly five minutes is enough.
    cycle();
    EXPECT_EQ(fake.requests_to("reports").size(), 2u) << "300 s";

    // A failed reports push empties the stamp: the next good cycle tries again.
    sale(0);
    connector::worker::move_monotonic_clock(std::chrono::seconds(300));
    fake.script("reports", {502, "gateway"});
    cycle();
    EXPECT_EQ(console.back(),
              "Connector worker owner reports error: Connector network error: HTTP 502: gateway");
    // The clock has not moved since the failure, so it is the emptied stamp that lets this cycle
    // push. The count of 4 is two good requests, the failed one and this retry.
    cycle();
    EXPECT_EQ(fake.requests_to("reports").size(), 4u);

    // A failed pull still flushes and pushes the menu, but skips the owner pushes.
    db::run(*conn, "UPDATE products SET selling_price_cents = 4500");
    sale(0);
    // Makes an owner push due. The missing reports request below is then owed to the failed pull
    // and not to the five-minute wait.
    connector::worker::forget_owner_push();
    fake.script("orders", {500, "busy"});
    EXPECT_EQ(error_text([&] { cycle(); }), "Connector network error: HTTP 500: busy");
    // The menu push still ran: the changed price led to a second catalog request although the pull
    // had failed.
    EXPECT_EQ(fake.requests_to("catalog").size(), 2u);
    EXPECT_EQ(fake.requests_to("reports").size(), 4u);
    EXPECT_EQ(console.back(),
              "Connector worker poll error: Connector network error: HTTP 500: busy");
    EXPECT_EQ(fake.violations(), std::vector<std::string>{});
}

// Rows whose day is no text, or text that is no day a report can be built for, name no day.
TEST_F(Cycle, RowsThatNameNoDayAreSkipped) {
    pair();
    sale(0);
    // Each row is marked dirty, so it would be picked up if its day were accepted. They cover
    // NULL, a blob, 30 February, plain words, a real date too far out for a report, a leading
    // space and month 13.
    db::run(*conn,
            "INSERT INTO connector_report_sync (day, hash, pushed_at) VALUES "
            "(NULL, 'dirty', 'x'), (CAST('2026-01-01' AS BLOB), 'dirty', 'x'), "
            "('2026-02-30', 'dirty', 'x'), ('garbage', 'dirty', 'x'), "
            "('9999-12-31', 'dirty', 'x'), (' ' || date('now'), 'dirty', 'x'), "
            "('2026-13-01', 'dirty', 'x')");
    EXPECT_EQ(push(), 1u);
    EXPECT_EQ(sent_days(0), std::vector<std::string>{day(0)});

    // The cycle's owner pushes succeed, so the next cycle within five minutes runs none.
    cycle();
    // Both owner pushes are counted together, so a repeat of either one in the next cycle would
    // change the sum.
    const auto heard =
        fake.requests_to("reports").size() + fake.requests_to("owner-details").size();
    connector::worker::move_monotonic_clock(std::chrono::seconds(1));
    cycle();
    EXPECT_EQ(fake.requests_to("reports").size() + fake.requests_to("owner-details").size(), heard);
    // The unusable rows are skipped without a printed line, unlike days whose rows cannot be
    // totalled.
    EXPECT_EQ(console, std::vector<std::string>{});
    EXPECT_EQ(fake.violations(), std::vector<std::string>{});
}

// A day whose stored rows cannot be totalled (a waste of 2^53 + 1 pieces, from a file older than
// the input bounds) is passed over with the row to correct printed; the other days go out, and
// the next cycle sends nothing new.
TEST_F(Cycle, ADayWhoseRowsCannotBeTotalledIsPassedOverNamingTheRow) {
    pair();
    sale(0);
    // 9007199254740993 pieces at 1500 cents come to about 1.35e19, past the 64-bit limit of about
    // 9.22e18, so the waste cost of that day has no valid total.
    db::run(*conn,
            "INSERT INTO inventory_movements (product_id, movement_type, quantity_delta, "
            "balance_after, unit_cost_cents, reference_type, reference_id, user_id, created_at) "
            "VALUES (?1, 'WASTE_SPOILED', 9007199254740993, 0, 1500, 'MANUAL_ADJUSTMENT', 'w', "
            "?2, ?3)",
            product, owner, day(1) + " 10:00:00");
    // Read straight after the insert, since a later insert on this connection would change it. The
    // printed line has to name this row.
    const auto row = conn->last_insert_rowid();
    cycle();
    ASSERT_EQ(fake.requests_to("reports").size(), 1u);
    EXPECT_EQ(sent_days(0), std::vector<std::string>{day(0)});
    const auto line = fmt::format(
        "Connector worker owner report of {} passed over: Stored row cannot be totalled: Profit "
        "report total exceeds i64 bounds; correct inventory_movements row {} "
        "(-quantity_delta * unit_cost_cents)",
        day(1), row);
    // The prefix also matches "owner reports error", so a push that failed as a whole would show
    // up here. The owner details' line about the same row begins differently and is left out.
    const auto report_lines = [&] {
        std::vector<std::string> lines;
        for (const auto& l : console)
            if (l.starts_with("Connector worker owner report")) lines.push_back(l);
        return lines;
    };
    EXPECT_EQ(report_lines(), std::vector<std::string>{line});

    connector::worker::forget_owner_push();
    cycle();
    EXPECT_EQ(fake.requests_to("reports").size(), 1u) << "nothing changed";
    // The line is printed again on each push, because a day passed over gets no hash and is tried
    // anew.
    EXPECT_EQ(report_lines(), (std::vector<std::string>{line, line}));
    EXPECT_EQ(fake.violations(), std::vector<std::string>{});
}

// A record of the owner details whose stored rows cannot be totalled (rows from a file older
// than the input bounds) is passed over with the row to correct printed; every other record
// goes and the push runs to its end, each cycle again until the row is corrected.
TEST_F(Cycle, ADetailWhoseRowsCannotBeTotalledIsPassedOverNamingTheRow) {
    pair();
    sale(0);
    constexpr std::int64_t kPieces = 9007199254740993;  // 2^53 + 1
    // This is 2^62. One fits in 64 bits, but two together, or one times two, make 2^63, one more
    // than the largest value.
    constexpr std::int64_t kHalf = INT64_MAX / 2 + 1;   // two of these overflow
    const std::string at = day(1) + " 10:00:00";
    // Valid just until the next insert, so each case reads it before writing another row.
    const auto last = [&] { return conn->last_insert_rowid(); };
    const auto product_waste = [&](std::int64_t delta) {
        db::run(*conn,
                "INSERT INTO inventory_movements (product_id, movement_type, quantity_delta, "
                "balance_after, unit_cost_cents, reference_type, reference_id, user_id, "
                "created_at) VALUES (?1, 'WASTE_SPOILED', ?2, 0, 1500, 'MANUAL_ADJUSTMENT', 'w', "
                "?3, ?4)",
                product, delta, owner, at);
        return last();
    };
    // A sound waste row that stays through the cases. It shows that a bad row of the same kind
    // does not keep the good one from being sent.
    const auto good = product_waste(-1);
    const auto material = test_support::seed_material(*conn, {});
    const auto supplier = test_support::seed_supplier(*conn, {});
    const auto line = [](std::string_view record, std::string_view rest) {
        return fmt::format(
            "Connector worker owner details {} passed over: Stored row cannot be "
            "totalled: {}",
            record, rest);
    };
    struct Case {
        const char* what;
        // Inserts the bad rows and then builds the expected lines, which is possible only
        // afterwards because they contain the new ids.
        std::function<std::vector<std::string>()> write;  // the lines the push prints
        const char* table;  // whose rows the case writes, removed after it
    };
    std::vector<Case> cases = {
        {"a waste of 2^53 + 1 pieces",
         [&] {
             const auto id = product_waste(kPieces);
             return std::vector{line(fmt::format("waste P-{}", id),
                                     fmt::format("Result exceeds i64 bounds; correct "
                                                 "inventory_movements row {} (-quantity_delta * "
                                                 "unit_cost_cents)",
                                                 id))};
         },
         "inventory_movements"},
        {"a material waste costed at the least integer",
         [&] {
             // The least 64-bit integer has no positive counterpart, so ABS() of it can't be
             // represented. Material waste is referred to as R-id, product waste as P-id.
             db::run(*conn,
                     "INSERT INTO raw_material_movements (raw_material_id, movement_type, "
                     "quantity_delta_milli, balance_after_milli, unit_cost_milli_cents, "
                     "total_cost_cents, reference_type, reference_id, user_id, created_at) VALUES "
                     "(?1, 'WASTE', -5, 0, 0, ?2, 'MANUAL_ADJUSTMENT', 'w', ?3, ?4)",
                     material, INT64_MIN, owner, at);
             const auto id = last();
             return std::vector{line(fmt::format("waste R-{}", id),
                                     fmt::format("Result exceeds i64 bounds; correct "
                                                 "raw_material_movements row {} "
                                                 "(ABS(total_cost_cents))",
                                                 id))};
         },
         "raw_material_movements"},
        {"a closed shift whose variance leaves 64 bits",
         [&] {
             // 1 minus the least 64-bit integer is 2^63 + 1, so the variance overflows although
             // both stored amounts are valid by themselves.
             db::run(*conn,
                     "INSERT INTO shifts (cashier_id, opened_at, closed_at, opening_cash_cents, "
                     "expected_cash_cents, closing_cash_actual_cents, status) VALUES "
                     "(?1, ?2, ?2, 0, ?3, 1, 'CLOSED')",
                     owner, at, INT64_MIN);
             const auto id = last();
             const auto rest = [&](const char* what) {
                 return fmt::format(
                     "{}; correct shifts row {} (closing_cash_actual_cents - "
                     "expected_cash_cents)",
                     what, id);
             };
             // One bad row blocks two records, the shift and the alert drawn from its variance.
             // Each is passed over with its own line, in this order.
             return std::vector{
                 line(fmt::format("shift {}", id), rest("Result exceeds i64 bounds")),
                 line(fmt::format("alert SHIFT_VARIANCE:{}", id),
                      rest("Owner alert amount exceeds i64 bounds"))};
         },
         "shifts"},
        {"a supplier's two received invoices past 64 bits together",
         [&] {
             // Either invoice fits; their sum does not. The line names the first invoice's row, so
             // that id is kept before the second insert replaces it.
             std::int64_t first = 0;
             for (int i = 0; i < 2; ++i) {
                 db::run(*conn,
                         "INSERT INTO purchase_invoices (invoice_number, supplier_id, "
                         "invoice_date, status, total_cost_cents, created_by_user_id) VALUES "
                         "(?1, ?2, ?3, 'RECEIVED', ?4, ?5)",
                         fmt::format("PI-{}", i), supplier, day(1), kHalf, owner);
                 if (i == 0) first = last();
             }
             // The suppliers go out as one record, so one supplier's overflow holds back the whole
             // list and the line carries no supplier id.
             return std::vector{
                 line("suppliers", fmt::format("Supplier totals exceed i64 bounds; correct "
                                               "purchase_invoices row {} (total_cost_cents)",
                                               first))};
         },
         "purchase_invoices"},
        {"a stocktake line whose cost leaves 64 bits",
         [&] {
             db::run(*conn,
                     "INSERT INTO stocktaking_sessions (user_id, status, committed_at) VALUES "
                     "(?1, 'COMMITTED', ?2)",
                     owner, at);
             // Saved before the item is inserted, because last() returns the item's id from then
             // on.
             const auto session = last();
             db::run(*conn,
                     "INSERT INTO stocktaking_items (session_id, product_id, system_quantity, "
                     "physical_quantity, variance, unit_cost_cents) VALUES (?1, ?2, 0, 0, ?3, 2)",
                     session, product, kHalf);
             // The record is named by the session's id, but the row to correct is the item, so the
             // two numbers come from different tables. A variance of 2^62 at 2 cents gives the
             // overflow.
             return std::vector{line(fmt::format("stocktake P-{}", session),
                                     fmt::format("Result exceeds i64 bounds; correct "
                                                 "stocktaking_items row {} (variance * "
                                                 "unit_cost_cents)",
                                                 last()))};
         },
         "stocktaking_sessions"},
    };
    const auto detail_lines = [&] {
        std::lock_guard g(console_mutex);
        std::vector<std::string> out;
        for (const auto& l : console)
            if (l.starts_with("Connector worker owner details")) out.push_back(l);
        return out;
    };
    const auto synced = [&](std::string_view kind, std::string_view ref) {
        return value(
            fmt::format("SELECT COUNT(*) FROM connector_detail_sync WHERE kind = '{}' "
                        "AND ref = '{}'",
                        kind, ref));
    };
    for (const auto& c : cases) {
        // The rows of a case are those with an id above this one. COALESCE gives 0 for an empty
        // table, and the good waste row lies at or below the mark, so the cleanup spares it.
        const auto before = value(fmt::format("SELECT COALESCE(MAX(id), 0) FROM {}", c.table));
        const auto expected = c.write();
        // Two cycles, since a record passed over is not stored as sent: the same lines must appear
        // again, neither more nor fewer.
        for (int round = 0; round < 2; ++round) {
            {
                std::lock_guard g(console_mutex);
                console.clear();
            }
            connector::worker::forget_owner_push();
            cycle();
            // Compares the full list, so rows left over from an earlier case would fail this one.
            // That is why each case is cleaned up below.
            EXPECT_EQ(detail_lines(), expected) << c.what << ", cycle " << round;
        }
        EXPECT_EQ(synced("waste", fmt::format("P-{}", good)), 1) << c.what;
        // The backfill row stands for a push that got through its whole list, so it would be
        // absent had a bad record stopped the run.
        EXPECT_EQ(synced("meta", "backfill"), 1) << c.what << ": the push ran to its end";
        // For this table the mark is a session id, so the items are picked by session_id and
        // removed before the sessions they belong to.
        if (std::string_view(c.table) == "stocktaking_sessions")
            db::run(*conn, "DELETE FROM stocktaking_items WHERE session_id > ?1", before);
        db::run(*conn, fmt::format("DELETE FROM {} WHERE id > ?1", c.table), before);
    }
    EXPECT_EQ(fake.violations(), std::vector<std::string>{});
}

// A row of a day that holds its hash or its stamp as something other than well-formed text
// holds nothing to compare with: the day is sent, the row is written anew, and nothing stops
// the owner's reports.
TEST_F(Cycle, ARowWithADamagedHashOrStampIsOverwritten) {
    pair();
    sale(0);
    sale(1);
    // Each row text completes the INSERT below, with ?1 as today's date. CAST changes the storage
    // type without checking the bytes, which is how a blob or malformed UTF-8 gets into these
    // columns.
    const struct {
        const char* what;
        const char* row;
    } cases[] = {
        {"a hash that is a blob", "(?1, CAST('dirty' AS BLOB), '2026-01-01T00:00:00+00:00')"},
        {"a stamp that is a blob", "(?1, 'dirty', CAST('2026-01-01' AS BLOB))"},
        {"a hash that is text but no UTF-8",
         "(?1, CAST(X'FF6469727479' AS TEXT), '2026-01-01T00:00:00+00:00')"},
        {"a stamp that is text but no UTF-8", "(?1, 'dirty', CAST(X'C0AF' AS TEXT))"},
    };
    for (const auto& c : cases) {
        {
            std::lock_guard g(mutex);
            // Clears yesterday's row as well. Each case then expects two days: yesterday for want
            // of a row, and today for its damaged one.
            db::run(*conn, "DELETE FROM connector_report_sync");
            db::run(
                *conn,
                std::string("INSERT INTO connector_report_sync (day, hash, pushed_at) VALUES ") +
                    c.row,
                day(0));
        }
        const auto requests = fake.requests_to("reports").size();
        EXPECT_EQ(push(), 2u) << c.what;
        ASSERT_EQ(fake.requests_to("reports").size(), requests + 1) << c.what;
        EXPECT_EQ(sent_days(requests), (std::vector<std::string>{day(1), day(0)})) << c.what;
        // Both columns must be text again. Checking the length alone would not do, since a blob of
        // 64 bytes has length 64 too.
        EXPECT_EQ(count("SELECT COUNT(*) FROM connector_report_sync WHERE typeof(hash) = 'text' "
                        "AND length(hash) = 64 AND typeof(pushed_at) = 'text'"),
                  2)
            << c.what;

        // Damaged again: the cycle's push overwrites it without a word, and the next cycle
        // within five minutes runs no owner push.
        db::run(*conn, "UPDATE connector_report_sync SET hash = CAST(hash AS BLOB) WHERE day = ?1",
                day(0));
        // Turning the hash into a blob kept its bytes, so the day's content still matches; it is
        // sent because a value of the wrong type counts as no hash. The stamp is forgotten so that
        // this cycle pushes at all.
        connector::worker::forget_owner_push();
        cycle();
        // One request from push() and one from the cycle, on top of those made before this case.
        EXPECT_EQ(fake.requests_to("reports").size(), requests + 2) << c.what;
        EXPECT_EQ(sent_days(requests + 1), std::vector<std::string>{day(0)}) << c.what;
        const auto heard =
            fake.requests_to("reports").size() + fake.requests_to("owner-details").size();
        connector::worker::move_monotonic_clock(std::chrono::seconds(1));
        cycle();
        EXPECT_EQ(fake.requests_to("reports").size() + fake.requests_to("owner-details").size(),
                  heard)
            << c.what;
        EXPECT_EQ(console, std::vector<std::string>{}) << c.what;
    }
    EXPECT_EQ(fake.violations(), std::vector<std::string>{});
}

}  // namespace

namespace {

// ---- the owner details ----

class OwnerDetails : public OwnerReports {
protected:
    // The details have a full-scan stamp of their own, apart from the reports' one that the base
    // constructor empties.
    OwnerDetails() {
        std::lock_guard g(connector::worker::LAST_FULL_DETAIL_SCAN.mutex);
        connector::worker::LAST_FULL_DETAIL_SCAN.at.reset();
    }
    // Returns the number of records sent; removals are not counted.
    std::uint64_t details() {
        return connector::worker::push_owner_details(
            with_db, *http, vault,
            static_cast<std::int32_t>(time_text::local_utc_offset_seconds()));
    }
    // Body of the i-th request to the details endpoint, from 0, including requests that were
    // answered with an error.
    nlohmann::json posted(std::size_t i) {
        return nlohmann::json::parse(fake.requests_to("owner-details").at(i).body);
    }
};

TEST_F(OwnerDetails, SendsEachChangedRecordOnceByKind) {
    EXPECT_EQ(details(), 0u) << "not paired";
    EXPECT_TRUE(fake.requests().empty());
    pair();
    const auto category = test_support::seed_category(*conn);
    const auto latte = test_support::seed_product(*conn, category, {.name = "Latte"});
    const auto order = test_support::seed_order(*conn, "N-1", {{latte, 2, {}}});
    db::run(*conn, "UPDATE orders SET order_status = 'COMPLETED', created_at = ?1 WHERE id = ?2",
            day(0) + " 09:00:00", order);
    test_support::seed_material(
        *conn, {.name = "Milk", .stock_milli = 2500000, .cost_milli_cents = 40000});
    // B is inserted before A with the same balance, so insertion order can't pass for the expected
    // order.
    db::run(*conn,
            "INSERT INTO suppliers (name, search_token, current_balance_cents) VALUES "
            "('B', 'b', 500), ('A', 'a', 500), ('C', 'c', -200)");

    // One record of each of four kinds, and each kind in a request of its own: the day's items,
    // the invoice, the suppliers and the stock.
    EXPECT_EQ(details(), 4u);
    ASSERT_EQ(fake.requests_to("owner-details").size(), 4u);
    const auto items = posted(0)["itemsDays"];
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]["date"], day(0));
    EXPECT_EQ(items[0]["items"][0]["name"], "Latte");
    const auto invoices = posted(1)["invoices"];
    ASSERT_EQ(invoices.size(), 1u);
    EXPECT_EQ(invoices[0]["number"], "N-1");
    std::vector<std::string> names;
    const auto suppliers = posted(2)["suppliers"];
    for (const auto& s : suppliers) names.push_back(s["name"]);
    // Highest balance first: A and B tie at 500 and are ordered by name, and C with -200 comes
    // last.
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(
        suppliers[2].dump(),
        R"({"active":true,"balanceCents":-200,"id":3,"invoicesCount":0,)"
        R"("lastPurchaseDate":null,"name":"C","paidCents":0,"phone":null,"purchasedCents":0})");
    // 2500000 thousandths are 2500 units, and 40000 thousandths of a cent are 40 cents: 2500 * 40
    // = 100000 cents.
    EXPECT_EQ(posted(3)["stock"]["items"][0]["valueCents"], 100000);
    EXPECT_EQ(value("SELECT COUNT(*) FROM connector_detail_sync WHERE length(hash) = 64"), 4);

    EXPECT_EQ(details(), 0u) << "nothing changed";
    EXPECT_EQ(fake.requests_to("owner-details").size(), 4u);
    // Changes the stock value alone, so the other three hashes still match and one record goes
    // out.
    db::run(*conn, "UPDATE raw_materials SET current_stock_milli = 1000");
    EXPECT_EQ(details(), 1u);
    EXPECT_EQ(posted(4).begin().key(), "stock");

    // A sold day whose sales were cancelled goes out again with no items, and its invoice too.
    db::run(*conn, "UPDATE orders SET order_status = 'CANCELLED'");
    EXPECT_EQ(details(), 2u);
    // The day is sent with an empty list instead of being left out, so the receiver can replace
    // the items it already holds.
    EXPECT_EQ(posted(5)["itemsDays"][0]["items"], nlohmann::json::array());
    EXPECT_EQ(posted(6)["invoices"][0]["status"], "CANCELLED");
    EXPECT_EQ(fake.violations(), std::vector<std::string>{});
}

TEST_F(OwnerDetails, VanishedStocktakesAndWasteAreRemovedFirst) {
    pair();
    // None of these refs has a record behind it. The first three can be judged or parsed
    // differently: R-999 is a number, P-abc is none, and X-5 has an unknown prefix.
    db::run(*conn,
            "INSERT INTO connector_detail_sync (kind, ref, hash, pushed_at) VALUES "
            "('waste', 'R-999', 'h', 't'), ('waste', 'P-abc', 'h', 't'), "
            "('stocktake', 'X-5', 'h', 't'), ('stocktake', 'P-7', 'h', 't')");
    fake.script("owner-details", {404, "{}"});
    // A 404 is no error here: the run stops quietly with 0 and keeps the sync rows, so the removal
    // is tried again on the next run.
    EXPECT_EQ(details(), 0u);
    EXPECT_EQ(fake.requests_to("owner-details").size(), 1u) << "a 404 ends the run";
    EXPECT_EQ(count("connector_detail_sync"), 4);

    EXPECT_EQ(details(), 2u) << "suppliers and stock";
    // The removals go before the records, sorted within each kind. X-5 is missing because a prefix
    // that is not known counts as existing, so its row stays.
    EXPECT_EQ(posted(1).dump(), R"({"removed":{"stocktakes":["P-7"],"waste":["P-abc","R-999"]}})");
    EXPECT_EQ(text("SELECT group_concat(kind || ' ' || ref) FROM connector_detail_sync WHERE "
                   "kind IN ('stocktake', 'waste')"),
              "stocktake X-5");

    struct Case {
        std::string kind;
        std::string ref;
        bool exists;
    };
    // A known prefix needs a number with a row behind it: no digits, trailing letters and a value
    // past 64 bits all give false. Q-1 gives true because an unknown prefix is not judged, which
    // keeps it from being removed.
    const std::vector<Case> cases{
        {"waste", "R-", false},   {"waste", "R-+1x", false},
        {"waste", "R-1", false},  {"stocktake", "Q-1", true},
        {"waste", "P-+1", false}, {"stocktake", "R-99999999999999999999", false}};
    for (const auto& c : cases)
        EXPECT_EQ(connector::worker::detail_ref_exists(*conn, c.kind, c.ref), c.exists) << c.ref;
    EXPECT_EQ(connector::worker::detail_json_key("supplier_payment"), "supplierPayments");
    // An unknown kind falls back to the shifts key and raises no error.
    EXPECT_EQ(connector::worker::detail_json_key("nope"), "shifts");
}

}  // namespace
