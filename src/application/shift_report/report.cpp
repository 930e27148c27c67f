/*
 * Gathers a shift's figures, draws them as a receipt image and queues that image as a print job.
 * print_shift_report drives the chain: access check, printer lookup, gather_shift_report,
 * render_shift_report, then the job row and its audit row. ShiftReportData is the only link
 * between reading and drawing, so rendering needs no database. No transaction is opened here;
 * whether the reads and the two inserts stand together is up to the caller.
 */
#include "application/shift_report/report.hpp"

#include <fmt/format.h>

#include "application/auth/session_user.hpp"
#include "application/balance/topups.hpp"
#include "application/checkout/sale_reads.hpp"
#include "application/common/sums.hpp"
#include "application/printing/escpos.hpp"
#include "application/printing/jobs.hpp"
#include "application/printing/printers.hpp"
#include "application/shift_counts/counts.hpp"
#include "application/shift_report/layout.hpp"
#include "application/shift_report/texts.hpp"
#include "application/shifts/drawer_cash.hpp"
#include "application/shifts/drawer_movements.hpp"
#include "application/store_settings/records.hpp"
#include "application/store_settings/settings.hpp"
#include "core/app_error.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace shift_report {

namespace {

// Owner withdrawals are the cash drops whose reason the withdrawal writer starts this way.
constexpr std::string_view kOwnerWithdrawalPattern = "سحب للمالك: %";

// Forwards the layout's four operations to the receipt canvas, so the layout depends only on
// ReportPage.
class CanvasPage final : public ReportPage {
public:
    explicit CanvasPage(raster::Canvas& canvas) : canvas_(canvas) {}
    void text(std::string_view text, const raster::TextStyle& style) override {
        canvas_.text(text, style);
    }
    void row(std::string_view label, std::string_view value, float size, bool bold) override {
        canvas_.row(label, value, size, bold);
    }
    void rule() override { canvas_.rule(); }
    void dashed_rule() override { canvas_.dashed_rule(); }

private:
    // Borrowed: the canvas must outlive the page. render_shift_report declares the canvas first
    // for that reason.
    raster::Canvas& canvas_;
};

// This and checked_sub are called only inside the callback given to sums::naming_largest, which is
// why they throw on overflow and do not return a flag.
std::int64_t checked_add(std::int64_t a, std::int64_t b) {
    std::int64_t out;
    if (__builtin_add_overflow(a, b, &out)) {
        throw core::AppError::ArithmeticOverflow(core::texts::shift_report::kTotalOverflow);
    }
    return out;
}

std::int64_t checked_sub(std::int64_t a, std::int64_t b) {
    std::int64_t out;
    if (__builtin_sub_overflow(a, b, &out)) {
        throw core::AppError::ArithmeticOverflow(core::texts::shift_report::kTotalOverflow);
    }
    return out;
}

// Tells sums::row_value which table and column the value belongs to; the value itself is read from
// the statement already stepped.
constexpr sums::Rows kFloatKeptRow{"shifts", "float_kept_cents", ""};

// Sums the cash drops whose reason begins with the withdrawal prefix. The split rests on that text
// alone: if the writer's wording changed without the pattern, withdrawals would be reported as
// safe drops, because those are whatever remains of the cash drops.
std::int64_t owner_withdrawals(db::Connection& conn, std::int64_t shift_id) {
    constexpr sums::Rows kWithdrawals{"cash_drawer_movements", "amount_cents",
                                      "shift_id = ?1 AND movement_type = ?2 AND reason LIKE ?3"};
    return sums::stored_total(conn, kWithdrawals, "Shift report total overflow", shift_id,
                              shifts::movement_type_text(shifts::DrawerMovementType::CashDrop),
                              kOwnerWithdrawalPattern);
}

}  // namespace

