/*
 * Gathers what an owner should look at in a period: tills that closed over or under, materials
 * short at the count, payments changed after the fact, large amounts out of the drawer and sales
 * that failed. build_owner_alerts turns the bounds and the offset into a Period, hands it to one
 * builder per source, and sorts what they appended to the shared list. Each builder runs its query
 * through period_statement, applies its thresholds and writes the Arabic title and detail. Ids are
 * made from the kind and the ids or text of the source rows, so the same rows give the same ids on
 * the next call.
 */
#include "application/alerts/owner_alerts.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "application/common/order_rows.hpp"
#include "application/common/sums.hpp"
#include "application/shift_counts/counts.hpp"
#include "core/sqlite_time.hpp"
#include "domain/money.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace alerts {

namespace {

// Passed to every checked sum, difference and negation below, so that an amount past 64 bits is
// refused with this message and does not wrap.
constexpr const char* kOverflow = "Owner alert amount exceeds i64 bounds";

// Thresholds, in cents.
constexpr std::int64_t kVarianceFrom = 10000;
// Both variance limits are compared with the size of the difference, whatever its sign: 9,999 is
// not reported, 10,000 is MEDIUM and 50,000 is HIGH.
constexpr std::int64_t kVarianceHighFrom = 50000;
// Bound as ?4 of kDrawerMovements; smaller expenses and cash drops are left out by the query
// itself.
constexpr std::int64_t kPayoutFrom = 50000;
// Bound as ?5 of kDrawerMovements, the lower bar that cash returns have to reach.
constexpr std::int64_t kCashRefundFrom = 10000;
// Negative because a shortage's cost difference is negative: -10,000 and -12,000 are both HIGH,
// -9,999 is not on its cost alone.
constexpr std::int64_t kShortageHighCost = -10000;  // a diff_cost_cents at or below
constexpr std::int64_t kShortageHighEstimate = 20000;

// Every query keeps the rows whose time, read through datetime() (times are stored in two
// forms), lies in [?1, ?2), and gives it as `at` (UTC, "Z") and as its local day (?3).
#define ALERT_AT(column) "strftime('%Y-%m-%dT%H:%M:%SZ', datetime(" column "))"
#define ALERT_DAY(column) "date(datetime(" column "), ?3)"
// The start counts and the end does not, so two periods that meet at a bound never both take the
// same row. The bounds are compared as text with what datetime() returns, so they have to come in
// its form, "YYYY-MM-DD HH:MM:SS": a "T" in place of the space would sort differently. A row whose
// time is null or unreadable matches no period.
#define ALERT_IN_PERIOD(column) "datetime(" column ") >= ?1 AND datetime(" column ") < ?2"

// clang-format off
// The difference is formed here, not by SQLite, so that one that leaves 64 bits names its row.
constexpr std::string_view kVariances =
    "SELECT s.id, COALESCE(u.full_name, '—'), " ALERT_AT("s.closed_at") ", "
    ALERT_DAY("s.closed_at") ", s.closing_cash_actual_cents, s.expected_cash_cents "
    "FROM shifts s LEFT JOIN users u ON u.id = s.cashier_id "
    "WHERE s.status = 'CLOSED' AND " ALERT_IN_PERIOD("s.closed_at") " "
    "AND s.closing_cash_actual_cents IS NOT NULL AND s.expected_cash_cents IS NOT NULL";

// One row per shift: its counts may carry different times (a material counted again), and the
// latest shortage of the period stands for them all.
constexpr std::string_view kShortShifts =
    "SELECT c.shift_id, COALESCE(u.full_name, '—'), " ALERT_AT("MAX(datetime(c.created_at))")
    ", " ALERT_DAY("MAX(datetime(c.created_at))") " "
    "FROM shift_material_counts c JOIN shifts sh ON sh.id = c.shift_id "
    "LEFT JOIN users u ON u.id = sh.cashier_id "
    "WHERE c.diff_milli < 0 AND " ALERT_IN_PERIOD("c.created_at") " GROUP BY c.shift_id";

// The order is matched by its id written as text; the integer comparison lets its key find it.
constexpr std::string_view kPaymentChanges =
    "SELECT a.id, a.details_json, " ALERT_AT("a.created_at") ", " ALERT_DAY("a.created_at") ", "
    "COALESCE(u.full_name, '—'), o.order_number, o.shift_id "
    "FROM audit_logs a LEFT JOIN users u ON u.id = a.user_id "
    "LEFT JOIN orders o ON o.id = CAST(a.entity_id AS INTEGER) "
    "AND CAST(o.id AS TEXT) = a.entity_id "
    "WHERE a.action = 'PAYMENT_METHOD_CHANGED' AND " ALERT_IN_PERIOD("a.created_at");

// The only query with limits of its own, ?4 and ?5, which drawer_movements binds after the three
// common ones.
constexpr std::string_view kDrawerMovements =
    "SELECT m.id, m.shift_id, m.movement_type, m.amount_cents, m.reason, "
    ALERT_AT("m.created_at") ", " ALERT_DAY("m.created_at") ", COALESCE(u.full_name, '—') "
    "FROM cash_drawer_movements m LEFT JOIN users u ON u.id = m.authorized_by "
    "WHERE ((m.movement_type IN ('PAY_OUT_EXPENSE', 'CASH_DROP') AND m.amount_cents >= ?4) "
    "OR (m.movement_type = 'CASH_RETURN' AND m.amount_cents >= ?5)) "
    "AND " ALERT_IN_PERIOD("m.created_at");

// One row per shift named by the failed attempts.
constexpr std::string_view kFailedSales =
    "SELECT a.entity_id, COUNT(*), " ALERT_AT("MAX(datetime(a.created_at))") ", "
    ALERT_DAY("MAX(datetime(a.created_at))") ", COALESCE(u.full_name, '—') "
    "FROM audit_logs a "
    "LEFT JOIN shifts sh ON sh.id = CAST(a.entity_id AS INTEGER) "
    "AND CAST(sh.id AS TEXT) = a.entity_id "
    "LEFT JOIN users u ON u.id = sh.cashier_id "
    "WHERE a.action = 'CHECKOUT_FAILED' AND a.entity_id IS NOT NULL "
    "AND " ALERT_IN_PERIOD("a.created_at") " GROUP BY a.entity_id";
// clang-format on

#undef ALERT_IN_PERIOD
#undef ALERT_DAY
#undef ALERT_AT

// Holds the bounds by reference, so the strings given to build_owner_alerts must outlive it; they
// do, as it lives only within that call.
struct Period {
    const std::string& start_utc;
    const std::string& end_utc;
    // The shift from UTC to the local clock, bound as ?3. With an offset of 7,200 seconds a row at
    // 22:30 UTC gets the next day as its date, while its `at` stays in UTC. One offset serves the
    // whole period.
    std::string modifier;
};

// Binds ?1 to ?3, which mean the same in all the queries here; a new query has to keep that
// numbering and start its own parameters at ?4.
db::Statement period_statement(db::Connection& conn, std::string_view sql, const Period& p) {
    auto st = conn.cached(sql);
    st.bind(1, p.start_utc).bind(2, p.end_utc).bind(3, p.modifier);
    return st;
}

// The negation is checked because the lowest 64-bit value has no positive counterpart.
std::int64_t magnitude(std::int64_t cents) {
    return cents < 0 ? helpers::checked_sub(0, cents, kOverflow) : cents;
}

// An amount of the titles: never negative, the whole pounds alone when there are no piastres.
std::string amount_text(std::int64_t cents) { return money::format_cents(magnitude(cents)); }

// Names the table and the expression for the sums helpers, so that a shift whose figures do not
// fit can be told by its row.
constexpr sums::Rows kVariance{"shifts", "closing_cash_actual_cents - expected_cash_cents", ""};

// The one builder that takes `skip`: a shift whose difference cannot be formed may be passed over
// without losing the others.
void shift_variances(db::Connection& conn, const Period& p, std::vector<OwnerAlertDto>& out,
                     const sums::Skip& skip) {
    auto st = period_statement(conn, kVariances, p);
    while (st.step()) {
        const auto shift = db::column_int64(st, 0);
        std::int64_t v = 0;
        std::int64_t size = 0;
        // Reading the two amounts, subtracting them and taking the size all happen inside the
        // guard, since each can overflow. When it answers false, v and size may be unset and must
        // not be used.
        const bool read = sums::or_skip(skip, fmt::format("alert SHIFT_VARIANCE:{}", shift), [&] {
            v = sums::of_row(kOverflow, kVariance, shift, [&] {
                return helpers::checked_sub(sums::row_value(st, 4, kOverflow, kVariance, shift),
                                            sums::row_value(st, 5, kOverflow, kVariance, shift),
                                            kOverflow);
            });
            // Checked apart from the difference: v may fit in 64 bits when its size does not.
            size = sums::of_row(kOverflow, kVariance, shift, [&] { return magnitude(v); });
        });
        // A count of 48,000 against 60,000 expected gives v = -12,000 and size = 12,000: reported,
        // as a MEDIUM shortage. Past this line v is never 0, so what is not over is short.
        if (!read || size < kVarianceFrom) continue;
        auto cashier = db::column_text(st, 1);
        const bool over = v > 0;
        out.push_back({
            .id = fmt::format("SHIFT_VARIANCE:{}", shift),
            .kind = "SHIFT_VARIANCE",
            .severity = size >= kVarianceHighFrom ? "HIGH" : "MEDIUM",
            .date = db::column_text(st, 3),
            .at = db::column_text(st, 2),
            .shift_id = shift,
            .cashier = cashier,
            .amount_cents = v,
            .title = fmt::format("{} {} ج.م في وردية #{}", over ? "زيادة" : "عجز", amount_text(v),
                                 shift),
            .detail = over ? fmt::format("الدرج فيه أكتر من المتوقع في وردية {}: فلوس دخلت من غير "
                                         "ما تتسجل، أو فلوس اتسجلت إنها خرجت وما خرجتش.",
                                         cashier)
                           : fmt::format("الدرج فيه أقل من المتوقع في وردية {}.", cashier),
        });
    }
}

// Any unit other than G and PCS is worded as millilitres, so a new base unit needs its own case
// here.
std::string_view unit_word(std::string_view base_unit) {
    if (base_unit == "G") return "جرام";
    if (base_unit == "PCS") return "قطعة";
    return "مل";
}

// Missing milli-units as base units: whole units bare, else the nearest tenth (halves up).
std::string quantity_text(std::int64_t missing_milli) {
    // Takes a positive amount: 2,000 gives "2", 1,250 gives 13 tenths, so "1.3", and 1,999 rounds
    // up to 20 tenths, so "2.0".
    if (missing_milli % 1000 == 0) return std::to_string(missing_milli / 1000);
    const auto tenths = (missing_milli + 50) / 100;
    return fmt::format("{}.{}", tenths / 10, tenths % 10);
}

// Works in two steps: the query finds the shifts with a shortage in the period, then each one's
// counts are read by shift and give one alert per short material.
void material_shortages(db::Connection& conn, const Period& p, std::vector<OwnerAlertDto>& out) {
    struct ShortShift {
        std::int64_t shift = 0;
        std::string cashier, at, date;
    };
    // Filled in a scope of its own, so that the statement is gone before the loop below runs more
    // queries on the connection.
    std::vector<ShortShift> shifts;
    {
        auto st = period_statement(conn, kShortShifts, p);
        while (st.step()) {
            shifts.push_back({db::column_int64(st, 0), db::column_text(st, 1),
                              db::column_text(st, 2), db::column_text(st, 3)});
        }
    }
    for (const auto& s : shifts) {
        // Asked by shift alone, without the period, so the alerts take their time and day from the
        // query's row, the same for all of a shift's materials.
        for (auto count : shift_counts::counts_for_shift(conn, s.shift)) {
            if (count.diff_milli >= 0) continue;
            count = shift_counts::estimate_unrecorded_sales(conn, std::move(count));
            // No estimate counts as 0, which below means that the alert falls back to the cost.
            const auto est = count.est_unrecorded_sales_cents.value_or(0);
            // Turns the negative cost difference into a positive amount: -4,500 becomes 4,500.
            const auto cost = helpers::checked_sub(0, count.diff_cost_cents, kOverflow);
            // Either limit is enough: a cost of only 300 is still HIGH when the estimated sales
            // come to 20,000.
            const bool high =
                count.diff_cost_cents <= kShortageHighCost || est >= kShortageHighEstimate;
            // The material is part of the id because one shift can be short of several.
            out.push_back({
                .id = fmt::format("MATERIAL_SHORTAGE:{}:{}", s.shift, count.raw_material_id),
                .kind = "MATERIAL_SHORTAGE",
                .severity = high ? "HIGH" : "MEDIUM",
                .date = s.date,
                .at = s.at,
                .shift_id = s.shift,
                .cashier = s.cashier,
                .amount_cents = est > 0 ? est : cost,
                .title = fmt::format("{} ناقص {} {} في وردية #{}", count.name,
                                     quantity_text(-count.diff_milli), unit_word(count.base_unit),
                                     s.shift),
                .detail = est > 0 ? fmt::format("العدد في القفل أقل من المتوقع بعد المبيعات. لو "
                                                "اتباعوا من غير ما يتسجلوا: حوالي {} ج.م.",
                                                amount_text(est))
                                  : fmt::format("العدد في القفل أقل من المتوقع بعد المبيعات "
                                                "(تكلفة {} ج.م).",
                                                amount_text(cost)),
            });
        }
    }
}

// Reports a change that took cash out of an order's payments, or any logged change made once the
// shift was closed.
void payment_changes(db::Connection& conn, const Period& p, std::vector<OwnerAlertDto>& out) {
    auto st = period_statement(conn, kPaymentChanges, p);
    while (st.step()) {
        const auto audit_id = db::column_int64(st, 0);
        const auto text = db::column_opt_text(st, 1);
        // Parsed without exceptions: text that is not JSON, like a missing one, gives a value that
        // is no object. Both splits then read 0, closed stays false and the row is dropped, so one
        // bad log entry does not stop the list.
        const auto details = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
        // Cash before less cash after: 5,000 turned into 2,000 cash and 3,000 by card gives 3,000.
        // A negative result means that cash was added.
        const auto moved = helpers::checked_sub(parse_payment_split(details, "before"),
                                                parse_payment_split(details, "after"), kOverflow);
        const auto closed_it = details.is_object() ? details.find("shift_closed") : details.end();
        const bool closed = details.is_object() && closed_it != details.end() &&
                            closed_it->is_boolean() && closed_it->get<bool>();
        // In an open shift only lost cash matters; in a closed one the change is told even when no
        // cash left, with an amount of 0.
        if (moved <= 0 && !closed) continue;

        const auto user = db::column_text(st, 4);
        // The join finds no order when the logged id is not a plain number or the order is gone;
        // the alert then shows a dash and carries no shift.
        const auto order = db::column_opt_text(st, 5).value_or("—");
        out.push_back({
            .id = fmt::format("PAYMENT_CHANGED:{}", audit_id),
            .kind = "PAYMENT_CHANGED",
            .severity = closed ? "HIGH" : "MEDIUM",
            .date = db::column_text(st, 3),
            .at = db::column_text(st, 2),
            .shift_id = db::column_opt_int64(st, 6),
            .cashier = user,
            .amount_cents = moved > 0 ? moved : 0,
            .title = moved > 0 ? fmt::format("{} ج.م كاش اتحولت لطريقة دفع تانية ({})",
                                             amount_text(moved), order)
                               : fmt::format("طريقة دفع اتغيّرت بعد قفل الوردية ({})", order),
            .detail = fmt::format("{} غيّر طريقة دفع طلب {} بعد ما اتدفع{}.", user, order,
                                  closed ? "، والوردية متقفلة" : ""),
        });
    }
}

void drawer_movements(db::Connection& conn, const Period& p, std::vector<OwnerAlertDto>& out) {
    auto st = period_statement(conn, kDrawerMovements, p);
    st.bind(4, kPayoutFrom).bind(5, kCashRefundFrom);
    while (st.step()) {
        // The query lets in three types only, so whatever is not a return is an expense or a cash
        // drop.
        const bool refund = db::column_text(st, 2) == "CASH_RETURN";
        const std::string kind = refund ? "CASH_REFUND" : "BIG_PAYOUT";
        const auto amount = db::column_int64(st, 3);
        const auto user = db::column_text(st, 7);
        out.push_back({
            .id = fmt::format("{}:{}", kind, db::column_int64(st, 0)),
            .kind = kind,
            .severity = "MEDIUM",
            .date = db::column_text(st, 6),
            .at = db::column_text(st, 5),
            .shift_id = db::column_int64(st, 1),
            .cashier = user,
            .amount_cents = amount,
            .title = refund ? fmt::format("مرتجع كاش {} ج.م", amount_text(amount))
                            : fmt::format("خرج من الدرج {} ج.م", amount_text(amount)),
            .detail = fmt::format("{}: {}", user, db::column_text(st, 4)),
        });
    }
}

// The whole text must be a number in range: "12" gives 12, while "", "12a", "+12" and a value past
// 64 bits give none.
std::optional<std::int64_t> decimal(std::string_view text) {
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return v;
}

// The logged shift is free text, so the id and the title show it as written, and shift_id is
// filled only when decimal can read it.
void failed_sales(db::Connection& conn, const Period& p, std::vector<OwnerAlertDto>& out) {
    auto st = period_statement(conn, kFailedSales, p);
    while (st.step()) {
        const auto entity = db::column_text(st, 0);
        out.push_back({
            .id = fmt::format("FAILED_SALES:{}", entity),
            .kind = "FAILED_SALES",
            .severity = "MEDIUM",
            .date = db::column_text(st, 3),
            .at = db::column_text(st, 2),
            .shift_id = decimal(entity),
            .cashier = db::column_text(st, 4),
            .amount_cents = std::nullopt,
            .title =
                fmt::format("{} محاولة بيع فشلت في وردية #{}", db::column_int64(st, 1), entity),
            .detail = "البيع ما اتسجلش ومفيش وصل اتطبع. لو الزبون دفع، فلوسها في الدرج ومش في "
                      "الحساب.",
        });
    }
}

}  // namespace

