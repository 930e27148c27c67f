// What the printed pages ask the canvas to draw, call by call (texts, styles, order), and
// what the job bytes hold around the image. Each layout case also writes its page as a PNG.
// Zone runs: these cases read or write local days and times.

#include "application/printing/layouts.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "application/printing/escpos.hpp"
#include "support/printing.hpp"
#include "support/scoped_env.hpp"

namespace {

using printing::OrderDto;
using printing::PrinterDto;
using raster::Align;
using raster::CanvasOp;
using Kind = raster::CanvasOp::Kind;

// Arguments follow the order kind, text, value, style, count, height, and each one left out stays
// empty or zero, so a rule needs its kind alone. The logo passes its 16 by 2 size as count and
// height.
CanvasOp op(Kind kind, std::string text = {}, std::string value = {}, raster::TextStyle style = {},
            std::size_t count = 0, std::size_t height = 0) {
    CanvasOp o;
    o.kind = kind;
    o.text = std::move(text);
    o.value = std::move(value);
    o.style = style;
    o.count = count;
    o.height = height;
    return o;
}
// The braces fill the style by position: size, alignment, bold. A text call carries no value, so
// describe shows an empty second pair of quotes for it.
CanvasOp T(std::string t, float size, Align a, bool bold = false) {
    return op(Kind::Text, std::move(t), {}, {size, a, bold});
}
CanvasOp C(std::string t, float size, bool bold = false) {
    return T(std::move(t), size, Align::Center, bold);
}
CanvasOp Rt(std::string t, float size, bool bold = false) {
    return T(std::move(t), size, Align::Right, bold);
}
// The label travels as the call's text and the amount as its value. The alignment has to be Right
// although a row has two sides, because describe prints it and the recorded rows must give the
// same number.
CanvasOp Row(std::string label, std::string value, float size, bool bold) {
    return op(Kind::Row, std::move(label), std::move(value), {size, Align::Right, bold});
}
const CanvasOp kDash = op(Kind::DashedRule);
const CanvasOp kRule = op(Kind::Rule);
// The amount goes in as the call's count, so Gap(4) and Gap(6) differ in their described lines.
CanvasOp Gap(std::size_t n) { return op(Kind::Gap, {}, {}, {}, n); }

// Turns calls into text, one line per call, so a failed comparison shows the differing lines
// instead of raw objects. Kind and alignment appear as their enum numbers and the size as
// std::to_string writes a float: 24 becomes 24.000000.
std::string describe(const std::vector<CanvasOp>& ops) {
    std::string out;
    for (const auto& o : ops) {
        out += std::to_string(static_cast<int>(o.kind)) + " '" + o.text + "' '" + o.value + "' " +
               std::to_string(o.style.size) + (o.style.bold ? " bold" : "") + " " +
               std::to_string(static_cast<int>(o.style.align)) + " " + std::to_string(o.count) +
               "\n";
    }
    return out;
}

// An enabled receipt printer that may open the drawer; cases change only what they test. A width
// of 80 gives a canvas 576 dots wide and 58 gives 384.
PrinterDto printer(std::int32_t width = 80) {
    PrinterDto p;
    p.id = 2;
    p.name = "Counter";
    p.role = "RECEIPT";
    p.paper_width_mm = width;
    p.is_enabled = true;
    p.drawer_kick = true;
    p.image_mode = "GS_V0";
    return p;
}

// Computes the line total from unit price and quantity so the two cannot disagree: 4500 cents
// times 2 is 9000, drawn as 90.00. Modifiers or a note left out stay null and get no line on the
// page.
checkout::OrderItemDto item(std::string name, std::uint32_t qty, std::int64_t unit,
                            std::optional<std::string> mods = {},
                            std::optional<std::string> note = {}) {
    checkout::OrderItemDto i;
    i.product_name = std::move(name);
    i.quantity = qty;
    i.unit_price_cents = unit;
    i.line_total_cents = unit * qty;
    i.modifiers_summary = std::move(mods);
    i.note = std::move(note);
    return i;
}

// A paid sale that fills the optional blocks of the receipt. Several texts are padded with spaces
// on purpose, and the expected calls hold them trimmed.
OrderDto full_sale() {
    OrderDto o;
    o.id = 57;
    o.order_number = "ORD-1001";
    o.order_type = "DINE_IN";
    o.order_channel = "TABLE_QR";
    o.table_number = "7";
    o.cashier_name = "mona";
    // With a shift number the title reads 12 and the order number moves to a reference line below
    // it. The reprint case sets none, and there the order number is the title.
    o.shift_seq = 12;
    // Stored as UTC. Cairo is two hours ahead in March, so 21:07 is drawn as 11:07 in the evening
    // of the same day.
    o.created_at = "2026-03-05 21:07:44";
    // The first item has modifiers, a note and a quantity above one, which adds a unit price line.
    // The second has none of these and draws a single row.
    o.items = {item("لاتيه", 2, 4500, " حجم كبير، لبن شوفان ", "قليل السكر"),
               item("Croissant", 1, 3000)};
    // The amounts agree with each other: 9000 plus 3000 is 12000, less the 500 discount is 11500,
    // and the two payments of 10000 and 1500 add up to the same. Change one and the others must
    // follow.
    o.subtotal_cents = 12000;
    o.discount_cents = 500;
    o.total_cents = 11500;
    o.payment_method = "CASH";
    o.payment_status = "PAID";
    // Two payments make the receipt call the method split and list each amount in its own row,
    // even though the order's own method says CASH.
    o.payments = {{"CASH", 10000}, {"WALLET", 1500}};
    o.customer_name = "أحمد";
    o.customer_phone = "01012345678";
    o.customer_notes = "  على الباب  ";
    // A negative balance is still drawn, with its sign: -250 cents becomes -2.50.
    o.balance_left_cents = -250;
    // Seven stamps out of ten leave 3, the number in the line under the stamp count.
    o.loyalty_stamps = 7;
    o.loyalty_reward_after = 10;
    return o;
}

// Shop settings with awkward white space: padding, blank lines and fields holding only spaces.
// Each one shows either that the text is trimmed or that a blank counts as not set.
store_settings::StoreSettingsDto settings() {
    store_settings::StoreSettingsDto s;
    s.store_name = "  TALVIK Café  ";
    s.store_phone = "0100 000 0000";
    // Mixes both line endings around a blank line. The receipt draws two centred lines, with no
    // stray carriage return and no empty line between them.
    s.store_address = "شارع التحرير\r\n  \r\nالدقي";
    // Nothing but white space, so the receipt falls back to its default thanks line.
    s.receipt_footer = "\n  \n";
    // A single space counts as no number, so the receipt draws only the wallet number and its
    // owner.
    s.whatsapp_number = " ";
    s.wallet_number = "01099999999";
    s.wallet_owner_name = "Talvik";
    // Under this mode the item's note is drawn on the receipt, below its modifiers.
    s.item_notes_mode = "BAR_AND_RECEIPT";
    // The width 16 and height 2 come back as the count and height of the first expected call.
    s.receipt_logo = R"({"w":16,"h":2,"data":"/////w=="})";
    s.receipt_qr_url = " https://talvik.cafe/menu ";
    s.receipt_qr_label = "المنيو";
    return s;
}

// Compares the whole list of recorded calls, so a missing, extra or swapped block fails as surely
// as a wrong text.
TEST(ReceiptLayout, FullSaleDrawsEveryBlockInOrder) {
    // The date line is drawn in local time; without a fixed zone its text would depend on the
    // machine running the test.
    test_support::ScopedEnv tz("TZ", "Africa/Cairo");
    const auto order = full_sale();
    raster::Canvas canvas(raster::width_for_paper(80));
    std::vector<CanvasOp> ops;
    // Has to come before the drawing, since the list receives calls as they are made. The list
    // must also outlive that drawing, because the canvas gets only its address.
    canvas.record_into(&ops);
    printing::draw_receipt(canvas, order, printer(), false, settings());

    const std::vector<CanvasOp> expected{op(Kind::Logo, {}, {}, {}, 16, 2),
                                         Gap(4),
                                         C("TALVIK Café", 40, true),
                                         C("0100 000 0000", 24),
                                         C("شارع التحرير", 24),
                                         C("الدقي", 24),
                                         kDash,
                                         C("طلب رقم 12", 40, true),
                                         Rt("مرجع: ORD-1001", 24),
                                         Rt("التاريخ: 05/03/2026  11:07 م", 24),
                                         Rt("صالة (QR الترابيزة) - ترابيزة 7", 24),
                                         Rt("الكاشير: mona", 24),
                                         kDash,
                                         Row("2 × لاتيه", "90.00", 24, true),
                                         Rt("+ حجم كبير، لبن شوفان", 20),
                                         Rt("* قليل السكر", 20),
                                         Rt("سعر الوحدة 45.00", 20),
                                         Row("1 × Croissant", "30.00", 24, true),
                                         kDash,
                                         Row("المجموع", "120.00", 24, false),
                                         Row("الخصم", "-5.00", 24, false),
                                         Row("الإجمالي", "115.00 ج.م", 32, true),
                                         kRule,
                                         Row("الدفع: مجزأ", "مدفوع", 24, false),
                                         Row("  كاش", "100.00", 24, false),
                                         Row("  فودافون كاش", "15.00", 24, false),
                                         kDash,
                                         Rt("العميل: أحمد", 24),
                                         Rt("الموبايل: 01012345678", 24),
                                         kDash,
                                         Rt("ملاحظات: على الباب", 24),
                                         kDash,
                                         Row("رصيدك الباقي", "-2.50 ج.م", 24, true),
                                         kDash,
                                         C("رصيد طوابعك: 7 من 10", 24, true),
                                         C("فاضل 3 وتاخد صنف مجانًا", 24),
                                         kDash,
                                         C("شكراً لزيارتكم", 24, true),
                                         Gap(4),
                                         C("إنستاباي / فودافون كاش: 01099999999", 24, true),
                                         C("باسم: Talvik", 24),
                                         Gap(6),
                                         op(Kind::Qr, "https://talvik.cafe/menu"),
                                         C("المنيو", 24, true),
                                         C("Powered by TALVIK", 20)};
    EXPECT_EQ(describe(ops), describe(expected));
    EXPECT_EQ(canvas.width(), 576u);
    test_support::write_png(canvas, "receipt_full_sale");
}

// The opposite of the full sale: blocks without data must leave neither a line nor a doubled
// dashed rule. With no discount the subtotal row goes too, and only the total remains.
TEST(ReceiptLayout, PlainCounterReprintOnNarrowPaper) {
    test_support::ScopedEnv tz("TZ", "Africa/Cairo");
    OrderDto o;
    o.order_number = "ORD-7";
    o.order_type = "COUNTER";
    o.order_channel = "COUNTER";
    // A text that does not parse as a time is printed as it stands instead of failing the receipt.
    o.created_at = "not a time";
    o.items = {item("شاي", 1, 0)};
    o.payment_method = "INSTAPAY";
    o.payment_status = "VERIFIED";
    // A full card of 10 out of 10 replaces the stamp count and the remaining count with one larger
    // reward line.
    o.loyalty_stamps = 10;
    o.loyalty_reward_after = 10;
    store_settings::StoreSettingsDto s;
    s.store_name = "Café";
    s.item_notes_mode = "BAR";
    // Goes through the function that makes its own canvas, to check that the width follows the
    // printer's paper. It returns a finished canvas, so the calls are recorded by drawing the same
    // order again on a second one.
    const auto canvas = printing::layout_receipt(o, printer(58), true, s);
    EXPECT_EQ(canvas.width(), 384u);

    raster::Canvas recorded(384);
    std::vector<CanvasOp> ops;
    recorded.record_into(&ops);
    printing::draw_receipt(recorded, o, printer(58), true, s);
    const std::vector<CanvasOp> expected{C("Café", 40, true),
                                         Gap(6),
                                         C("نسخة معادة", 32, true),
                                         kDash,
                                         Rt("فاتورة رقم ORD-7", 32, true),
                                         Rt("التاريخ: not a time", 24),
                                         Rt("كاشير", 24),
                                         kDash,
                                         Row("1 × شاي", "0.00", 24, true),
                                         kDash,
                                         Row("الإجمالي", "0.00 ج.م", 32, true),
                                         kRule,
                                         Row("الدفع: إنستاباي", "غير مدفوع", 24, false),
                                         kDash,
                                         C("مبروك! عندك صنف مجانًا في الزيارة الجاية", 32, true),
                                         kDash,
                                         C("شكراً لزيارتكم", 24, true),
                                         C("Powered by TALVIK", 20)};
    EXPECT_EQ(describe(ops), describe(expected));
    test_support::write_png(canvas, "receipt_counter_reprint_58mm");
}

TEST(ReceiptLayout, DrawerOpensOnlyForCashOnAKickPrinterAndNeverOnAReprint) {
    // The ESC/POS drawer pulse: ESC p, then the pin and the on and off times.
    const std::vector<std::uint8_t> kick{0x1B, 0x70, 0x00, 0x19, 0xFA};
    // Searches the whole job, because only the presence of the command matters and not its place.
    // std::search returns the end when nothing matches.
    const auto has_kick = [&](const std::vector<std::uint8_t>& b) {
        return std::search(b.begin(), b.end(), kick.begin(), kick.end()) != b.end();
    };
    // The first case meets all three conditions and opens the drawer. Each of the others changes
    // just one of them, so a failure points to the condition that was ignored.
    const struct {
        std::string method;
        bool printer_kicks;
        bool reprint;
        bool opens;
    } cases[] = {{"CASH", true, false, true},
                 {"CASH", true, true, false},
                 {"CASH", false, false, false},
                 {"WALLET", true, false, false}};
    for (const auto& c : cases) {
        OrderDto o = full_sale();
        // The WALLET case still holds the 10000 cents CASH payment from full_sale, and the drawer
        // must stay shut.
        o.payment_method = c.method;  // the tender rows are not looked at
        PrinterDto p = printer();
        p.drawer_kick = c.printer_kicks;
        EXPECT_EQ(has_kick(printing::render_receipt_job(o, p, c.reprint, settings())), c.opens)
            << c.method << c.printer_kicks << c.reprint;
    }
    // The same cash order on the same drawer printer, as a kitchen ticket: only the receipt may
    // open the drawer.
    EXPECT_FALSE(has_kick(printing::render_kitchen_ticket_job(full_sale(), printer(), false)));
}

// The ticket leaves out prices, payment and customer. Notes are drawn at 32 and bold, larger than
// the modifiers at 24, and the order's note comes before the items.
TEST(TicketLayout, KitchenTicketShowsWhatToMakeAndEveryNote) {
    test_support::ScopedEnv tz("TZ", "Africa/Cairo");
    OrderDto o = full_sale();
    raster::Canvas canvas(576);
    std::vector<CanvasOp> ops;
    canvas.record_into(&ops);
    printing::draw_ticket(canvas, o, true, printing::kKitchenTitle);
    const std::vector<CanvasOp> expected{C("المطبخ", 32, true),
                                         C("نسخة معادة", 24, true),
                                         kDash,
                                         C("طلب 12", 40, true),
                                         C("ORD-1001", 20),
                                         C("ترابيزة 7", 40, true),
                                         C("05/03/2026  11:07 م", 24),
                                         kDash,
                                         Rt("ملاحظات: على الباب", 32, true),
                                         kDash,
                                         Rt("2 × لاتيه", 32, true),
                                         Rt("+ حجم كبير، لبن شوفان", 24),
                                         Rt("* قليل السكر", 32, true),
                                         Rt("1 × Croissant", 32, true),
                                         kDash};
    EXPECT_EQ(describe(ops), describe(expected));
    test_support::write_png(printing::layout_ticket(o, printer(), true, printing::kKitchenTitle),
                            "ticket_kitchen_reprint");
}

// The page must let someone compare the image modes on paper, so it prints all three whatever the
// printer is set to, then names the chosen one and draws the sample in it.
TEST(TestPage, ShowsEachModeThenTheSampleInThePrintersMode) {
    PrinterDto p = printer(58);
    p.image_mode = "ESC_STAR";
    p.drawer_kick = true;
    const auto page = printing::render_test_page_job(p);
    // Copied by iterators, so zero bytes in the image data do not cut the text short.
    const std::string text(page.begin(), page.end());
    // ESC @ resets the printer and ESC a 1 centres what follows. These five bytes come first,
    // which is why the heading is expected at offset 5.
    EXPECT_EQ(text.substr(0, 5), std::string("\x1B\x40\x1B\x61\x01"));
    EXPECT_EQ(text.find("TALVIK DEVU - PRINTER TEST\nIf you can read this line,\n"), 5u);
    for (int n = 1; n <= 3; ++n) {
        EXPECT_NE(text.find("---------- METHOD " + std::to_string(n) + " ----------\n"),
                  std::string::npos);
    }
    // The printer is set to ESC_STAR, which the page calls method 2.
    EXPECT_NE(text.find("\nNow using METHOD 2\n"), std::string::npos);
    const auto sample =
        raster::frame_job(printing::layout_test_sample(p), printing::ImageMode::ESC_STAR, true);
    // Must stop the test on failure: the next line steps back from the end of the page by the
    // sample's length less 2, and on a shorter page that would land before its start.
    ASSERT_GT(page.size(), sample.size());
    // Skips the first two bytes of the separately framed sample and expects the rest to be the
    // very end of the page, so nothing may follow the sample.
    EXPECT_TRUE(std::equal(sample.begin() + 2, sample.end(), page.end() - (sample.size() - 2)));
    test_support::write_png(printing::layout_test_sample(p), "test_page_sample_58mm");
}

}  // namespace
