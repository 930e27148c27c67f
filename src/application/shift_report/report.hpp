#pragma once
// The printed shift report: who may print it, the figures gathered from the shift's rows, the
// Arabic paper layout on the receipt printer's canvas, and the finished job put in the queue.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "application/owner_details/item_sales.hpp"
#include "application/printing/canvas.hpp"
#include "application/printing/records.hpp"
#include "application/shift_counts/records.hpp"
#include "application/shifts/records.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace db {
class Connection;
}  // namespace db

namespace store_settings {
struct StoreSettingsDto;
}  // namespace store_settings

namespace shift_report {

// The figures of one shift as the paper shows them. In-process only; money in cents.
struct ShiftReportData {
    std::int64_t shift_id = 0;
    std::string cashier_name;  // full name, else user name, else empty
    std::string status;
    std::string opened_at;
    std::optional<std::string> closed_at;
    std::optional<std::int64_t> counted_cash_cents;  // a closed shift only
    std::optional<std::int64_t> variance_cents;      // counted - expected, with the count
    std::optional<std::int64_t> float_kept_cents;    // a closed shift only
    shifts::ExpectedDrawerCash drawer;               // as the rows stand now
    // The drawer's drops split by who took the cash: the owner, or the safe.
    std::int64_t owner_withdrawals_cents = 0;
    std::int64_t safe_drops_cents = 0;
    std::int64_t card_cents = 0;
    std::int64_t bank_transfer_cents = 0;
    std::int64_t wallet_cents = 0;
    std::int64_t instapay_cents = 0;
    std::int64_t balance_cents = 0;
    std::int64_t topup_cash_cents = 0;
    std::int64_t topup_other_cents = 0;
    std::int64_t total_sales_cents = 0;  // every tender, cash included
    std::int64_t completed_orders = 0;
    std::int64_t failed_checkouts = 0;
    std::vector<shift_counts::MaterialCountDto> material_counts;
    std::vector<owner_details::ProductSalesDetailDto> items;
};

// Any role may print its own shift; an owner or manager any shift. Queues one new RECEIPT job
// on the first enabled receipt printer, with its print-audit row (whose failure is dropped),
// and answers the job. Throws core::AppError::NoActiveShiftForCheckout (no such shift),
// AccessDenied, NoEnabledPrinterForRole, the errors of the expected cash, Database.
printing::PrintJobDto print_shift_report(db::Connection& conn, std::int64_t shift_id,
                                         const auth::SessionUser& user);

// Every sum is checked: core::AppError::ArithmeticOverflow rather than a wrapped figure.
ShiftReportData gather_shift_report(db::Connection& conn, std::int64_t shift_id);

// 384 dots wide for paper below 59 mm, else 576.
raster::Canvas render_shift_report(const ShiftReportData& data, const printing::PrinterDto& printer,
                                   const store_settings::StoreSettingsDto& settings);

std::int64_t count_completed_orders(db::Connection& conn, std::int64_t shift_id);
std::int64_t sum_payments_by_method(db::Connection& conn, std::int64_t shift_id,
                                    std::string_view method);

}  // namespace shift_report
