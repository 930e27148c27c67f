/*
 * Turns an order, a printer record and the store settings into the bytes of a print job. A page
 * passes through three steps: a canvas is made at the printer's paper width, a draw function adds
 * text, rows and rules to it from top to bottom, and raster::frame_job packs it in the printer's
 * image mode with a flag for the cash drawer. No state is kept between calls: the canvas carries
 * it, so the order of the drawing calls is the order on paper. The test page differs in joining
 * raw printer text and separately encoded canvases into one byte stream.
 */
#include "application/printing/layouts.hpp"

#include <string>

#include <fmt/format.h>

#include "application/printing/escpos.hpp"
#include "application/printing/paper_text.hpp"
#include "application/printing/printers.hpp"
#include "application/store_settings/receipt_logo.hpp"
#include "core/text.hpp"
#include "core/time_text.hpp"

namespace printing {

namespace {

using raster::Align;
using raster::Canvas;
using raster::TextStyle;

constexpr std::string_view kReprint = "نسخة معادة";

std::string_view trim(std::string_view s) { return text::trim_white_space(s); }

// A value that is present but all white space counts as absent, so no bare label is printed for
// it.
bool present_not_blank(const std::optional<std::string>& s) { return s && !trim(*s).empty(); }

TextStyle centre(float size, bool bold = false) { return {size, Align::Center, bold}; }
TextStyle right(float size, bool bold = false) { return {size, Align::Right, bold}; }

// Each line of a multi-line setting, trimmed, blank lines left out.
std::vector<std::string_view> setting_lines(std::string_view s) {
    // The views point into the setting's own text, so that text must outlive the list.
    std::vector<std::string_view> out;
    std::size_t start = 0;
    // The bound is inclusive so that the text after the last newline is read too; an empty setting
    // ends after one pass. For "A\r\n\n B", 6 characters long, end is 2, then 3, then 6, and the
    // result is "A" and "B".
    while (start <= s.size()) {
        const std::size_t end = std::min(s.find('\n', start), s.size());
        std::string_view line = s.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = trim(line);
        if (!line.empty()) out.push_back(line);
        start = end + 1;
    }
    return out;
}

// The match is exact, letter case included; any other type, an empty one too, gets the cashier
// label.
std::string_view type_label(std::string_view order_type) {
    if (order_type == "DINE_IN") return "صالة";
    if (order_type == "DELIVERY") return "توصيل";
    if (order_type == "PICKUP") return "تيك أواي";
    return "كاشير";
}

// Builds the line from the inside out: the type, then the channel in brackets, then the table.
// DINE_IN with TABLE_QR and table 5 gives "صالة (QR الترابيزة) - ترابيزة 5"; another channel adds
// no brackets.
std::string type_line(const OrderDto& order) {
    std::string line(type_label(order.order_type));
    if (order.order_channel == "ONLINE") {
        line = fmt::format("{} ({})", line, "أونلاين");
    } else if (order.order_channel == "TABLE_QR") {
        line = fmt::format("{} ({})", line, "QR الترابيزة");
    }
    if (order.table_number) line = fmt::format("{} - ترابيزة {}", line, *order.table_number);
    return line;
}

void draw_header(Canvas& c, bool reprint, const store_settings::StoreSettingsDto& s) {
    // With no logo that parses, neither the image nor its gap is drawn and the page starts at the
    // store name.
    if (const auto logo = store_settings::parse_receipt_logo(s.receipt_logo)) {
        c.logo(static_cast<std::size_t>(logo->width), static_cast<std::size_t>(logo->height),
               logo->bits);
        c.gap(4);
    }
    c.text(trim(s.store_name), centre(40, true));
    // The order of this list is the order on paper. A setting may hold several lines, and an unset
    // one leaves no empty space because setting_lines drops blanks.
    for (const std::string* block : {&s.store_phone, &s.store_address, &s.receipt_header}) {
        for (const auto line : setting_lines(*block)) c.text(line, centre(24));
    }
    if (reprint) {
        c.gap(6);
        c.text(kReprint, centre(32, true));
    }
    c.dashed_rule();
}

void draw_order_block(Canvas& c, const OrderDto& order) {
    // With a shift sequence, that number is the large heading and the order number becomes a small
    // reference below it. Without one, the order number has to be the heading.
    if (order.shift_seq) {
        c.text(fmt::format("طلب رقم {}", *order.shift_seq), centre(40, true));
        c.text(fmt::format("مرجع: {}", order.order_number), right(24));
    } else {
        c.text(fmt::format("فاتورة رقم {}", order.order_number), right(32, true));
    }
    c.text(fmt::format("التاريخ: {}", format_receipt_datetime(order.created_at)), right(24));
    c.text(type_line(order), right(24));
    if (present_not_blank(order.cashier_name)) {
        c.text(fmt::format("الكاشير: {}", *order.cashier_name), right(24));
    }
    c.dashed_rule();
}

void draw_lines(Canvas& c, const OrderDto& order, std::string_view notes_mode) {
    for (const auto& item : order.items) {
        c.row(fmt::format("{} × {}", item.quantity, item.product_name),
              format_money(item.line_total_cents), 24, true);
        if (present_not_blank(item.modifiers_summary)) {
            c.text(fmt::format("+ {}", trim(*item.modifiers_summary)), right(20));
        }
        // Item notes reach the receipt in this one mode, compared exactly; draw_ticket prints them
        // whatever the mode is.
        if (item.note && !item.note->empty() && notes_mode == "BAR_AND_RECEIPT") {
            c.text(fmt::format("* {}", *item.note), right(20));
        }
        if (item.quantity > 1) {
            c.text(fmt::format("سعر الوحدة {}", format_money(item.unit_price_cents)), right(20));
        }
    }
    c.dashed_rule();
}

// Prints the stored amounts and adds nothing up, so the paper agrees with the order record. With a
// subtotal of 9500, a discount of 500 and a total of 9000 the rows read 95.00, -5.00 and 90.00;
// with no discount the total stands alone.
void draw_totals_and_payment(Canvas& c, const OrderDto& order) {
    if (order.discount_cents > 0) {
        c.row("المجموع", format_money(order.subtotal_cents), 24, false);
        c.row("الخصم", fmt::format("-{}", format_money(order.discount_cents)), 24, false);
    }
    c.row("الإجمالي", fmt::format("{} ج.م", format_money(order.total_cents)), 32, true);
    c.rule();

    const std::string_view status = order.payment_status == "PAID" ? "مدفوع" : "غير مدفوع";
    // A split sale puts the paid status on its heading row and then one indented row per tender. A
    // single tender shares one row with the status and needs no amount, as the total is just
    // above.
    if (order.payments.size() > 1) {
        c.row("الدفع: مجزأ", status, 24, false);
        for (const auto& p : order.payments) {
            c.row(fmt::format("  {}", payment_method_label(p.payment_method)),
                  format_money(p.amount_cents), 24, false);
        }
    } else {
        // The payment record wins over the order's own method; the latter is used when no payment
        // is recorded.
        const std::string& method =
            order.payments.empty() ? order.payment_method : order.payments.front().payment_method;
        c.row(fmt::format("الدفع: {}", payment_method_label(method)), status, 24, false);
    }
}

void draw_customer(Canvas& c, const OrderDto& order) {
    // Collected before drawing so that the dashed rule appears just when there is at least one
    // line to put under it.
    std::vector<std::string> lines;
    if (order.customer_name) lines.push_back(fmt::format("العميل: {}", *order.customer_name));
    if (order.customer_phone) lines.push_back(fmt::format("الموبايل: {}", *order.customer_phone));
    if (order.delivery_address) {
        lines.push_back(fmt::format("العنوان: {}", *order.delivery_address));
    }
    if (!lines.empty()) {
        c.dashed_rule();
        for (const auto& line : lines) c.text(line, right(24));
    }
    if (present_not_blank(order.customer_notes)) {
        c.dashed_rule();
        c.text(fmt::format("ملاحظات: {}", trim(*order.customer_notes)), right(24));
    }
    // A present balance of zero is printed as 0.00; an absent one leaves out the row and its rule.
    if (order.balance_left_cents) {
        c.dashed_rule();
        c.row("رصيدك الباقي", fmt::format("{} ج.م", format_money(*order.balance_left_cents)), 24,
              true);
    }
    // Both numbers are needed, since the stamp count means nothing without its target. With 7
    // stamps and a reward after 10, the text shows 7 of 10 and 3 to go; from 10 upwards the reward
    // message replaces both lines.
    if (order.loyalty_stamps && order.loyalty_reward_after) {
        c.dashed_rule();
        const std::int64_t stamps = *order.loyalty_stamps;
        const std::int64_t after = *order.loyalty_reward_after;
        if (stamps < after) {
            c.text(fmt::format("رصيد طوابعك: {} من {}", stamps, after), centre(24, true));
            c.text(fmt::format("فاضل {} وتاخد صنف مجانًا", after - stamps), centre(24));
        } else {
            c.text("مبروك! عندك صنف مجانًا في الزيارة الجاية", centre(32, true));
        }
    }
}

void draw_footer(Canvas& c, const store_settings::StoreSettingsDto& s) {
    c.dashed_rule();
    // Tested after splitting, so a footer of nothing but blank lines also gets the default thanks.
    const auto footer = setting_lines(s.receipt_footer);
    if (footer.empty()) {
        c.text("شكراً لزيارتكم", centre(24, true));
    } else {
        for (const auto line : footer) c.text(line, centre(24));
    }
    const std::string_view whatsapp = trim(s.whatsapp_number);
    const std::string_view wallet = trim(s.wallet_number);
    // The gap is drawn once if either number is set, and the owner's name depends on the wallet
    // number, so it is never printed by itself.
    if (!whatsapp.empty() || !wallet.empty()) {
        c.gap(4);
        if (!whatsapp.empty()) c.text(fmt::format("واتساب: {}", whatsapp), centre(24, true));
        if (!wallet.empty()) {
            c.text(fmt::format("إنستاباي / فودافون كاش: {}", wallet), centre(24, true));
            const std::string_view owner = trim(s.wallet_owner_name);
            if (!owner.empty()) c.text(fmt::format("باسم: {}", owner), centre(24));
        }
    }
    const std::string_view qr = trim(s.receipt_qr_url);
    // The label belongs to the code: without an address to encode, it is left out too.
    if (!qr.empty()) {
        c.gap(6);
        c.qr(qr);
        const std::string_view label = trim(s.receipt_qr_label);
        if (!label.empty()) c.text(label, centre(24, true));
    }
    c.text("Powered by TALVIK", centre(20));
}

Canvas canvas_for(const PrinterDto& printer) {
    return Canvas(raster::width_for_paper(printer.paper_width_mm));
}

// A literal passed here becomes a view that ends at its first zero byte, so a printer command
// containing one must be appended another way.
void append(std::vector<std::uint8_t>& out, std::string_view ascii) {
    out.insert(out.end(), ascii.begin(), ascii.end());
}

}  // namespace

// The sections also divide the rules between them. Header, order block and item lines end with a
// dashed rule, while the customer parts and the footer draw theirs first, so an order with no
// customer details gets no doubled rule. Keep to this when moving or adding a section. The printer
// parameter is unnamed because nothing is taken from it: the paper width is already in the canvas.
void draw_receipt(Canvas& canvas, const OrderDto& order, const PrinterDto&, bool reprint,
                  const store_settings::StoreSettingsDto& settings) {
    draw_header(canvas, reprint, settings);
    draw_order_block(canvas, order);
    draw_lines(canvas, order, settings.item_notes_mode);
    draw_totals_and_payment(canvas, order);
    draw_customer(canvas, order);
    draw_footer(canvas, settings);
}

// Gives the drawn page before framing, so image mode and drawer play no part yet.
Canvas layout_receipt(const OrderDto& order, const PrinterDto& printer, bool reprint,
                      const store_settings::StoreSettingsDto& settings) {
    Canvas canvas = canvas_for(printer);
    draw_receipt(canvas, order, printer, reprint, settings);
    return canvas;
}

std::vector<std::uint8_t> render_receipt_job(const OrderDto& order, const PrinterDto& printer,
                                             bool reprint,
                                             const store_settings::StoreSettingsDto& settings) {
    // Only the order's own method counts: a split sale opens the drawer when its first tender
    // was cash, which is what the sale stored as the order's method.
    const bool kick = printer.drawer_kick && order.payment_method == "CASH" && !reprint;
    return raster::frame_job(layout_receipt(order, printer, reprint, settings),
                             parse_image_mode(printer.image_mode), kick);
}

// The ticket carries no prices or payment, and customer notes come before the items in large type.
// Items are not filtered by station here: each one in the order is printed, and the title is what
// tells a kitchen ticket from a bar ticket.
void draw_ticket(Canvas& c, const OrderDto& order, bool reprint, std::string_view title) {
    c.text(title, centre(32, true));
    if (reprint) c.text(kReprint, centre(24, true));
    c.dashed_rule();
    if (order.shift_seq) {
        c.text(fmt::format("طلب {}", *order.shift_seq), centre(40, true));
        c.text(order.order_number, centre(20));
    } else {
        c.text(fmt::format("طلب {}", order.order_number), centre(40, true));
    }
    // The table number takes the place of the order type; the type is printed when there is no
    // table.
    if (order.table_number) {
        c.text(fmt::format("ترابيزة {}", *order.table_number), centre(40, true));
    } else {
        c.text(type_label(order.order_type), centre(32, true));
    }
    c.text(format_receipt_datetime(order.created_at), centre(24));
    if (present_not_blank(order.customer_notes)) {
        c.dashed_rule();
        c.text(fmt::format("ملاحظات: {}", trim(*order.customer_notes)), right(32, true));
    }
    c.dashed_rule();
    for (const auto& item : order.items) {
        c.text(fmt::format("{} × {}", item.quantity, item.product_name), right(32, true));
        if (present_not_blank(item.modifiers_summary)) {
            c.text(fmt::format("+ {}", trim(*item.modifiers_summary)), right(24));
        }
        if (item.note && !item.note->empty()) {
            c.text(fmt::format("* {}", *item.note), right(32, true));
        }
    }
    c.dashed_rule();
}

Canvas layout_ticket(const OrderDto& order, const PrinterDto& printer, bool reprint,
                     std::string_view title) {
    Canvas canvas = canvas_for(printer);
    draw_ticket(canvas, order, reprint, title);
    return canvas;
}

std::vector<std::uint8_t> render_kitchen_ticket_job(const OrderDto& order,
                                                    const PrinterDto& printer, bool reprint) {
    return raster::frame_job(layout_ticket(order, printer, reprint, kKitchenTitle),
                             parse_image_mode(printer.image_mode), false);
}

std::vector<std::uint8_t> render_bar_ticket_job(const OrderDto& order, const PrinterDto& printer,
                                                bool reprint) {
    return raster::frame_job(layout_ticket(order, printer, reprint, kBarTitle),
                             parse_image_mode(printer.image_mode), false);
}

// Uses fixed items instead of an order, so it needs no sale. The amounts agree: 5000 and 4500
// cents make the 9500 of the total row, printed as 95.00.
void draw_test_sample(Canvas& c, const PrinterDto& printer) {
    c.text("فحص الطابعة", centre(40, true));
    c.text("TALVIK Café", centre(24));
    c.dashed_rule();
    c.text(fmt::format("الطابعة: {}", printer.name), right(24));
    c.text(fmt::format("عرض الورق: {} مم", printer.paper_width_mm), right(24));
    c.text(fmt::format("فتح الدرج: {}", printer.drawer_kick ? "نعم" : "لا"), right(24));
    c.dashed_rule();
    c.row("2 × قهوة تركي", format_money(5000), 24, true);
    c.row("1 × ساندوتش جبنة رومي", format_money(4500), 24, true);
    c.row("الإجمالي", fmt::format("{} ج.م", format_money(9500)), 32, true);
    c.rule();
    c.text("لو العربي ظاهر مظبوط، الطابعة جاهزة.", centre(24));
    // The current time goes through the same formatter as a receipt's, so the page also shows
    // whether clock and time zone are right.
    c.text(format_receipt_datetime(time_text::now_utc_rfc3339()), centre(20));
}

Canvas layout_test_sample(const PrinterDto& printer) {
    Canvas canvas = canvas_for(printer);
    draw_test_sample(canvas, printer);
    return canvas;
}

// Works from the simplest output to the full one: plain text first, then one image per mode, then
// the sample receipt. A printer that fails at one step still shows how far it got, and the number
// over the readable image is the mode to choose.
std::vector<std::uint8_t> render_test_page_job(const PrinterDto& printer) {
    std::vector<std::uint8_t> out;
    out.reserve(64 * 1024);
    // ESC @ resets the printer and ESC a 1 centres what follows. The reset must come first,
    // because it would clear the alignment.
    append(out, "\x1B\x40\x1B\x61\x01");
    append(out, "TALVIK DEVU - PRINTER TEST\n");
    append(out, "If you can read this line,\nthe cable and paper are OK.\n\n");
    // The position in this list plus one is the METHOD number on paper, and the closing line
    // prints the enum value plus one. The two agree as long as this list follows the order of the
    // enum.
    static constexpr ImageMode kModes[] = {ImageMode::GS_V0, ImageMode::ESC_STAR, ImageMode::GS_L};
    for (int n = 1; n <= 3; ++n) {
        append(out, fmt::format("---------- METHOD {} ----------\n", n));
        Canvas canvas = canvas_for(printer);
        canvas.text(fmt::format("الطريقة {}", n), centre(40, true));
        canvas.text("لو العربي ده واضح، اختار الرقم ده", centre(24));
        canvas.rule();
        // Image bytes alone, not a framed job: a frame's own initialise in the middle of the page
        // would reset the centring.
        const auto image = raster::encode_image(canvas, kModes[n - 1]);
        out.insert(out.end(), image.begin(), image.end());
        out.push_back('\n');
    }
    const ImageMode current = parse_image_mode(printer.image_mode);
    append(out, fmt::format("\nNow using METHOD {}\n", static_cast<int>(current) + 1));
    // The drawer flag comes straight from the printer record, with no order to check, so on a
    // drawer-kick printer this page tries the drawer as well. The copy below skips two bytes,
    // which relies on frame_job starting with a two-byte initialise.
    const auto sample =
        raster::frame_job(layout_test_sample(printer), current, printer.drawer_kick);
    // The printer was initialised at the top of the page; the sample's own initialise would
    // undo the centring for nothing.
    out.insert(out.end(), sample.begin() + 2, sample.end());
    return out;
}

}  // namespace printing