// Adds up the cash in one of the two payment lists of a logged change, `key` being "before" or
// "after" here. A missing or malformed list counts as 0 and a malformed payment is passed over, so
// the caller need not check the shape first.
std::int64_t parse_payment_split(const nlohmann::json& details, std::string_view key) {
    if (!details.is_object()) return 0;
    const auto list = details.find(key);
    if (list == details.end() || !list->is_array()) return 0;
    std::int64_t cash = 0;
    for (const auto& payment : *list) {
        if (!payment.is_object()) continue;
        const auto method = payment.find("method");
        if (method == payment.end() || !method->is_string() || *method != "CASH") continue;
        const auto amount = payment.find("amount_cents");
        if (amount == payment.end()) continue;
        // An unsigned value above the signed range is no amount either.
        if (amount->is_number_integer() &&
            (amount->is_number_unsigned() ? amount->get<std::uint64_t>() <= INT64_MAX : true)) {
            // Reached only by whole numbers that fit: 12.5 or "500" in quotes adds nothing. The
            // sum itself is checked too, as several valid amounts can overflow together.
            cash = helpers::checked_add(cash, amount->get<std::int64_t>(), kOverflow);
        }
    }
    return cash;
}

std::vector<OwnerAlertDto> build_owner_alerts(db::Connection& conn, const std::string& start_utc,
                                              const std::string& end_utc,
                                              std::int32_t utc_offset_seconds,
                                              const sums::Skip& skip) {
    // Made once, so that all the builders share the same bounds and the same local day.
    const Period p{start_utc, end_utc, time_text::sqlite_offset_modifier(utc_offset_seconds)};
    std::vector<OwnerAlertDto> out;
    shift_variances(conn, p, out, skip);
    material_shortages(conn, p, out);
    payment_changes(conn, p, out);
    drawer_movements(conn, p, out);
    failed_sales(conn, p, out);
    // Newest first. The times are UTC texts of one fixed width, so comparing them as text follows
    // the clock. Ties, such as the shortages of one shift, go by id as text, where "…:10" comes
    // before "…:9"; this keeps the order the same from call to call, whatever order the queries
    // return rows in.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        if (a.at != b.at) return a.at > b.at;
        return a.id < b.id;
    });
    return out;
}

}  // namespace alerts
