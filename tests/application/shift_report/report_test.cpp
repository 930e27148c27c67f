/*
 * Checks the shift report twice over: as the lines it lays out, and as the job it queues for a
 * printer. The layout tests seed a shift through the fixture's helpers, gather it from the
 * database and lay it out on a recording page, which turns drawing calls into strings that can be
 * compared in order. The printing tests go through the queueing call and look at the job row, the
 * audit row, the stored bytes and the canvas width. busy_shift feeds both kinds of test, so
 * changing one of its amounts also changes the expected lines of the line-by-line test.
 */
#include "application/shift_report/report.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "application/printing/escpos.hpp"
#include "application/printing/paper_text.hpp"
#include "application/printing/printers.hpp"
#include "application/shift_counts/counts.hpp"
#include "application/shift_report/layout.hpp"
#include "application/shifts/close.hpp"
#include "application/store_settings/records.hpp"
#include "application/store_settings/settings.hpp"
#include "support/fixture.hpp"
#include "support/printing.hpp"
#include "support/shift_rows.hpp"
#include "support/stock_seed.hpp"

namespace {

using test_support::error_text;

// Writes every operation as one line: "text SIZE ALIGN WEIGHT|TEXT", "row SIZE WEIGHT|LABEL|VALUE",
// "rule", "dashed".
class RecordedPage final : public shift_report::ReportPage {
public:
    void text(std::string_view text, const raster::TextStyle& style) override {
        // The enumerator's number picks the letter, so this array has to follow the order of the
        // align enum. A moved or added enumerator would mislabel lines or index past the end.
        static constexpr const char* kAlign[] = {"R", "C", "L"};
        ops.push_back(fmt::format("text {} {} {}|{}", style.size,
                                  kAlign[static_cast<int>(style.align)], style.bold ? "B" : "-",
                                  text));
    }
    void row(std::string_view label, std::string_view value, float size, bool bold) override {
        // The size is a float, but a whole size prints without a decimal point, which is why the
        // expected lines say 24 and not 24.0.
        ops.push_back(fmt::format("row {} {}|{}|{}", size, bold ? "B" : "-", label, value));
    }
    void rule() override { ops.push_back("rule"); }
    void dashed_rule() override { ops.push_back("dashed"); }

    // Operations in call order. The comparisons rely on that order, since a line is judged by its
    // place as well as its text.
    std::vector<std::string> ops;
};

// A fixed print time keeps the footer line the same on each run. It reaches the layout only
// through lay_out; print_shift_report is given no time.
constexpr const char* kPrintedAt = "2026-03-01T21:30:00+00:00";

// Holds the seed data and shortcuts the report tests share. The base class provides the
// connection, so it is ready when the member initialisers below insert the cashier and the
// category.
class ShiftReport : public test_support::MigratedFile {
protected:
    std::int64_t cashier = add_user("mona", "CASHIER");
    std::int64_t category = test_support::seed_category(*conn);

    std::int64_t product(const std::string& name) {
        return test_support::seed_product(*conn, category, {.name = name});
    }
    // Books one order with a single line, both for the same amount. The cents are the total of the
    // line and not a unit price: two Lattes for 9000 show up as 90.00. The summary is the text
    // that names a variant in the detailed report, and the empty default stands for a line without
    // modifiers.
    void sale(std::int64_t shift, const char* method, std::int64_t product_id, std::int64_t qty,
              std::int64_t cents, const char* summary = "") {
        const auto order = test_support::insert_sale(*conn, shift, cashier, method, cents);
        test_support::insert_sale_line(*conn, order, product_id, qty, cents, summary);
    }
    std::vector<std::string> lay_out(std::int64_t shift, const std::string& items_mode = "ITEMS") {
        // The settings are changed in this local object and not saved, so the stored settings stay
        // as they were for whatever the test does next.
        auto settings = store_settings::get_store_settings(*conn);
        // The blanks around the name are deliberate: the expected heading has none, so the layout
        // has to trim them.
        settings.store_name = "  TALVIK Café ";
        settings.shift_report_items = items_mode;
        RecordedPage page;
        shift_report::lay_out_shift_report(page, shift_report::gather_shift_report(*conn, shift),
                                           settings, kPrintedAt);
        return page.ops;
    }