// Orders in another status are left out, so the number can be lower than the orders rung up in the
// shift.
std::int64_t count_completed_orders(db::Connection& conn, std::int64_t shift_id) {
    return db::query_value<std::int64_t>(
               conn,
               "SELECT COUNT(*) FROM orders WHERE shift_id = ?1 AND order_status = 'COMPLETED'",
               shift_id)
        .value_or(0);
}

std::int64_t sum_payments_by_method(db::Connection& conn, std::int64_t shift_id,
                                    std::string_view method) {
    // The qualifier is essential: without shifts:: this would call itself without end.
    return shifts::sum_payments_by_method(conn, shift_id, method);
}

// Reads every stored figure first and derives the combined ones last, since the safe drops,
// variance and total sales need the drawer, withdrawals and payments already in place.
ShiftReportData gather_shift_report(db::Connection& conn, std::int64_t shift_id) {
    ShiftReportData d;
    d.shift_id = shift_id;
    {
        // The LEFT JOIN keeps a shift whose cashier has no user row. The name falls back from full
        // name to username to empty text, with an empty full name treated as missing.
        auto st = conn.cached(
            "SELECT COALESCE(NULLIF(u.full_name, ''), u.username, ''), s.status, s.opened_at, s.closed_at, "
            "s.closing_cash_actual_cents, s.float_kept_cents FROM shifts s "
            "LEFT JOIN users u ON u.id = s.cashier_id WHERE s.id = ?1");
        st.bind_all(shift_id);
        // An unknown shift id ends here, with the same error print_shift_report gives for one.
        if (!st.step()) throw core::AppError::NoActiveShiftForCheckout();
        d.cashier_name = db::column_text(st, 0);
        d.status = db::column_text(st, 1);
        d.opened_at = db::column_text(st, 2);
        d.closed_at = db::column_opt_text(st, 3);
        // For an open shift both values stay empty even if the columns hold something, and the
        // variance derived from the counted cash stays empty with them.
        if (d.status != shifts::kStatusOpen) {
            // NULL means that no cash was counted, which must stay distinct from a count of zero:
            // zero prints a row and yields a variance.
            if (!st.is_null(4))
                d.counted_cash_cents = sums::row_value(st, 4, "Shift report total overflow",
                                                       shifts::kCountedCashRow, shift_id);
            if (!st.is_null(5))
                d.float_kept_cents =
                    sums::row_value(st, 5, "Shift report total overflow", kFloatKeptRow, shift_id);
        }
    }
    d.drawer = shifts::expected_drawer_cash(conn, shift_id);
    d.owner_withdrawals_cents = owner_withdrawals(conn, shift_id);

    // Cash is not queried here because the drawer figures already hold it. A new payment method
    // needs a read here, a term in the total below and a row in the layout, or its sales go
    // unreported.
    d.card_cents = sum_payments_by_method(conn, shift_id, "CREDIT_CARD");
    d.bank_transfer_cents = sum_payments_by_method(conn, shift_id, "BANK_TRANSFER");
    d.wallet_cents = sum_payments_by_method(conn, shift_id, "WALLET");
    d.instapay_cents = sum_payments_by_method(conn, shift_id, "INSTAPAY");
    d.balance_cents = sum_payments_by_method(conn, shift_id, "BALANCE");

    // One read is split into cash and other, so both parts come from the same rows. The layout
    // takes the cash part off the drawer's pay-ins.
    const auto topups = balance::topups_by_method_for_shift(conn, shift_id);
    d.topup_cash_cents = shifts::sum_cash_payment_amounts(topups);
    d.topup_other_cents = shifts::sum_non_cash_payment_amounts(topups);

    d.completed_orders = count_completed_orders(conn, shift_id);
    d.failed_checkouts = checkout::count_failed_checkouts(conn, shift_id);
    d.material_counts = shift_counts::counts_for_shift(conn, shift_id);
    // Loaded whatever the store's setting for sold items is; the layout decides whether they are
    // printed.
    d.items = owner_details::item_sales(conn, owner_details::CompletedOrdersOfShift{shift_id});

    // Each total above fits; what they make together names the row of the largest term when
    // it does not.
    sums::naming_largest(
        conn,
        {shifts::kCountedCashRow, shifts::kOpeningFloatRow, shifts::kShiftPaymentRows,
         shifts::kShiftMovementRows},
        "Shift report total overflow",
        [&] {
            // Cash drops of 80000 cents with 50000 withdrawn by the owner leave 30000 put in the
            // safe.
            d.safe_drops_cents = checked_sub(d.drawer.cash_drops_cents, d.owner_withdrawals_cents);
            if (d.counted_cash_cents)
                d.variance_cents = checked_sub(*d.counted_cash_cents, d.drawer.expected_cash_cents);
            // Payments from prepaid balance are included and top-ups are not, so prepaid money
            // counts as a sale when it is spent and not also when it is paid in.
            d.total_sales_cents = d.drawer.cash_sales_cents;
            for (const auto cents : {d.card_cents, d.bank_transfer_cents, d.wallet_cents,
                                     d.instapay_cents, d.balance_cents})
                d.total_sales_cents = checked_add(d.total_sales_cents, cents);
        },
        shift_id);
    return d;
}

