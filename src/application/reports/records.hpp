/*
 * Holds the finished report as plain values: a top record of totals, with vectors of row records
 * below it, where each type carries its own list of JSON keys. A list pairs each key with a
 * pointer to member. The using-declaration of to_json puts core's converter into this namespace,
 * where argument-dependent lookup finds it for these types. Nothing here computes or checks a
 * figure, so the code that fills a record must keep derived values in step with their parts.
 * Amounts are whole cents in 64-bit integers, 1250 for 12.50.
 */
#pragma once
// The profit report record and its rows. Its JSON form, keys and their order, is also what the
// online platform receives, so the field lists below are a wire format.

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "core/fields.hpp"

namespace reports {

using core::field;
using core::to_json;

// One line of a grouped total. The same shape serves expense categories, hours, channels, payments
// and cashiers, so what key and orders mean depends on the vector that holds the row.
struct ReportBreakdownRowDto {
    std::string key{};
    std::string label{};
    std::int64_t orders = 0;  // the orders, payments or expenses counted in the row
    std::int64_t amount_cents = 0;

    // Compares the data members in declaration order; the static field list takes no part.
    bool operator==(const ReportBreakdownRowDto&) const = default;
    // The initializer is evaluated before the class is complete, so a member has to be declared
    // above this list to be named in it. A member added without an entry here still counts in
    // equality but stays out of the JSON.
    static constexpr auto fields = std::tuple{
        field("key", &ReportBreakdownRowDto::key), field("label", &ReportBreakdownRowDto::label),
        field("orders", &ReportBreakdownRowDto::orders),
        field("amountCents", &ReportBreakdownRowDto::amount_cents)};
};

struct ReportDayRowDto {
    std::string date{};  // a local day, "%Y-%m-%d"
    std::int64_t orders = 0;
    // Can be negative: a day with 2000 of orders and 3000 of refunds gives -1000.
    std::int64_t net_sales_cents = 0;  // the day's order totals minus the day's refunds
    std::int64_t cogs_cents = 0;       // the product cost of the day's orders

    bool operator==(const ReportDayRowDto&) const = default;
    static constexpr auto fields =
        std::tuple{field("date", &ReportDayRowDto::date), field("orders", &ReportDayRowDto::orders),
                   field("netSalesCents", &ReportDayRowDto::net_sales_cents),
                   field("cogsCents", &ReportDayRowDto::cogs_cents)};
};

// One product's sales in the period. Rows are identified by product_id, not by name: the name is
// display text, and for a deleted product 42 it is just "#42".
struct ProductProfitRowDto {
    std::int64_t product_id = 0;
    std::string name{};      // "#<id>" when the product row is gone
    std::string category{};  // empty without a category
    std::int64_t quantity = 0;
    std::int64_t sales_cents = 0;
    std::int64_t cost_cents = 0;
    std::int64_t profit_cents = 0;
    // Needed beside cost_cents, where a 0 alone does not tell a missing cost from a cost of
    // nothing. classify_menu leaves rows without a cost unclassified.
    bool has_cost = false;
    // STAR is popular and profitable, PLOWHORSE popular only, PUZZLE profitable only, DOG neither.
    // With an average quantity of 20 the popularity bar is 14, so 14 sold passes and 13 does not.
    std::string menu_class{};  // "STAR", "PLOWHORSE", "PUZZLE", "DOG", or empty: not classified

    bool operator==(const ProductProfitRowDto&) const = default;
    static constexpr auto fields =
        std::tuple{field("productId", &ProductProfitRowDto::product_id),
                   field("name", &ProductProfitRowDto::name),
                   field("category", &ProductProfitRowDto::category),
                   field("quantity", &ProductProfitRowDto::quantity),
                   field("salesCents", &ProductProfitRowDto::sales_cents),
                   field("costCents", &ProductProfitRowDto::cost_cents),
                   field("profitCents", &ProductProfitRowDto::profit_cents),
                   field("hasCost", &ProductProfitRowDto::has_cost),
                   field("menuClass", &ProductProfitRowDto::menu_class)};
};

// The cash count of one shift. With 50000 expected, 49500 counted and 10000 kept as float, the
// variance is -500 and 39500 is handed over; a negative variance is a shortage.
struct ShiftReportRowDto {
    std::int64_t shift_id = 0;
    std::string cashier{};  // "—" when no user row matches
    std::string opened_at{};
    std::string closed_at{};
    std::int64_t opening_cash_cents = 0;
    std::int64_t expected_cash_cents = 0;
    std::int64_t actual_cash_cents = 0;
    std::int64_t variance_cents = 0;  // actual - expected
    std::int64_t float_kept_cents = 0;
    std::int64_t handed_over_cents = 0;  // actual - float kept

