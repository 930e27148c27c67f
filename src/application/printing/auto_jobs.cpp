/*
 * Turns an order into stored print jobs, one for each enabled printer set to print automatically.
 * Printers are read first, then the order is loaded once, rendered per printer and inserted under
 * a key made from job kind, order and printer, so repeating a call adds no second job. The enqueue
 * functions read their own printers and let uncaught failures through to the caller. The other
 * route splits the work: `read_auto_printers` keeps a failure inside its result, and
 * `queue_auto_jobs` logs it when the jobs are due.
 */
#include "application/printing/auto_jobs.hpp"

#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "application/orders/details.hpp"
#include "application/printing/jobs.hpp"
#include "application/printing/layouts.hpp"
#include "application/store_settings/settings.hpp"
#include "core/app_error.hpp"
#include "core/forensic_log.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace printing {

namespace {

// The printers are a handful of rows, read straight from the table in id order, which is the
// order asked for: through the role index the planner would sort them in a temporary b-tree,
// and build the role list in another, at every sale.
#define AUTO_PRINTER_COLUMNS                                                                \
    "SELECT id, name, role, connection_type, endpoint, paper_width_mm, is_enabled, "        \
    "auto_print_on_sale, auto_print_on_accept, drawer_kick, created_at, updated_at, 0, 0, " \
    "image_mode FROM printers NOT INDEXED "

// Ascending id, so that one call's jobs come out in the order the printers were set up.
constexpr std::string_view kReceiptPrinters = AUTO_PRINTER_COLUMNS
    "WHERE role = 'RECEIPT' AND is_enabled = 1 AND auto_print_on_sale = 1 ORDER BY id";
// Kitchen and bar printers depend on the accept flag, not the sale flag that governs receipts.
constexpr std::string_view kTicketPrinters = AUTO_PRINTER_COLUMNS
    "WHERE role IN ('KITCHEN', 'BAR') AND is_enabled = 1 AND auto_print_on_accept = 1 "
    "ORDER BY id";
// Both of them in one read, for a writer that queues both kinds of job.
constexpr std::string_view kAutoPrinters = AUTO_PRINTER_COLUMNS
    "WHERE is_enabled = 1 AND ((role = 'RECEIPT' AND auto_print_on_sale = 1) OR "
    "(role IN ('KITCHEN', 'BAR') AND auto_print_on_accept = 1)) ORDER BY id";

#undef AUTO_PRINTER_COLUMNS

// Only a failure to ask at all is reported; an unreadable row just gets no job.
std::vector<PrinterDto> auto_printers(db::Connection& conn, std::string_view sql) {
    // Outside the try block, so a statement that cannot be prepared reaches the caller instead of
    // looking like an empty printer list.
    auto st = conn.cached(sql);
    std::vector<PrinterDto> out;
    try {
        while (st.step()) {
            try {
                // Built fresh for each row and added only after its last column is read, so a row
                // that fails halfway leaves nothing in the list.
                PrinterDto p;
                p.id = db::column_int64(st, 0);
                p.name = db::column_text(st, 1);
                p.role = db::column_text(st, 2);
                p.connection_type = db::column_text(st, 3);
                p.endpoint = db::column_text(st, 4);
                p.paper_width_mm = db::column_int32(st, 5);
                p.is_enabled = db::column_flag(st, 6);
                p.auto_print_on_sale = db::column_flag(st, 7);
                p.auto_print_on_accept = db::column_flag(st, 8);
                p.drawer_kick = db::column_flag(st, 9);
                p.created_at = db::column_text(st, 10);
                p.updated_at = db::column_text(st, 11);
                // Columns 12 and 13 are constant zeros in the select and are passed over, which
                // puts the image mode at index 14. Changing the column macro means changing these
                // indexes.
                p.image_mode = db::column_text(st, 14);
                out.push_back(std::move(p));
            } catch (const core::AppError&) {
            }
        }
    } catch (const core::AppError&) {
        // A step that fails ends the list; the printers read so far still print.
    }
    return out;
}

// An application error becomes an empty result, which makes the callers queue nothing for the
// order; other exceptions pass through.
std::optional<OrderDto> read_order(db::Connection& conn, std::int64_t order_id) {
    try {
        return orders::get_order_details(conn, order_id);
    } catch (const core::AppError&) {
        return std::nullopt;
    }
}

// Receipts can still be rendered when the settings cannot be read: two values are set here and the
// rest keep the type's defaults.
store_settings::StoreSettingsDto settings_or_fallback(db::Connection& conn) {
    try {
        return store_settings::get_store_settings(conn);
    } catch (const core::AppError&) {
        store_settings::StoreSettingsDto fallback;
        fallback.store_name = "TALVIK Café";
        fallback.item_notes_mode = "BAR";
        return fallback;
    }
}

// Queues one job unless its key is taken. An insert that fails (the key taken after all,
// a printer just deleted) only costs this printer its job.
template <class Render>
void queue_once(db::Connection& conn, std::int64_t order_id, const PrinterDto& printer,
                std::string_view job_type, const std::string& key, const std::string& now,
                Render&& render) {
    // A lookup that itself fails counts as "not taken", leaving the decision to the insert.
    if (print_job_key_exists(conn, key).value_or(false)) return;
    // Rendering waits until the key is known to be free, so a repeated call does no layout work.
    // It sits outside the try block, so a rendering failure is passed on, unlike a failed insert.
    const std::vector<std::uint8_t> bytes = render();
    try {
        insert_print_job(conn, {.order_id = order_id,
                                .printer_id = printer.id,
                                .job_type = job_type,
                                .idempotency_key = key,
                                .payload = bytes,
                                .created_at = now});
    } catch (const core::AppError&) {
    }
}

// With no printers it returns before touching the order. Otherwise the order, settings and time
// are read once and shared, so all receipts of one call show the same data and carry the same
// creation time.
void queue_receipts(db::Connection& conn, std::int64_t order_id,
                    const std::vector<PrinterDto>& printers) {
    if (printers.empty()) return;
    const auto order = read_order(conn, order_id);
    if (!order) return;
    const std::string now = time_text::now_utc_sql();
    const auto settings = settings_or_fallback(conn);
    for (const PrinterDto& printer : printers) {
        // Order 42 on printer 3 gives the key "auto_receipt_42_3", so each printer gets its own
        // job for the order.
        queue_once(conn, order_id, printer, "RECEIPT",
                   fmt::format("auto_receipt_{}_{}", order_id, printer.id), now,
                   [&] { return render_receipt_job(*order, printer, false, settings); });
    }
}

void queue_tickets(db::Connection& conn, std::int64_t order_id,
                   const std::vector<PrinterDto>& printers) {
    if (printers.empty()) return;
    const auto order = read_order(conn, order_id);
    if (!order) return;
    const std::string now = time_text::now_utc_sql();
    for (const PrinterDto& printer : printers) {
        // Anything other than BAR is treated as a kitchen printer, which relies on the queries
        // admitting only those two roles to this list.
        const bool bar = printer.role == "BAR";
        const std::string_view job_type = bar ? "BAR_TICKET" : "KITCHEN_TICKET";
        // The job type is part of the key: order 42 on kitchen printer 5 gives
        // "auto_KITCHEN_TICKET_42_5", which cannot collide with a receipt key.
        queue_once(conn, order_id, printer, job_type,
                   fmt::format("auto_{}_{}_{}", job_type, order_id, printer.id), now, [&] {
                       return bar ? render_bar_ticket_job(*order, printer, false)
                                  : render_kitchen_ticket_job(*order, printer, false);
                   });
    }
}

}  // namespace