raster::Canvas render_shift_report(const ShiftReportData& data, const printing::PrinterDto& printer,
                                   const store_settings::StoreSettingsDto& settings) {
    raster::Canvas canvas(raster::width_for_paper(printer.paper_width_mm));
    CanvasPage page(canvas);
    // The printing time is taken at this point and in RFC 3339 form, as the layout requires, so
    // rendering the same data later gives a different last line.
    lay_out_shift_report(page, data, settings, time_text::now_utc_rfc3339());
    return canvas;
}

printing::PrintJobDto print_shift_report(db::Connection& conn, std::int64_t shift_id,
                                         const auth::SessionUser& user) {
    // One read answers both whether the shift exists and whose it is.
    const auto cashier_id = db::query_value<std::int64_t>(
        conn, "SELECT cashier_id FROM shifts WHERE id = ?1", shift_id);
    if (!cashier_id) throw core::AppError::NoActiveShiftForCheckout();
    // A cashier may print only their own shift; the other roles may print any.
    if (*cashier_id != user.user_id && user.role == auth::Role::Cashier) {
        throw core::AppError::AccessDenied(auth::kManagerRequired);
    }
    // Looked up before the report is gathered, because its paper width and image mode shape the
    // output, and a failure here comes before anything is written.
    const auto printer =
        printing::get_printer(conn, printing::first_enabled_printer_id(conn, "RECEIPT"));

    const auto data = gather_shift_report(conn, shift_id);
    const auto settings = store_settings::get_store_settings(conn);
    const auto canvas = render_shift_report(data, printer, settings);
    const auto bytes =
        raster::frame_job(canvas, printing::parse_image_mode(printer.image_mode), false);

    // The bytes are final once queued: a later change of the shift does not reach this job.
    const auto now = time_text::now_utc_sql();
    const auto job_id = printing::insert_print_job(conn, {.order_id = std::nullopt,
                                                          .printer_id = printer.id,
                                                          .job_type = "RECEIPT",
                                                          .idempotency_key = std::nullopt,
                                                          .payload = bytes,
                                                          .created_at = now});
    const auto reason = fmt::format("Shift report #{}", shift_id);
    // Needs the id of the job just inserted. Neither row refers to an order, so the reason text is
    // what records which shift was printed.
    printing::insert_print_audit(conn, {.print_job_id = job_id,
                                        .order_id = std::nullopt,
                                        .printer_id = printer.id,
                                        .user_id = user.user_id,
                                        .action = "SHIFT_REPORT",
                                        .reason = reason,
                                        .created_at = now});
    // Answers the job as stored, read back by its id, and not a record assembled from the values
    // above.
    return printing::get_print_job(conn, job_id);
}

}  // namespace shift_report
