/*
 * Lets an operator inspect and steer the print queue kept in the print_jobs table. Actions that
 * change a job follow one path: check the permission, read the present state, refuse what does not
 * fit it, write the job, write an audit row, and return the job as read back from the database.
 * New jobs store finished bytes, so the page is laid out when the job is queued and not when it
 * prints. Nothing is sent to a printer here; the functions share no state but the caller's
 * connection.
 */
#include "application/printing/operations.hpp"

#include <algorithm>
#include <variant>

#include <fmt/format.h>

#include "application/auth/screens.hpp"
#include "application/auth/session_user.hpp"
#include "application/orders/details.hpp"
#include "application/printing/detail.hpp"
#include "application/printing/jobs.hpp"
#include "application/printing/layouts.hpp"
#include "application/printing/printers.hpp"
#include "application/printing/texts.hpp"
#include "application/store_settings/settings.hpp"
#include "core/app_error.hpp"
#include "core/text.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/columns.hpp"

namespace printing {

namespace {

using core::AppError;

// Compared by name in permissions::require_screen; cancel, retry, test print and ticket reprints
// all depend on it.
constexpr std::string_view kScreen = "PRINTERS";

// COUNT gives a row even for an empty table, so the fallback of 0 does not stand for a failed
// query.
std::int64_t count_of(db::Connection& conn, std::string_view sql) {
    return db::query_value<std::int64_t>(conn, sql).value_or(0);
}

// What cancel and retry need to know before they change a job. The two ids are optional because
// the columns may be NULL: a test print, for one, belongs to no order.
struct JobState {
    std::string status;
    std::optional<std::int64_t> order_id;
    std::optional<std::int64_t> printer_id;
    std::int64_t payload_bytes = 0;
};

// Asks SQLite for the length of the payload, so the page's bytes are not loaded just to learn
// whether there are any. A NULL payload and an empty one both read as 0. An unknown id throws, so
// callers can rely on a real row.
JobState read_job_state(db::Connection& conn, std::int64_t job_id) {
    auto st = conn.cached(
        "SELECT status, order_id, printer_id, length(raw_payload) FROM print_jobs WHERE id = ?1");
    st.bind(1, job_id);
    if (!st.step()) throw AppError::PrintJobNotFound(job_id);
    JobState s;
    s.status = db::column_text(st, 0);
    if (!st.is_null(1)) s.order_id = db::column_int64(st, 1);
    if (!st.is_null(2)) s.printer_id = db::column_int64(st, 2);
    s.payload_bytes = st.is_null(3) ? 0 : db::column_int64(st, 3);
    return s;
}

}  // namespace

// Unknown text gives nullopt, which differs from each status, so cancel and retry refuse such a
// job instead of guessing.
std::optional<PrintJobStatus> parse_job_status(std::string_view text) {
    if (text == "QUEUED") return PrintJobStatus::QUEUED;
    if (text == "PRINTING") return PrintJobStatus::PRINTING;
    if (text == "COMPLETED") return PrintJobStatus::COMPLETED;
    if (text == "FAILED") return PrintJobStatus::FAILED;
    if (text == "CANCELLED") return PrintJobStatus::CANCELLED;
    return std::nullopt;
}

std::string default_reprint_reason() { return "Manual Reprint Requested"; }

// Builds the query from the filters that are set. The placeholders are unnumbered, so SQLite
// numbers them from left to right, and each value must be pushed in the same step as its
// condition. With a status and an order id the values are status, order id and limit, bound as 1,
// 2 and 3. The base query must bring the alias j and no placeholders of its own.
std::vector<PrintJobDto> list_print_jobs(db::Connection& conn, const PrintJobFilterDto& filter) {
    // The condition that is always true lets each filter start with AND, whichever of them comes
    // first.
    std::string sql = std::string(detail::kJobQuery) + "WHERE 1=1";
    std::vector<std::variant<std::string, std::int64_t>> values;
    // A blank filter means no filter. Otherwise the text is bound as it came, untrimmed, so
    // surrounding spaces would match nothing.
    if (filter.status && !text::trim_white_space(*filter.status).empty()) {
        sql += " AND j.status = ?";
        values.emplace_back(*filter.status);
    }
    if (filter.printer_id) {
        sql += " AND j.printer_id = ?";
        values.emplace_back(*filter.printer_id);
    }
    if (filter.job_type && !text::trim_white_space(*filter.job_type).empty()) {
        sql += " AND j.job_type = ?";
        values.emplace_back(*filter.job_type);
    }
    if (filter.order_id) {
        sql += " AND j.order_id = ?";
        values.emplace_back(*filter.order_id);
    }
    sql += " ORDER BY j.id DESC LIMIT ?";
    // An absent limit becomes 50, a limit of 500 becomes 200, and 0 stays 0 and lists nothing.
    values.emplace_back(
        static_cast<std::int64_t>(std::min<std::uint32_t>(filter.limit.value_or(50), 200)));

    // Sixteen filter shapes at most, so the cache keeps each compiled once.
    auto st = conn.cached(sql);
    // SQLite counts parameters from 1, hence i + 1; the visit picks the bind for text or integer
    // by what the variant holds.
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::visit([&](const auto& v) { st.bind(static_cast<int>(i + 1), v); }, values[i]);
    }
    // A row that cannot be read fails the list: a shorter list would look like the whole queue.
    std::vector<PrintJobDto> out;
    while (st.step()) out.push_back(detail::map_print_job_row(st));
    return out;
}