void enqueue_auto_receipt(db::Connection& conn, std::int64_t order_id) {
    queue_receipts(conn, order_id, auto_printers(conn, kReceiptPrinters));
}

void enqueue_auto_tickets(db::Connection& conn, std::int64_t order_id) {
    queue_tickets(conn, order_id, auto_printers(conn, kTicketPrinters));
}

namespace {

// Wraps one kind of job, so that an exception from it becomes a log entry naming the order and the
// next kind still gets its turn.
template <class Enqueue>
void queue_quietly(std::int64_t order_id, std::string_view component, std::string_view operation,
                   Enqueue&& enqueue) {
    try {
        enqueue();
    } catch (const std::exception& e) {
        forensic_log::log_event("ERROR", component, operation, std::nullopt,
                                fmt::format("Order {}: {}", order_id, e.what()));
    } catch (...) {
        // Something not derived from std::exception carries no message to log.
        forensic_log::log_event("ERROR", component, operation, std::nullopt,
                                fmt::format("Order {}: unknown failure", order_id));
    }
}

}  // namespace

// Reads both kinds of printer in one query and splits them by role, keeping id order within each
// list. Callers must look at `unread` to tell a failed read from having no printers.
AutoPrinters read_auto_printers(db::Connection& conn) noexcept {
    AutoPrinters out;
    try {
        for (auto& p : auto_printers(conn, kAutoPrinters))
            (p.role == "RECEIPT" ? out.receipt : out.tickets).push_back(std::move(p));
    } catch (...) {
        // A failure may come after some printers were already sorted in, so both lists are
        // emptied: when `unread` is set, there are no printers to use by mistake.
        out.receipt.clear();
        out.tickets.clear();
        out.unread = std::current_exception();
    }
    return out;
}

// Takes printers read beforehand and runs each kind of job in its own guarded step, so a failed
// receipt does not cost the order its tickets, or the reverse.
void queue_auto_jobs(db::Connection& conn, std::int64_t order_id, AutoJobs jobs,
                     std::string_view component, const AutoPrinters& printers) noexcept {
    const auto receipt = [&] {
        queue_quietly(order_id, component, "auto_receipt_failed", [&] {
            // Rethrown inside the guarded step so that the earlier read failure is logged with
            // this order and component. When both kinds are requested it is logged once for each.
            if (printers.unread) std::rethrow_exception(printers.unread);
            queue_receipts(conn, order_id, printers.receipt);
        });
    };
    const auto tickets = [&] {
        queue_quietly(order_id, component, "auto_tickets_failed", [&] {
            if (printers.unread) std::rethrow_exception(printers.unread);
            queue_tickets(conn, order_id, printers.tickets);
        });
    };
    // The order of the calls is the order in which the jobs are inserted, which is why the two
    // combined choices are separate cases.
    switch (jobs) {
        case AutoJobs::receipt_then_tickets:
            receipt();
            tickets();
            break;
        case AutoJobs::tickets: tickets(); break;
        case AutoJobs::tickets_then_receipt:
            tickets();
            receipt();
            break;
    }
}

}  // namespace printing
