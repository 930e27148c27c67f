/*
 * Connects commands to the printing services, for the printers themselves and for the jobs in the
 * queue. A command function reads its arguments first and returns a lambda that runs later with a
 * database connection, and with the signed-in user as well for changes, test pages and reprints.
 * The list of the print system's own printers differs: it takes the database handle and leaves it
 * unlocked. rows() exposes the finished table.
 */
#include "commands/printing.hpp"

#include <array>
#include <utility>

#include "application/auth/session_user.hpp"
#include "application/printing/operations.hpp"
#include "application/printing/printers.hpp"
#include "application/printing/records.hpp"
#include "commands/framework/app_state.hpp"
#include "commands/framework/args.hpp"
#include "commands/framework/frame.hpp"
#include "core/bounds.hpp"
#include "infrastructure/persistence/sqlite.hpp"
#include "infrastructure/platform/printing/cups_adapter.hpp"

namespace commands::printing {

namespace {

namespace svc = ::printing;

auto list_printers(app::Call&) {
    return [](db::Connection& conn) { return svc::list_printers(conn); };
}

// The print system is asked without the database lock: it may take seconds to answer.
auto get_system_printers(app::Call&) {
    // A fresh adapter serves this one call, so no adapter object is shared between calls running
    // at the same time. The handle is unnamed because nothing is read from the database.
    return [](app::DbHandle&) {
        platform::CupsAdapter adapter;
        return svc::get_system_printers(adapter);
    };
}

// The printing services take the user before the input or id, while the orders services take the
// user last.
auto create_printer(app::Call& call) {
    auto input = call.args().required<svc::CreatePrinterDto>("input");
    return [input = std::move(input)](db::Connection& conn, const auth::SessionUser& user) {
        return svc::create_printer(conn, user, input);
    };
}

// Like create_printer, this command has its row wrapped in screen_needed with PRINTERS; the other
// printing rows are plain.
auto update_printer(app::Call& call) {
    auto input = call.args().required<svc::UpdatePrinterDto>("input");
    return [input = std::move(input)](db::Connection& conn, const auth::SessionUser& user) {
        return svc::update_printer(conn, user, input);
    };
}

// The lambda returns nothing, so the command yields no value and a failed deletion has to show
// itself by an exception.
auto delete_printer(app::Call& call) {
    const auto id = call.args().required<std::int64_t>("id", bounds::kLookedUpId);
    return [id](db::Connection& conn, const auth::SessionUser& user) {
        svc::delete_printer(conn, user, id);
    };
}

// The input object is unpacked at once: printer_id is copied out of the temporary DTO, and the
// lambda keeps the number alone.
auto test_print(app::Call& call) {
    const auto id = call.args().required<svc::TestPrintDto>("input").printer_id;
    return [id](db::Connection& conn, const auth::SessionUser& user) {
        return svc::test_print(conn, user, id);
    };
}

auto list_print_jobs(app::Call& call) {
    auto filter = call.args().required<svc::PrintJobFilterDto>("filter");
    return [filter = std::move(filter)](db::Connection& conn) {
        return svc::list_print_jobs(conn, filter);
    };
}

auto get_print_queue_status(app::Call&) {
    return [](db::Connection& conn) { return svc::get_print_queue_status(conn); };
}

// The job id comes inside an input object, as in retry_print_job. Neither command looks at the job
// here; the service gets the bare number with the user and has to judge the request itself.
auto cancel_print_job(app::Call& call) {
    const auto id = call.args().required<svc::CancelPrintJobDto>("input").job_id;
    return [id](db::Connection& conn, const auth::SessionUser& user) {
        return svc::cancel_print_job(conn, user, id);
    };
}

auto retry_print_job(app::Call& call) {
    const auto id = call.args().required<svc::RetryPrintJobDto>("input").job_id;
    return [id](db::Connection& conn, const auth::SessionUser& user) {
        return svc::retry_print_job(conn, user, id);
    };
}

auto manual_reprint_order(app::Call& call) {
    auto input = call.args().required<svc::CreateManualPrintJobDto>("input");
    return [input = std::move(input)](db::Connection& conn, const auth::SessionUser& user) {
        return svc::manual_reprint_order(conn, user, input);
    };
}

using app::CallerCheck;
using app::Runs;

// clang-format off
constexpr std::array<app::CommandRow, 11> kRows{{
    {"list_printers", CallerCheck::handler, {"LIST_PRINTERS_ERROR"}, Runs::blocking,
     app::handler<&list_printers>},
    {"get_system_printers", CallerCheck::handler, {"SYSTEM_PRINTERS_ERROR"}, Runs::blocking,
     app::handler<&get_system_printers>},
    app::screen_needed("PRINTERS", {"create_printer", CallerCheck::body, {"CREATE_PRINTER_ERROR"}, Runs::blocking,
     app::handler<&create_printer>}),
    app::screen_needed("PRINTERS", {"update_printer", CallerCheck::body, {"UPDATE_PRINTER_ERROR"}, Runs::blocking,
     app::handler<&update_printer>}),
    {"delete_printer", CallerCheck::body, {"DELETE_PRINTER_ERROR"}, Runs::blocking,
     app::handler<&delete_printer>},
    {"test_print", CallerCheck::body, {"TEST_PRINT_ERROR"}, Runs::blocking,
     app::handler<&test_print>},
    {"list_print_jobs", CallerCheck::handler, {"LIST_JOBS_ERROR"}, Runs::blocking,
     app::handler<&list_print_jobs>},
    {"get_print_queue_status", CallerCheck::handler, {"QUEUE_STATUS_ERROR"}, Runs::blocking,
     app::handler<&get_print_queue_status>},
    {"cancel_print_job", CallerCheck::body, {"CANCEL_PRINT_ERROR"}, Runs::blocking,
     app::handler<&cancel_print_job>},
    {"retry_print_job", CallerCheck::body, {"RETRY_PRINT_ERROR"}, Runs::blocking,
     app::handler<&retry_print_job>},
    {"manual_reprint_order", CallerCheck::body, {"REPRINT_ORDER_ERROR"}, Runs::blocking,
     app::handler<&manual_reprint_order>},
}};
// clang-format on

}  // namespace

// kRows is private to this source, and the span views it without copying; its static storage keeps
// the view valid until the program ends.
std::span<const app::CommandRow> rows() { return kRows; }

}  // namespace commands::printing