PrintQueueStatusDto get_print_queue_status(db::Connection& conn) {
    PrintQueueStatusDto s;
    s.queued_count = count_of(conn, "SELECT COUNT(1) FROM print_jobs WHERE status = 'QUEUED'");
    s.printing_count = count_of(conn, "SELECT COUNT(1) FROM print_jobs WHERE status = 'PRINTING'");
    s.failed_count = count_of(conn, "SELECT COUNT(1) FROM print_jobs WHERE status = 'FAILED'");
    // date('now') is the UTC day, so "today" changes at midnight UTC and not at local midnight.
    // The range includes its start and excludes its end: on 10 March, 23:59:59 counts and 00:00:00
    // of the 11th does not. The status test matters as well, because cancelling a job also fills
    // completed_at.
    s.completed_today_count =
        count_of(conn,
                 "SELECT COUNT(1) FROM print_jobs WHERE status = 'COMPLETED' AND "
                 "completed_at >= date('now') AND completed_at < date('now', '+1 day')");
    return s;
}

// Only a job that waits or has failed can be cancelled; one that is printing, completed or already
// cancelled is refused. The row stays in the table, so the queue's history keeps it.
PrintJobDto cancel_print_job(db::Connection& conn, const auth::SessionUser& user,
                             std::int64_t job_id) {
    permissions::require_screen(user, kScreen);
    const JobState job = read_job_state(conn, job_id);
    const auto status = parse_job_status(job.status);
    if (status != PrintJobStatus::QUEUED && status != PrintJobStatus::FAILED) {
        throw AppError::InvalidPrintJobTransition(job.status, "CANCELLED");
    }
    const std::string now = time_text::now_utc_sql();
    // The update does not test the status again. It relies on the caller holding the database
    // between the read above and this write. The id is ?1 and the time ?2, although they appear
    // the other way round in the text.
    db::run(conn,
            "UPDATE print_jobs SET status = 'CANCELLED', last_error = 'Cancelled by operator', "
            "completed_at = ?2 WHERE id = ?1",
            job_id, now);
    insert_print_audit(conn, {.print_job_id = job_id,
                              .order_id = job.order_id,
                              .printer_id = job.printer_id,
                              .user_id = user.user_id,
                              .action = "CANCEL",
                              .reason = "Operator cancelled pending print job",
                              .created_at = now});
    return get_print_job(conn, job_id);
}

// Puts the same row back in the queue with the bytes it already has, so the paper shows the order
// as it was first rendered. For a page with the order's present data, manual_reprint_order renders
// a new job.
PrintJobDto retry_print_job(db::Connection& conn, const auth::SessionUser& user,
                            std::int64_t job_id) {
    permissions::require_screen(user, kScreen);
    const JobState job = read_job_state(conn, job_id);
    if (parse_job_status(job.status) != PrintJobStatus::FAILED) {
        throw AppError::InvalidPrintJobTransition(job.status, "QUEUED");
    }
    // Start-up maintenance empties old failed jobs; queued again they would "print" nothing
    // and be counted as printed.
    if (job.payload_bytes == 0) {
        throw AppError::Validation(core::texts::printing::kNoPrintout, job_id);
    }
    const std::string now = time_text::now_utc_sql();
    // The attempt count starts again from 0 and the old error is cleared, so the job looks like a
    // newly queued one; its id and payload are kept.
    db::run(conn,
            "UPDATE print_jobs SET status = 'QUEUED', attempt_count = 0, last_error = NULL "
            "WHERE id = ?1",
            job_id);
    insert_print_audit(conn, {.print_job_id = job_id,
                              .order_id = job.order_id,
                              .printer_id = job.printer_id,
                              .user_id = user.user_id,
                              .action = "RETRY",
                              .reason = "Operator requested print job retry",
                              .created_at = now});
    return get_print_job(conn, job_id);
}