    // A closed shift with sales of every tender, top-ups, drops, counts and a failed attempt.
    std::int64_t busy_shift() {
        // Three products end up with four pieces apiece: Latte 2 + 1 + 1, Tea 3 + 1, Cake 3 + 1.
        // The tie leaves the name to decide their order in the report.
        const auto shift = test_support::insert_shift(*conn, {.cashier_id = cashier,
                                                              .opening_cash_cents = 50000,
                                                              .opened_at = "2026-03-01 08:00:00"});
        const auto latte = product("Latte");
        const auto tea = product("Tea");
        const auto cake = product("Cake");
        // The one line with a variant name. The detailed report must show these two pieces under
        // Latte and leave the other two Lattes without a row of their own.
        sale(shift, "CASH", latte, 2, 9000, "Large");
        sale(shift, "CREDIT_CARD", latte, 1, 4000);
        sale(shift, "CASH", tea, 3, 3000);
        sale(shift, "WALLET", cake, 3, 6000);
        sale(shift, "INSTAPAY", cake, 1, 150000);  // sold once, but the largest sum
        sale(shift, "BALANCE", tea, 1, 1000);
        sale(shift, "BANK_TRANSFER", latte, 1, 4500);
        test_support::insert_topup(*conn, shift, cashier, "CASH", 20000);
        test_support::insert_topup(*conn, shift, cashier, "INSTAPAY", 5000);
        test_support::insert_movement(*conn, shift, cashier, "CASH_DROP", 10000, "Safe Drop: x");
        // This has the same movement type as the safe drop above and differs only in its note. The
        // report tells the two apart by that: 70.00 goes to the owner's row and 100.00 to the
        // safe's row.
        test_support::insert_movement(*conn, shift, cashier, "CASH_DROP", 7000,
                                      "سحب للمالك: Owner");
        test_support::insert_movement(*conn, shift, cashier, "PAY_OUT_EXPENSE", 2500);
        test_support::insert_movement(*conn, shift, cashier, "CASH_RETURN", 1500);
        // A manual pay-in must stay apart from the cash top-up: the report shows 30.00 here and
        // 200.00 there, although both raise the expected cash.
        test_support::insert_movement(*conn, shift, cashier, "PAY_IN", 3000, "Manual Pay-In: x");
        // The failed attempt gets its own line near the end of the report and must not raise the
        // order count, which stays at the seven sales.
        test_support::insert_failed_checkout(*conn, shift, cashier);
        // Stock is held in thousandths of the base unit, so 5040 prints as 5.04. The three
        // materials cover a shortage (5000 against 5040), a surplus (21500 against 20000) and an
        // exact match.
        const auto milk = test_support::seed_material(
            *conn, {.sku = "M", .name = "Milk", .stock_milli = 5040, .cost_milli_cents = 100});
        const auto cups = test_support::seed_material(
            *conn, {.sku = "C", .name = "Cups", .base_unit = "PCS", .stock_milli = 20000});
        const auto beans = test_support::seed_material(
            *conn, {.sku = "B", .name = "Beans", .base_unit = "G", .stock_milli = 1500});
        // Counted in the order milk, cups, beans, while the report is expected to list Beans,
        // Cups, Milk. The report therefore sorts by name and does not keep the order of entry.
        const std::vector<shift_counts::MaterialCountInputDto> counts = {
            {milk, 5000}, {cups, 21500}, {beans, 1500}};
        // Expected: 50000 + 12000 cash + 23000 pay-ins - 1500 - 2500 - 17000 = 64000.
        shifts::close_shift(*conn, shift, 63900, 20000, counts, caller(cashier));
        // close_shift stamps the current time, so the fixed time has to be written after it. In
        // the other order the expected closing line would change from run to run.
        db::run(*conn, "UPDATE shifts SET closed_at = '2026-03-01T21:00:00+00:00' WHERE id = ?1",
                shift);
        return shift;
    }
};

TEST_F(ShiftReport, LaysOutABusyClosedShiftLineByLine) {
    const auto shift = busy_shift();
    // The expected times go through the same formatter as the report, so this test checks which
    // timestamp lands on which line and not how a date is written. The inputs cover both stored
    // forms, with and without an offset.
    const auto at = [](const char* t) { return printing::format_receipt_datetime(t); };
    // The figures tie together. The six tenders, 120 + 40 + 45 + 60 + 1,500 + 10, make the
    // 1,775.00 of total sales. The counted 639.00 less the 200.00 left for the next shift gives
    // 439.00 handed over. 639.00 against an expected 640.00 is a shortage, printed as 1.00 without
    // a sign because the label already tells the direction. Beans matched its stock, so it has no
    // difference row.
    const std::vector<std::string> want = {
        "text 32 C B|TALVIK Café",
        fmt::format("text 40 C B|تقرير وردية رقم {}", shift),
        "dashed",
        "text 24 R B|الكاشير: Full mona",
        "text 24 R -|الفتح: " + at("2026-03-01 08:00:00"),
        "text 24 R -|القفل: " + at("2026-03-01T21:00:00+00:00"),
        "text 24 R -|عدد الطلبات: 7",
        "dashed",
        "text 32 R B|الدرج (الكاش)",
        "row 24 -|عهدة البداية|500.00",
        "row 24 -|+ مبيعات الكاش|120.00",
        "row 24 -|+ شحن رصيد (كاش)|200.00",
        "row 24 -|+ إيداعات الدرج|30.00",
        "row 24 -|- موردين ومصروفات|25.00",
        "row 24 -|- سحب للمالك|70.00",
        "row 24 -|- إيداع في الخزنة|100.00",
        "row 24 -|- مرتجعات كاش|15.00",
        "rule",
        "row 24 B|المتوقع في الدرج|640.00 ج.م",
        "row 24 B|المعدود فعلاً|639.00 ج.م",
        "row 24 -|متروك للوردية الجاية|200.00",
        "row 24 B|اتسلّم للمالك|439.00",
        "row 32 B|عجز|1.00 ج.م",
        "dashed",
        "text 32 R B|المبيعات بطريقة الدفع",
        "row 24 -|كاش|120.00",
        "row 24 -|فيزا|40.00",
        "row 24 -|تحويل بنكي|45.00",
        "row 24 -|فودافون كاش / محافظ|60.00",
        "row 24 -|إنستاباي|1,500.00",
        "row 24 -|رصيد مدفوع مقدمًا|10.00",
        "rule",
        "row 32 B|إجمالي المبيعات|1,775.00 ج.م",
        "text 20 C -|(كل طرق الدفع - للمعرفة بس)",
        "dashed",
        "text 32 R B|شحن رصيد العملاء",
        "row 24 -|كاش (في الدرج)|200.00",
        "row 24 -|تحويل / فيزا|50.00",
        "text 20 C -|(فلوس مقدمة للعملاء، مش مبيعات)",
        "dashed",
        "text 32 R B|الأصناف المباعة في الوردية",
        "row 24 B|4 × Cake|1,560.00",
        "row 24 B|4 × Latte|175.00",
        "row 24 B|4 × Tea|40.00",
        "rule",
        "row 24 B|إجمالي القطع|12",
        "text 20 C -|(قبل خصم الفاتورة، ومن غير المرتجعات)",
        "dashed",
        "text 32 R B|عدّ الخامات",
        "text 24 R B|Beans",
        "row 24 -|  المعدود|1.5",
        "row 24 -|  المفروض|1.5",
        "text 24 R B|Cups",
        "row 24 -|  المعدود|21.5",
        "row 24 -|  المفروض|20",
        "row 24 B|  زيادة|1.5",
        "text 24 R B|Milk",
        "row 24 -|  المعدود|5",
        "row 24 -|  المفروض|5.04",
        "row 24 B|  ناقص|0.04",
        "dashed",
        "text 24 R B|محاولات بيع فشلت: 1",
        "dashed",
        "text 20 C -|اتطبع: " + at(kPrintedAt),
    };
    EXPECT_EQ(lay_out(shift), want);

    // The detailed form adds each product's named variants; lines without modifiers get none.
    const auto detailed = lay_out(shift, "DETAILED");
    const auto latte = std::find(detailed.begin(), detailed.end(), "row 24 B|4 × Latte|175.00");
    // Stops here when the row is absent, because the next checks step forward from this iterator.
    ASSERT_NE(latte, detailed.end());
    EXPECT_EQ(*(latte + 1), "row 20 -|   2 × Large|90.00");
    // Tea follows directly after the single variant row, which shows that the two Lattes without a
    // summary added no row.
    EXPECT_EQ(*(latte + 2), "row 24 B|4 × Tea|40.00");
}

// Lays out three small shifts and checks which lines appear and which are left out. With one cash
// sale of 1000 and an expected drawer of 10.00, a count of 1000 gives no difference and a count of
// 1250 gives a surplus of 2.50.
TEST_F(ShiftReport, LeavesOutWhatTheShiftDoesNotHave) {
    struct Case {
        const char* what;
        bool closed;
        // Counted cash in cents. It is used, like the float below, only when the case closes its
        // shift.
        std::int64_t counted;
        // No value means that no float was stated, while 0 is a stated float of nothing. Both must
        // leave out the rows for the float and for the handover.
        std::optional<std::int64_t> kept;
        std::string items_mode;
        // Whole lines, matched exactly with size and weight.
        std::vector<std::string> present;
        // Fragments searched for inside each line, so a label is caught whatever its size, weight
        // or amount.
        std::vector<std::string> absent;
    };
    const std::vector<Case> cases = {
        {"an open shift",
         false,
         0,
         std::nullopt,
         "ITEMS",
         {"text 24 C B|(الوردية لسه مفتوحة)", "row 24 B|المتوقع في الدرج|10.00 ج.م",
          "row 24 B|1 × Latte|10.00"},
         {"المعدود فعلاً", "القفل", "عجز", "الفارق", "زيادة"}},
        {"a closed shift counted exactly, without a float",
         true,
         1000,
         std::nullopt,
         "OFF",
         {"row 32 B|الفارق|0.00 ج.م"},
         {"(الوردية لسه مفتوحة)", "متروك للوردية الجاية", "اتسلّم للمالك", "الأصناف المباعة",
          "سحب للمالك", "إيداع في الخزنة", "رصيد مدفوع مقدمًا", "شحن رصيد", "عدّ الخامات",
          "محاولات بيع فشلت"}},
        {"a closed shift counted over with a zero float",
         true,
         1250,
         0,
         "ITEMS",
         {"row 32 B|زيادة|2.50 ج.م"},
         {"متروك للوردية الجاية", "اتسلّم للمالك"}},
    };
    const auto latte = product("Latte");
    for (const auto& c : cases) {
        const auto shift = test_support::insert_shift(*conn, {.cashier_id = cashier});
        sale(shift, "CASH", latte, 1, 1000);
        if (c.closed) shifts::close_shift(*conn, shift, c.counted, c.kept, {}, caller(cashier));
        const auto ops = lay_out(shift, c.items_mode);
        for (const auto& line : c.present)
            EXPECT_NE(std::find(ops.begin(), ops.end(), line), ops.end()) << c.what << ": " << line;
        for (const auto& part : c.absent)
            for (const auto& op : ops)
                EXPECT_EQ(op.find(part), std::string::npos) << c.what << ": " << op;
        // One open shift per cashier: the next case opens another.
        db::run(*conn, "UPDATE shifts SET status = 'CLOSED' WHERE id = ?1", shift);
    }
}

TEST_F(ShiftReport, NamesTheCashierByUserNameWhenTheFullNameIsEmpty) {
    const auto shift = test_support::insert_shift(*conn, {.cashier_id = cashier});
    // Lays the report out again on each call, so the second check sees the changed user row.
    const auto name_line = [&] {
        const auto ops = lay_out(shift);
        const auto at = std::find_if(ops.begin(), ops.end(), [](const std::string& op) {
            return op.find("الكاشير:") != std::string::npos;
        });
        // A missing line comes back as a marker, so the comparison fails with a readable message
        // and the end iterator is never dereferenced.
        return at == ops.end() ? std::string("<none>") : *at;
    };
    EXPECT_EQ(name_line(), "text 24 R B|الكاشير: Full mona");
    db::run(*conn, "UPDATE users SET full_name = '' WHERE id = ?1", cashier);
    EXPECT_EQ(name_line(), "text 24 R B|الكاشير: mona");
}

// Mocha leads with 5 pieces although it was sold last. Tea and Cake tie at 3, and Cake comes first
// by name although Tea was sold before it.
TEST_F(ShiftReport, OrdersProductsByQuantityThenName) {
    const auto shift = test_support::insert_shift(*conn, {.cashier_id = cashier});
    sale(shift, "CASH", product("Tea"), 3, 300);
    sale(shift, "CASH", product("Cake"), 3, 300);
    sale(shift, "CASH", product("Mocha"), 5, 500);
    std::vector<std::string> rows;
    // The multiplication sign picks out the product rows, so the rest of the report can change
    // without touching this test.
    for (const auto& op : lay_out(shift))
        if (op.find(" × ") != std::string::npos) rows.push_back(op);
    EXPECT_EQ(rows, (std::vector<std::string>{"row 24 B|5 × Mocha|5.00", "row 24 B|3 × Cake|3.00",
                                              "row 24 B|3 × Tea|3.00"}));
}

// A quantity is a number of thousandths, printed without trailing zeros: 1500 becomes 1.5 and 2000
// becomes 2. Zeros right after the point must survive, as in 0.04 for 40, and a negative quantity
// keeps its sign.
TEST_F(ShiftReport, QuantitiesKeepUpToThreeDecimals) {
    for (const auto& [milli, text] :
         std::vector<std::pair<std::int64_t, std::string>>{{1500, "1.5"},
                                                           {2000, "2"},
                                                           {40, "0.04"},
                                                           {300, "0.3"},
                                                           {1, "0.001"},
                                                           {0, "0"},
                                                           {-1250, "-1.25"}})
        EXPECT_EQ(shift_report::quantity_text(milli), text) << milli;
}

TEST_F(ShiftReport, QueuesTheFramedReportOnTheFirstEnabledReceiptPrinter) {
    const auto shift = busy_shift();
    // The disabled printer is added first, so simply taking the first row would choose wrongly.
    // The third printer is enabled too and must lose to the second.
    test_support::add_printer(*conn, "Off", "off", 0);
    const auto narrow = test_support::add_printer(*conn, "Counter", "counter");
    test_support::add_printer(*conn, "Second", "second");
    // The width and image mode are set before printing, because the stored payload is compared
    // further down with a frame built for them.
    db::run(*conn, "UPDATE printers SET paper_width_mm = 58, image_mode = 'ESC_STAR' WHERE id = ?1",
            narrow);

    const auto job = shift_report::print_shift_report(*conn, shift, caller(cashier));
    EXPECT_EQ(job.printer_id, narrow);
    EXPECT_EQ(job.job_type, "RECEIPT");
    EXPECT_EQ(job.status, "QUEUED");
    // The nullable columns are read as IS NULL flags, since joining a NULL with || would turn the
    // whole string into NULL. The result means no order, no attempts yet, three allowed, and no
    // idempotency key.
    EXPECT_EQ(text(fmt::format("SELECT (order_id IS NULL) || ' ' || attempt_count || ' ' || "
                               "max_attempts || ' ' || (idempotency_key IS NULL) FROM print_jobs "
                               "WHERE id = {}",
                               job.id)),
              "1 0 3 1");
    EXPECT_EQ(
        text(fmt::format("SELECT print_job_id || ' ' || (order_id IS NULL) || ' ' || "
                         "printer_id || ' ' || user_id || ' ' || action || ' ' || reason "
                         "FROM print_audit_logs")),
        fmt::format("{} 1 {} {} SHIFT_REPORT Shift report #{}", job.id, narrow, cashier, shift));

    // The payload is the frame of the 384-dot canvas in the printer's own image mode.
    const auto data = shift_report::gather_shift_report(*conn, shift);
    const auto settings = store_settings::get_store_settings(*conn);
    const auto canvas =
        shift_report::render_shift_report(data, printing::get_printer(*conn, narrow), settings);
    EXPECT_EQ(canvas.width(), 384u);
    auto st = conn->cached("SELECT raw_payload FROM print_jobs WHERE id = ?1");
    st.bind_all(job.id);
    ASSERT_TRUE(st.step());
    const auto stored = st.get_blob(0);
    const auto framed = raster::frame_job(canvas, printing::ImageMode::ESC_STAR, false);
    // The printed-at minute may differ; the frame's size and its opening bytes do not.
    EXPECT_EQ(stored.size(), framed.size());
    EXPECT_TRUE(std::equal(framed.begin(), framed.begin() + 2, stored.begin()));
    test_support::write_png(canvas, "shift_report_58mm");

    // The report data is reused and just the printer is read again, so the change from 384 to 576
    // dots comes from the printer's paper width alone.
    db::run(*conn, "UPDATE printers SET paper_width_mm = 80 WHERE id = ?1", narrow);
    const auto wide =
        shift_report::render_shift_report(data, printing::get_printer(*conn, narrow), settings);
    EXPECT_EQ(wide.width(), 576u);
    test_support::write_png(wide, "shift_report_80mm");

    // Every request is a new job.
    shift_report::print_shift_report(*conn, shift, caller(add_user("boss", "MANAGER")));
    // Two jobs for the same shift show that repeats are not merged. The second request also shows
    // that a manager may print the shift of a cashier.
    EXPECT_EQ(count("print_jobs"), 2);
    EXPECT_EQ(count("print_audit_logs"), 2);
}

// The first refusal uses a valid shift and its own cashier, so the lack of a printer is the sole
// cause. A printer is then added so that the other two refusals come from the shift and the
// caller. The counts at the end cover all three attempts.
TEST_F(ShiftReport, RefusesWithoutQueueingAnything) {
    const auto shift = test_support::insert_shift(*conn, {.cashier_id = cashier});
    const auto other = add_user("other", "CASHIER");
    EXPECT_EQ(error_text([&] { shift_report::print_shift_report(*conn, shift, caller(cashier)); }),
              "No enabled printer configured for role 'RECEIPT'");
    test_support::add_printer(*conn, "Counter", "counter");
    EXPECT_EQ(
        error_text([&] { shift_report::print_shift_report(*conn, shift + 9, caller(cashier)); }),
        "No active shift found for cashier. Active shift required to process checkout.");
    EXPECT_EQ(error_text([&] { shift_report::print_shift_report(*conn, shift, caller(other)); }),
              "Access denied: Manager privilege required for this operation");
    EXPECT_EQ(count("print_jobs"), 0);
    EXPECT_EQ(count("print_audit_logs"), 0);
}

}  // namespace
