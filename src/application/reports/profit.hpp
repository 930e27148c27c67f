#pragma once
// The owner's profit report of a period of local days: the builder that reads what the sale,
// stock, expense, payroll and purchasing features wrote, the menu classes, and the report
// service behind the report commands.
//
// The builder only reads and opens no transaction; the rows are joined in memory. The orders and
// what hangs on them are read on read-only connections beside the caller's where they can be
// had, a long period in stretches side by side.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "application/reports/records.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace db {
class Connection;
}  // namespace db

namespace sums {
struct Rows;
}  // namespace sums

namespace reports {

// The report of the days `from` to `to` (both "%Y-%m-%d", both included), local days and hours
// at the offset; every menuClass is empty. Throws core::AppError::Validation (the period),
// DamagedStoredRow (a total beyond 64 bits, naming the stored row to correct where one keeps
// it from being formed; ArithmeticOverflow where none does) or Database.
ProfitReportDto build_profit_report(db::Connection& conn, std::string_view from,
                                    std::string_view to, std::int32_t utc_offset_seconds);

// Sets menuClass on the costed rows that sold: popular at 70 % of the average quantity or more,
// profitable at the average unit profit or more. Other rows keep the empty class.
void classify_menu(std::vector<ProductProfitRowDto>& products);

// The owner, or a role holding the screen "REPORTS" (else core::AppError::AccessDenied); then
// the report with its menu classes.
ProfitReportDto profit_report(db::Connection& conn, const auth::SessionUser& user,
                              std::string_view from, std::string_view to,
                              std::int32_t utc_offset_seconds);

// The cost value of sold goods put back into stock by returns in [start_utc, end_utc).
std::int64_t returns_inventory_value(db::Connection& conn, const std::string& start_utc,
                                     const std::string& end_utc);

// What the report totals over stored rows, by table, term and rows.
std::span<const sums::Rows> summed_rows();

// A breakdown being gathered, by key in ascending byte order.
using Breakdown = std::map<std::string, ReportBreakdownRowDto, std::less<>>;

// The key's row, made at its first use with that label: one more counted and the amount added.
void add_to_breakdown(Breakdown& breakdown, std::string_view key, std::string_view label,
                      std::int64_t amount_cents);
// The rows by key, then stably by amount, largest first.
std::vector<ReportBreakdownRowDto> sorted_breakdown(const Breakdown& breakdown);
// 24 empty rows for the local hours 0 to 23, keyed "0" … "23", labelled "12 ص" … "11 م".
std::vector<ReportBreakdownRowDto> hour_rows();

}  // namespace reports