// A disabled printer is refused before anything is rendered or stored. The page is rendered with
// the printer's settings of this moment, so a later change of image mode needs a new test print.
PrintJobDto test_print(db::Connection& conn, const auth::SessionUser& user,
                       std::int64_t printer_id) {
    permissions::require_screen(user, kScreen);
    const PrinterDto printer = get_printer(conn, printer_id);
    if (!printer.is_enabled) throw AppError::PrinterDisabled(printer.name);
    const std::vector<std::uint8_t> bytes = render_test_page_job(printer);
    const std::string now = time_text::now_utc_sql();
    const std::int64_t id = insert_print_job(conn, {.order_id = std::nullopt,
                                                    .printer_id = printer.id,
                                                    .job_type = "TEST_PRINT",
                                                    .idempotency_key = std::nullopt,
                                                    .payload = bytes,
                                                    .created_at = now});
    insert_print_audit(conn, {.print_job_id = id,
                              .order_id = std::nullopt,
                              .printer_id = printer.id,
                              .user_id = user.user_id,
                              .action = "TEST_PRINT",
                              .reason = "Diagnostic test print",
                              .created_at = now});
    return get_print_job(conn, id);
}

// Renders the order as it is stored now and queues it as a new job, leaving earlier jobs for that
// order untouched. Passing true for reprint marks the page as a copy and, on a receipt, keeps the
// cash drawer shut.
PrintJobDto manual_reprint_order(db::Connection& conn, const auth::SessionUser& user,
                                 const CreateManualPrintJobDto& input) {
    // Upper-cased before any comparison, so "receipt" and "RECEIPT" meet the same permission rule
    // and the stored type has one spelling.
    const std::string job_type = text::to_upper(input.job_type);
    if (job_type != "RECEIPT") permissions::require_screen(user, kScreen);
    const OrderDto order = orders::get_order_details(conn, input.order_id);

    std::int64_t printer_id = 0;
    // A printer named by the caller is taken as it is; otherwise the job type picks the role, for
    // example BAR_TICKET the role BAR.
    if (input.printer_id) {
        printer_id = *input.printer_id;
    } else {
        const std::string_view role = job_type == "BAR_TICKET"       ? "BAR"
                                      : job_type == "KITCHEN_TICKET" ? "KITCHEN"
                                                                     : "RECEIPT";
        printer_id = first_enabled_printer_id(conn, role);
    }
    const PrinterDto printer = get_printer(conn, printer_id);
    // Still needed after the role lookup, because a printer chosen by id may be disabled.
    if (!printer.is_enabled) throw AppError::PrinterDisabled(printer.name);

    std::vector<std::uint8_t> bytes;
    if (job_type == "BAR_TICKET") {
        bytes = render_bar_ticket_job(order, printer, true);
    } else if (job_type == "KITCHEN_TICKET") {
        bytes = render_kitchen_ticket_job(order, printer, true);
    } else {
        bytes = render_receipt_job(order, printer, true, store_settings::get_store_settings(conn));
    }
    const std::string now = time_text::now_utc_sql();
    const std::int64_t id = insert_print_job(conn, {.order_id = order.id,
                                                    .printer_id = printer.id,
                                                    .job_type = job_type,
                                                    .idempotency_key = std::nullopt,
                                                    .payload = bytes,
                                                    .created_at = now});
    // The default fills in for an absent reason; one given as empty text is kept empty.
    const std::string reason = input.reason.value_or(default_reprint_reason());
    insert_print_audit(conn, {.print_job_id = id,
                              .order_id = order.id,
                              .printer_id = printer.id,
                              .user_id = user.user_id,
                              .action = "MANUAL_REPRINT",
                              .reason = reason,
                              .created_at = now});
    return get_print_job(conn, id);
}

}  // namespace printing
