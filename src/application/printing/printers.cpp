/*
 * Reads, validates and writes the store's printer rows, and asks the platform adapter which
 * printers the machine has. Both reads share one column list that map_printer_row decodes by
 * position, and create and update end by rereading the row through get_printer, so the caller gets
 * what the database holds. The three writes check the screen permission before anything else and
 * log only after the write has gone through. A wrong role, width or empty name is refused, while
 * an unknown connection type or image mode is replaced by a default.
 */
#include "application/printing/printers.hpp"

#include <string>

#include <fmt/format.h>

#include "application/auth/screens.hpp"
#include "application/auth/session_user.hpp"
#include "application/common/kept.hpp"
#include "application/printing/texts.hpp"
#include "core/app_error.hpp"
#include "core/forensic_log.hpp"
#include "core/text.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/platform/printing/printer_adapter.hpp"

namespace printing {

namespace {

using core::AppError;

constexpr std::string_view kScreen = "PRINTERS";
constexpr std::string_view kComponent = "PrinterService";

// One literal for both statements keeps the column positions identical. The counts are subqueries
// rather than a join, so a printer without jobs still yields a row, with 0 in both. COMPLETED and
// CANCELLED jobs enter neither count.
#define PRINTER_COLUMNS                                                                         \
    "SELECT p.id, p.name, p.role, p.connection_type, p.endpoint, p.paper_width_mm, "            \
    "p.is_enabled, p.auto_print_on_sale, p.auto_print_on_accept, p.drawer_kick, p.created_at, " \
    "p.updated_at, "                                                                            \
    "(SELECT COUNT(1) FROM print_jobs WHERE printer_id = p.id AND status IN ('QUEUED', "        \
    "'PRINTING')) AS queue_count, "                                                             \
    "(SELECT COUNT(1) FROM print_jobs WHERE printer_id = p.id AND status = 'FAILED') AS "       \
    "failed_count, p.image_mode FROM printers p "

constexpr std::string_view kListPrinters = PRINTER_COLUMNS "ORDER BY p.id ASC";
constexpr std::string_view kGetPrinter = PRINTER_COLUMNS "WHERE p.id = ?1";

#undef PRINTER_COLUMNS

// The indexes follow PRINTER_COLUMNS: a column inserted in the middle of that list shifts each
// later one here. The statement must already stand on a row.
PrinterDto map_printer_row(const db::Statement& st) {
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
    p.queue_count = db::column_int64(st, 12);
    p.failed_count = db::column_int64(st, 13);
    // Index 14 because the select puts this column after both counts. The stored text is passed on
    // as it is, without parse_image_mode.
    p.image_mode = db::column_text(st, 14);
    return p;
}

// The match is exact and the callers do not trim the role, so "receipt" or "BAR " is refused.
bool valid_role(std::string_view role) {
    return role == "RECEIPT" || role == "KITCHEN" || role == "BAR";
}

// Unknown or empty text falls back instead of failing. The returned view points at a literal, so
// it does not depend on the lifetime of the argument.
std::string_view connection_type(std::string_view given) {
    return given == "NETWORK_TCP" ? "NETWORK_TCP" : "WINDOWS_SPOOLER";
}

// A failed check counts as "not there", so the UNIQUE constraint answers instead.
bool name_taken(db::Connection& conn, const std::string& name, std::optional<std::int64_t> other) {
    try {
        // An update leaves out the printer's own row; otherwise saving printer 3 with its name
        // unchanged would report a duplicate of itself. A create has no id yet, so a match in any
        // row counts.
        if (other) {
            return db::query_value<std::int64_t>(
                       conn, "SELECT EXISTS(SELECT 1 FROM printers WHERE name = ?1 AND id != ?2)",
                       name, *other)
                       .value_or(0) == 1;
        }
        return db::query_value<std::int64_t>(
                   conn, "SELECT EXISTS(SELECT 1 FROM printers WHERE name = ?1)", name)
                   .value_or(0) == 1;
    } catch (const AppError&) {
        return false;
    }
}

// A lookup that fails is the database error: "not found" would tell the owner the printer
// is gone when it may not be.
void require_exists(db::Connection& conn, std::int64_t id) {
    const bool exists = db::query_value<std::int64_t>(
                            conn, "SELECT EXISTS(SELECT 1 FROM printers WHERE id = ?1)", id)
                            .value_or(0) == 1;
    if (!exists) throw AppError::PrinterNotFound(id);
}

// Returns an owned copy, so the result may outlive the input. Text made only of white space
// becomes empty, which the callers then refuse.
std::string trimmed(std::string_view s) { return std::string(text::trim_white_space(s)); }

// Only these two widths are accepted: 0 or 72 throws before anything is written.
void check_width(std::int32_t width) {
    if (width != 58 && width != 80) throw AppError::Validation(core::texts::printing::kPaperWidth);
}

}  // namespace

// Because this never fails, running it and then image_mode_name normalises free text: both writes
// do so, and "gs_l" in lower case is stored as "GS_V0".
ImageMode parse_image_mode(std::string_view text) {
    if (text == "GS_L") return ImageMode::GS_L;
    if (text == "ESC_STAR") return ImageMode::ESC_STAR;
    return ImageMode::GS_V0;
}

// The switch has no default, so a compiler can warn about a mode added later. GS_V0 leaves the
// switch and shares the final return.
std::string_view image_mode_name(ImageMode mode) {
    switch (mode) {
        case ImageMode::ESC_STAR: return "ESC_STAR";
        case ImageMode::GS_L: return "GS_L";
        case ImageMode::GS_V0: break;
    }
    return "GS_V0";
}

PrinterDto get_printer(db::Connection& conn, std::int64_t printer_id) {
    auto st = conn.cached(kGetPrinter);
    st.bind(1, printer_id);
    if (!st.step()) throw AppError::PrinterNotFound(printer_id);
    return map_printer_row(st);
}

std::vector<PrinterDto> list_printers(db::Connection& conn) {
    // A failed read is the database error, never a shorter list that looks complete.
    auto st = conn.cached(kListPrinters);
    std::vector<PrinterDto> out;
    while (st.step()) out.push_back(map_printer_row(st));
    return out;
}

// The checks run in a fixed order and the first failure is the one reported; the name lookup comes
// last because it is the only one that needs the database.
PrinterDto create_printer(db::Connection& conn, const auth::SessionUser& user,
                          const CreatePrinterDto& input) {
    permissions::require_screen(user, kScreen);
    const std::string name = trimmed(input.name);
    if (name.empty()) throw AppError::Validation(core::texts::printing::kNoName);
    const std::string endpoint = trimmed(input.endpoint);
    if (endpoint.empty()) throw AppError::Validation(core::texts::printing::kNoEndpoint);
    if (!valid_role(input.role)) throw AppError::InvalidPrinterRole(input.role);
    // value_or makes a temporary string that is gone after this statement; the view kept here
    // refers to a literal inside connection_type, not to that temporary.
    const std::string_view connection = connection_type(input.connection_type.value_or(""));
    // The default fills only an omitted width. An explicit 0 is kept and refused on the next line.
    const std::int32_t width = input.paper_width_mm.value_or(80);
    check_width(width);
    if (name_taken(conn, name, std::nullopt)) throw AppError::DuplicatePrinterName(name);
    const std::string now = time_text::now_utc_sql();
    const std::string_view mode = image_mode_name(parse_image_mode(input.image_mode.value_or("")));
    // ?10 is used twice, so a new row starts with created_at equal to updated_at.
    db::run(conn,
            "INSERT INTO printers (name, role, connection_type, endpoint, paper_width_mm, "
            "is_enabled, auto_print_on_sale, auto_print_on_accept, drawer_kick, created_at, "
            "updated_at, image_mode) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?10, ?11)",
            name, input.role, connection, endpoint, width, input.is_enabled.value_or(true),
            input.auto_print_on_sale.value_or(true), input.auto_print_on_accept.value_or(true),
            input.drawer_kick.value_or(false), now, mode);
    // SQLite keeps only the latest rowid of a connection, so this is read before anything else
    // could insert on it.
    const std::int64_t id = conn.last_insert_rowid();
    forensic_log::log_event(
        "INFO", kComponent, "create_printer", std::nullopt,
        fmt::format("Created printer ID {} '{}' role={}", id, name, input.role));
    return get_printer(conn, id);
}

PrinterDto update_printer(db::Connection& conn, const auth::SessionUser& user,
                          const UpdatePrinterDto& input) {
    permissions::require_screen(user, kScreen);
    // Settles the bounds of the name and endpoint, the two kept fields of UpdatePrinterDto,
    // against the stored printer.
    kept::hold(conn, input, input.id);
    // An UPDATE on an unknown id would change no row and raise no error, so existence is tested
    // first.
    require_exists(conn, input.id);
    const std::string name = trimmed(input.name);
    if (name.empty()) throw AppError::Validation(core::texts::printing::kNoName);
    const std::string endpoint = trimmed(input.endpoint);
    if (endpoint.empty()) throw AppError::Validation(core::texts::printing::kNoEndpoint);
    if (name_taken(conn, name, input.id)) throw AppError::DuplicatePrinterName(name);
    if (!valid_role(input.role)) throw AppError::InvalidPrinterRole(input.role);
    check_width(input.paper_width_mm);
    const std::string_view connection = connection_type(input.connection_type);
    const std::string now = time_text::now_utc_sql();
    // An omitted mode is bound as NULL and COALESCE keeps the stored one. A mode that is given but
    // unknown is not omitted: it overwrites the stored one with GS_V0.
    std::optional<std::string_view> mode;
    if (input.image_mode) mode = image_mode_name(parse_image_mode(*input.image_mode));
    db::run(conn,
            "UPDATE printers SET name = ?2, role = ?3, connection_type = ?4, endpoint = ?5, "
            "paper_width_mm = ?6, is_enabled = ?7, auto_print_on_sale = ?8, "
            "auto_print_on_accept = ?9, drawer_kick = ?10, updated_at = ?11, "
            "image_mode = COALESCE(?12, image_mode) WHERE id = ?1",
            input.id, name, input.role, connection, endpoint, input.paper_width_mm,
            input.is_enabled, input.auto_print_on_sale, input.auto_print_on_accept,
            input.drawer_kick, now, mode);
    forensic_log::log_event("INFO", kComponent, "update_printer", std::nullopt,
                            fmt::format("Updated printer ID {} '{}'", input.id, name));
    return get_printer(conn, input.id);
}

void delete_printer(db::Connection& conn, const auth::SessionUser& user, std::int64_t printer_id) {
    permissions::require_screen(user, kScreen);
    require_exists(conn, printer_id);
    // All or nothing: a printer half deleted (its history gone, the row still there) is worse
    // than a refusal.
    db::Transaction tx(conn);
    // Dependent rows go before the printer, so no statement leaves a row pointing at a printer
    // already deleted.
    db::run(conn, "DELETE FROM print_audit_logs WHERE printer_id = ?1", printer_id);
    db::run(conn, "DELETE FROM print_jobs WHERE printer_id = ?1", printer_id);
    db::run(conn, "DELETE FROM printers WHERE id = ?1", printer_id);
    // The log line follows the commit, so it never reports a deletion that was not kept.
    tx.commit();
    forensic_log::log_event("INFO", kComponent, "delete_printer", std::nullopt,
                            fmt::format("Deleted printer ID {}", printer_id));
}

// Two separate try blocks, so a failed default lookup does not cost the list already read. An
// empty list can therefore mean no printers or a failed call.
SystemPrintersDto get_system_printers(platform::PrinterAdapter& adapter) {
    SystemPrintersDto out;
    try {
        out.installed_printers = adapter.list_printers();
    } catch (...) {
        out.installed_printers.clear();
    }
    try {
        out.default_printer = adapter.default_printer();
    } catch (...) {
        out.default_printer.reset();
    }
    return out;
}

}  // namespace printing