    bool operator==(const ShiftReportRowDto&) const = default;
    static constexpr auto fields =
        std::tuple{field("shiftId", &ShiftReportRowDto::shift_id),
                   field("cashier", &ShiftReportRowDto::cashier),
                   field("openedAt", &ShiftReportRowDto::opened_at),
                   field("closedAt", &ShiftReportRowDto::closed_at),
                   field("openingCashCents", &ShiftReportRowDto::opening_cash_cents),
                   field("expectedCashCents", &ShiftReportRowDto::expected_cash_cents),
                   field("actualCashCents", &ShiftReportRowDto::actual_cash_cents),
                   field("varianceCents", &ShiftReportRowDto::variance_cents),
                   field("floatKeptCents", &ShiftReportRowDto::float_kept_cents),
                   field("handedOverCents", &ShiftReportRowDto::handed_over_cents)};
};

// The whole report of a period. Both end days are included, so a report of one day has the same
// text in from and to.
struct ProfitReportDto {
    std::string from{};  // as the caller gave them
    std::string to{};
    std::int64_t orders_count = 0;
    std::int64_t gross_sales_cents = 0;
    std::int64_t discounts_cents = 0;
    std::int64_t refunds_cents = 0;
    std::int64_t net_sales_cents = 0;
    std::int64_t average_ticket_cents = 0;
    std::int64_t cogs_cents = 0;
    std::int64_t gross_profit_cents = 0;
    std::int64_t waste_cents = 0;
    std::int64_t stocktake_shortage_cents = 0;
    std::int64_t expenses_cents = 0;
    std::int64_t payroll_cents = 0;
    std::int64_t net_profit_cents = 0;
    std::vector<ReportBreakdownRowDto> expenses_by_category{};
    std::vector<ReportDayRowDto> by_day{};
    // hour_rows supplies 24 rows for this shape, so an hour without orders can still appear with
    // zeros.
    std::vector<ReportBreakdownRowDto> by_hour{};
    std::vector<ReportBreakdownRowDto> by_channel{};
    std::vector<ReportBreakdownRowDto> by_payment{};
    std::vector<ReportBreakdownRowDto> by_cashier{};
    std::vector<ProductProfitRowDto> products{};
    std::int64_t products_without_cost = 0;
    std::vector<ShiftReportRowDto> shifts{};
    std::int64_t purchases_received_cents = 0;  // for information, not part of the profit
    std::int64_t supplier_payments_cents = 0;   // the same

    // Goes through the vectors element by element, so two reports with the same rows in a
    // different order are not equal.
    bool operator==(const ProfitReportDto&) const = default;
    // Nested rows are written through their own field lists, so changing a key in a row type
    // changes this record's JSON too.
    static constexpr auto fields =
        std::tuple{field("from", &ProfitReportDto::from),
                   field("to", &ProfitReportDto::to),
                   field("ordersCount", &ProfitReportDto::orders_count),
                   field("grossSalesCents", &ProfitReportDto::gross_sales_cents),
                   field("discountsCents", &ProfitReportDto::discounts_cents),
                   field("refundsCents", &ProfitReportDto::refunds_cents),
                   field("netSalesCents", &ProfitReportDto::net_sales_cents),
                   field("averageTicketCents", &ProfitReportDto::average_ticket_cents),
                   field("cogsCents", &ProfitReportDto::cogs_cents),
                   field("grossProfitCents", &ProfitReportDto::gross_profit_cents),
                   field("wasteCents", &ProfitReportDto::waste_cents),
                   field("stocktakeShortageCents", &ProfitReportDto::stocktake_shortage_cents),
                   field("expensesCents", &ProfitReportDto::expenses_cents),
                   field("payrollCents", &ProfitReportDto::payroll_cents),
                   field("netProfitCents", &ProfitReportDto::net_profit_cents),
                   field("expensesByCategory", &ProfitReportDto::expenses_by_category),
                   field("byDay", &ProfitReportDto::by_day),
                   field("byHour", &ProfitReportDto::by_hour),
                   field("byChannel", &ProfitReportDto::by_channel),
                   field("byPayment", &ProfitReportDto::by_payment),
                   field("byCashier", &ProfitReportDto::by_cashier),
                   field("products", &ProfitReportDto::products),
                   field("productsWithoutCost", &ProfitReportDto::products_without_cost),
                   field("shifts", &ProfitReportDto::shifts),
                   field("purchasesReceivedCents", &ProfitReportDto::purchases_received_cents),
                   field("supplierPaymentsCents", &ProfitReportDto::supplier_payments_cents)};
};

}  // namespace reports
