/*
 * Writes one shift's figures as lines and rules on a ReportPage, from the store name down to the
 * time of printing. lay_out_shift_report fixes the order of the sections; each section draws its
 * own dashed rule, and the optional ones return before it when they have nothing to show, so they
 * leave no trace on the paper. Most totals arrive ready in ShiftReportData, and the few derived
 * here go through add, subtract and magnitude, which throw instead of wrapping. Drawing and
 * deriving are interleaved, so an exception leaves the page partly drawn.
 */
#include "application/shift_report/layout.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "application/common/helpers.hpp"
#include "application/printing/paper_text.hpp"
#include "application/shift_report/report.hpp"
#include "application/shift_report/texts.hpp"
#include "application/store_settings/records.hpp"
#include "core/app_error.hpp"

namespace shift_report {

namespace {

using raster::Align;
using raster::TextStyle;

constexpr float kBody = 24;
constexpr float kHeading = 32;
constexpr float kSmall = 20;

// The builtin reports whether the exact sum fits in 64 bits; a wrapped sum would print as an
// ordinary but wrong amount.
std::int64_t add(std::int64_t a, std::int64_t b) {
    std::int64_t out;
    if (__builtin_add_overflow(a, b, &out)) {
        throw core::AppError::ArithmeticOverflow(core::texts::shift_report::kTotalOverflow);
    }
    return out;
}

std::int64_t subtract(std::int64_t a, std::int64_t b) {
    std::int64_t out;
    if (__builtin_sub_overflow(a, b, &out)) {
        throw core::AppError::ArithmeticOverflow(core::texts::shift_report::kTotalOverflow);
    }
    return out;
}

// The smallest 64-bit value has no positive counterpart, and negating it would be undefined, so it
// is refused first.
std::int64_t magnitude(std::int64_t v) {
    if (v == std::numeric_limits<std::int64_t>::min()) {
        throw core::AppError::ArithmeticOverflow(core::texts::shift_report::kTotalOverflow);
    }
    return v < 0 ? -v : v;
}

std::string money(std::int64_t cents) { return printing::format_money(cents); }
// Adds the currency, for the summary lines; the detail rows above them print the bare amount.
std::string pounds(std::int64_t cents) { return money(cents) + " ج.م"; }

void heading(ReportPage& page, std::string_view text) {
    page.text(text, {kHeading, Align::Right, true});
}

void note(ReportPage& page, std::string_view text) {
    page.text(text, {kSmall, Align::Center, false});
}

// Lists the parts of the expected cash with their signs. The expected figure itself is taken from
// the data and not added up here, so a new kind of drawer movement needs its own row for the paper
// to add up.
void drawer_section(ReportPage& page, const ShiftReportData& d) {
    page.dashed_rule();
    heading(page, "الدرج (الكاش)");
    page.row("عهدة البداية", money(d.drawer.opening_cash_cents), kBody, false);
    page.row("+ مبيعات الكاش", money(d.drawer.cash_sales_cents), kBody, false);
    if (d.topup_cash_cents > 0)
        page.row("+ شحن رصيد (كاش)", money(d.topup_cash_cents), kBody, false);
    // Cash top-ups are contained in the pay-ins and have their own row above, so they are taken
    // off here to avoid showing them twice. With pay-ins of 50000 and top-ups of 20000 cents this
    // row shows 30000.
    page.row("+ إيداعات الدرج", money(subtract(d.drawer.cash_pay_ins_cents, d.topup_cash_cents)),
             kBody, false);
    page.row("- موردين ومصروفات", money(d.drawer.cash_pay_outs_cents), kBody, false);
    // Both are cash drops; each line names only what it sums.
    if (d.owner_withdrawals_cents > 0) {
        page.row("- سحب للمالك", money(d.owner_withdrawals_cents), kBody, false);
    }
    if (d.safe_drops_cents > 0) {
        page.row("- إيداع في الخزنة", money(d.safe_drops_cents), kBody, false);
    }
    page.row("- مرتجعات كاش", money(d.drawer.cash_refunds_cents), kBody, false);
    page.rule();
    page.row("المتوقع في الدرج", pounds(d.drawer.expected_cash_cents), kBody, true);
    // Empty while the shift is open, which drops the counted, kept and handed-over rows together.
    if (d.counted_cash_cents) {
        page.row("المعدود فعلاً", pounds(*d.counted_cash_cents), kBody, true);
        // Nested under the counted cash because the amount handed over is derived from it: 100000
        // counted with 30000 kept gives 70000. A kept float of zero prints neither row.
        if (d.float_kept_cents && *d.float_kept_cents > 0) {
            page.row("متروك للوردية الجاية", money(*d.float_kept_cents), kBody, false);
            page.row("اتسلّم للمالك", money(subtract(*d.counted_cash_cents, *d.float_kept_cents)),
                     kBody, true);
        }
    }
    if (d.variance_cents) {
        const auto v = *d.variance_cents;
        // The label carries the sign and the amount is printed without it: -500 cents appears as a
        // shortage of 500. A variance of exactly zero still gets a row, with the neutral label.
        page.row(v < 0 ? "عجز" : v > 0 ? "زيادة" : "الفارق", pounds(magnitude(v)), kHeading, true);
    }
}

// The total is the one gathered with the data, not a sum of the printed rows.
void sales_section(ReportPage& page, const ShiftReportData& d) {
    page.dashed_rule();
    heading(page, "المبيعات بطريقة الدفع");
    page.row("كاش", money(d.drawer.cash_sales_cents), kBody, false);
    page.row("فيزا", money(d.card_cents), kBody, false);
    page.row("تحويل بنكي", money(d.bank_transfer_cents), kBody, false);
    page.row("فودافون كاش / محافظ", money(d.wallet_cents), kBody, false);
    page.row("إنستاباي", money(d.instapay_cents), kBody, false);
    // Unlike the other methods, which print even at zero, prepaid balance appears only when it was
    // used.
    if (d.balance_cents > 0) page.row("رصيد مدفوع مقدمًا", money(d.balance_cents), kBody, false);
    page.rule();
    page.row("إجمالي المبيعات", pounds(d.total_sales_cents), kHeading, true);
    note(page, "(كل طرق الدفع - للمعرفة بس)");
}

void topup_section(ReportPage& page, const ShiftReportData& d) {
    // Once either kind of top-up is present both rows print, a zero included. The cash row is the
    // same money as the top-up row of the drawer section, not an addition to it.
    if (add(d.topup_cash_cents, d.topup_other_cents) <= 0) return;
    page.dashed_rule();
    heading(page, "شحن رصيد العملاء");
    page.row("كاش (في الدرج)", money(d.topup_cash_cents), kBody, false);
    page.row("تحويل / فيزا", money(d.topup_other_cents), kBody, false);
    note(page, "(فلوس مقدمة للعملاء، مش مبيعات)");
}

// A product's totals over its variants. The pointer borrows from the report data, so the data must
// stay alive and unchanged while the lines are in use; sorting moves only these small records.
struct ProductLine {
    const owner_details::ProductSalesDetailDto* product;
    std::int64_t quantity = 0;
    std::int64_t total_cents = 0;
};

void items_section(ReportPage& page, const ShiftReportData& d, std::string_view mode) {
    // "OFF" drops the section and "DETAILED" adds variants and add-ons; any other setting value
    // gives one line per product.
    if (mode == "OFF" || d.items.empty()) return;
    std::vector<ProductLine> lines;
    std::int64_t pieces = 0;
    for (const auto& p : d.items) {
        ProductLine line{&p};
        // Variants sold 2 and 3 times make a line of 5. Add-ons enter neither the quantity, the
        // amount nor the count of pieces.
        for (const auto& v : p.variants) {
            line.quantity = add(line.quantity, v.quantity);
            line.total_cents = add(line.total_cents, v.sales_cents);
        }
        pieces = add(pieces, line.quantity);
        lines.push_back(line);
    }
    // Best sellers first; equal quantities fall back to the name in byte order, so ties do not
    // depend on the order of the query.
    std::ranges::sort(lines, [](const ProductLine& a, const ProductLine& b) {
        if (a.quantity != b.quantity) return a.quantity > b.quantity;
        return a.product->name < b.product->name;
    });

    page.dashed_rule();
    heading(page, "الأصناف المباعة في الوردية");
    const bool detailed = mode == "DETAILED";
    for (const auto& line : lines) {
        page.row(fmt::format("{} × {}", line.quantity, line.product->name), money(line.total_cents),
                 kBody, true);
        if (!detailed) continue;
        for (const auto& v : line.product->variants) {
            const auto summary = helpers::trim_white_space(v.label);
            // A variant with a blank label gets no line of its own, though its quantity and amount
            // are already in the product's line.
            if (summary.empty()) continue;
            page.row(fmt::format("   {} × {}", v.quantity, summary), money(v.sales_cents), kSmall,
                     false);
        }
        for (const auto& a : line.product->addons) {
            page.text(fmt::format("   + {} × {}", a.quantity, a.name),
                      {kSmall, Align::Right, false});
        }
    }
    page.rule();
    page.row("إجمالي القطع", std::to_string(pieces), kBody, true);
    note(page, "(قبل خصم الفاتورة، ومن غير المرتجعات)");
}

void materials_section(ReportPage& page, const ShiftReportData& d) {
    if (d.material_counts.empty()) return;
    page.dashed_rule();
    heading(page, "عدّ الخامات");
    for (const auto& c : d.material_counts) {
        page.text(c.name, {kBody, Align::Right, true});
        page.row("  المعدود", quantity_text(c.counted_milli), kBody, false);
        page.row("  المفروض", quantity_text(c.system_milli), kBody, false);
        // A matching count prints only the counted and expected rows. With 10000 expected and 8500
        // counted the third row is a shortage of 1.5.
        if (c.diff_milli != 0) {
            page.row(c.diff_milli < 0 ? "  ناقص" : "  زيادة",
                     quantity_text(magnitude(c.diff_milli)), kBody, true);
        }
    }
}

}  // namespace

std::string quantity_text(std::int64_t milli) {
    const bool negative = milli < 0;
    // Converted to unsigned before negating, which is well defined even for the smallest 64-bit
    // value.
    const auto m =
        negative ? -static_cast<std::uint64_t>(milli) : static_cast<std::uint64_t>(milli);
    // The sign is written separately because the whole part can be zero: -40 has to become
    // "-0.04".
    std::string out = fmt::format("{}{}", negative ? "-" : "", m / 1000);
    if (const auto fraction = m % 1000; fraction != 0) {
        // Padding to three digits keeps the place value: for 1040 the fraction 40 becomes "040",
        // then "04", giving "1.04". The fraction is not zero here, so the trimming loop always
        // meets a digit to stop at.
        auto digits = fmt::format("{:03}", fraction);
        while (digits.back() == '0') digits.pop_back();
        out += "." + digits;
    }
    return out;
}

void lay_out_shift_report(ReportPage& page, const ShiftReportData& d,
                          const store_settings::StoreSettingsDto& settings,
                          std::string_view printed_at) {
    // A store name that is empty or only white space prints no line, not a blank one.
    if (const auto name = helpers::trim_white_space(settings.store_name); !name.empty()) {
        page.text(name, {kHeading, Align::Center, true});
    }
    page.text(fmt::format("تقرير وردية رقم {}", d.shift_id), {40, Align::Center, true});
    if (d.status == shifts::kStatusOpen) {
        page.text("(الوردية لسه مفتوحة)", {kBody, Align::Center, true});
    }
    page.dashed_rule();
    page.text(fmt::format("الكاشير: {}", d.cashier_name), {kBody, Align::Right, true});
    page.text(fmt::format("الفتح: {}", printing::format_receipt_datetime(d.opened_at)),
              {kBody, Align::Right, false});
    if (d.closed_at) {
        page.text(fmt::format("القفل: {}", printing::format_receipt_datetime(*d.closed_at)),
                  {kBody, Align::Right, false});
    }
    page.text(fmt::format("عدد الطلبات: {}", d.completed_orders), {kBody, Align::Right, false});

    drawer_section(page, d);
    sales_section(page, d);
    topup_section(page, d);
    items_section(page, d, settings.shift_report_items);
    materials_section(page, d);

    if (d.failed_checkouts > 0) {
        page.dashed_rule();
        page.text(fmt::format("محاولات بيع فشلت: {}", d.failed_checkouts),
                  {kBody, Align::Right, true});
    }
    page.dashed_rule();
    // Passes through the same formatter as the opening and closing times, so the times on the
    // paper share one format.
    page.text(fmt::format("اتطبع: {}", printing::format_receipt_datetime(printed_at)),
              {kSmall, Align::Center, false});
}

}  // namespace shift_report
