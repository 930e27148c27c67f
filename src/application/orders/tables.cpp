/*
 * Keeps the tables of the house: creating, renaming and switching them, finding one by its QR
 * token, and reporting its status. Creating, updating and switching are for the owner. The stored
 * status is only a fallback in list_tables and get_table, where map_row replaces it with the one
 * that follows from the table's open orders. Table numbers are trimmed and put into ASCII digits
 * before they are compared or stored. The updates write in a short transaction and then answer
 * through get_table, so they return what is stored.
 */
#include "application/orders/tables.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "application/auth/session_user.hpp"
#include "application/auth/token.hpp"
#include "application/common/helpers.hpp"
#include "application/common/kept.hpp"
#include "application/orders/texts.hpp"
#include "application/orders/values.hpp"
#include "core/app_error.hpp"
#include "core/forensic_log.hpp"
#include "core/text.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace tables {

namespace {

using core::AppError;
using orders::OrderStatus;

// map_row reads these columns by position, so a change of order or a new column here must be
// matched there.
constexpr std::string_view kColumns =
    "SELECT id, table_number, display_label, is_active, qr_token, status, created_at, "
    "updated_at FROM tables";

void require_owner(const auth::SessionUser& caller,
                   const core::Said<core::ErrorKind::UnauthorizedAction, 0>& what) {
    if (caller.role != auth::Role::Owner) throw AppError::UnauthorizedAction(what);
}

// "٥" and "5" are one table: the number is kept in ASCII digits, as every screen reads it.
std::string trimmed_number(const std::string& number) {
    // " ٥ " becomes "5"; a number of white space alone is refused.
    std::string t = text::latin_digits(helpers::trim_white_space(number));
    if (t.empty()) throw AppError::Validation(core::texts::orders::kTableNumberEmpty);
    return t;
}

// Compared in ASCII digits, so that a number stored before in other digits is still a duplicate.
bool number_taken(db::Connection& conn, std::string_view number,
                  std::optional<std::int64_t> except = {}) {
    // Goes through every table because the digits are converted in code, where an SQL comparison
    // would see "٥" and "5" as different.
    auto st = conn.cached("SELECT id, table_number FROM tables");
    while (st.step()) {
        // An id never equals an empty optional, so without `except` no row is left out; with it, a
        // table is not reported as a duplicate of itself.
        if (db::column_int64(st, 0) != except &&
            text::latin_digits(db::column_text(st, 1)) == number) {
            return true;
        }
    }
    return false;
}

// For queries that give one number: no value and 0 both read as false.
bool query_flag(db::Connection& conn, std::string_view sql, const auto&... args) {
    return db::query_value<std::int64_t>(conn, sql, args...).value_or(0) != 0;
}

// The statuses of the table's open orders; a row that names no order status is left out.
std::vector<OrderStatus> open_order_statuses(db::Connection& conn, std::int64_t table_id) {
    auto st = conn.cached(
        "SELECT order_status FROM orders WHERE table_id = ?1 AND order_status IN ('PENDING', "
        "'ACCEPTED', 'PREPARING', 'READY')");
    st.bind(1, table_id);
    std::vector<OrderStatus> out;
    while (st.step()) {
        if (st.is_null(0)) continue;
        if (auto s = orders::parse_order_status(st.get_text(0))) out.push_back(*s);
    }
    return out;
}

// Expects a row selected with kColumns and does not step the statement. It runs a query of its own
// for each table, so listing 20 tables makes 20 further queries.
TableDto map_row(db::Connection& conn, const db::Statement& st) {
    TableDto t{.id = db::column_int64(st, 0),
               .table_number = db::column_text(st, 1),
               .display_label = db::column_opt_text(st, 2),
               .is_active = db::column_int64(st, 3) == 1,
               .qr_token = db::column_text(st, 4),
               .status = db::column_text(st, 5),
               .created_at = db::column_text(st, 6),
               .updated_at = db::column_text(st, 7)};
    const auto open = open_order_statuses(conn, t.id);
    // Counts the open orders whose status could be read; READY ones are included, although they do
    // not stop a table from being switched off.
    t.active_order_count = static_cast<std::uint32_t>(open.size());
    // The live status replaces the stored one in the answer only; the row in the database is not
    // touched.
    if (const auto live = orders::status_of_open_orders(open)) t.status = orders::text(*live);
    return t;
}

// One immediate transaction around one statement.
template <class... A>
void write_tx(db::Connection& conn, std::string_view sql, const A&... args) {
    db::Transaction tx(conn);
    db::run(conn, sql, args...);
    tx.commit();
}

// Lets an update report an unknown table, since an UPDATE that matches no row raises no error.
void require_table(db::Connection& conn, std::int64_t table_id) {
    if (!query_flag(conn, "SELECT EXISTS(SELECT 1 FROM tables WHERE id = ?1)", table_id)) {
        throw AppError::TableNotFound(table_id);
    }
}

}  // namespace

// Takes a fresh session token, drops its hyphens and puts "tbl_" in front, so "ab-cd" would become
// "tbl_abcd".
std::string new_qr_token() {
    std::string hex;
    for (const char c : auth::new_session_token())
        if (c != '-') hex.push_back(c);
    return "tbl_" + hex;
}

std::vector<TableDto> list_tables(db::Connection& conn) {
    auto st = conn.cached(std::string(kColumns) + " ORDER BY table_number ASC");
    std::vector<TableDto> out;
    while (st.step()) out.push_back(map_row(conn, st));
    return out;
}

// Also the read-back after each update, so callers see the live status and order count and not
// just what was written.
TableDto get_table(db::Connection& conn, std::int64_t table_id) {
    auto st = conn.cached(std::string(kColumns) + " WHERE id = ?1");
    st.bind(1, table_id);
    if (!st.step()) throw AppError::TableNotFound(table_id);
    return map_row(conn, st);
}

// Looks a table up by exact token. The status given here is the stored one: open orders are not
// consulted, unlike in get_table.
TableQrDto resolve_table_qr(db::Connection& conn, const std::string& qr_token) {
    auto st = conn.cached(
        "SELECT id, table_number, display_label, qr_token, status, is_active FROM tables "
        "WHERE qr_token = ?1");
    st.bind(1, qr_token);
    if (!st.step()) throw AppError::TableQrTokenNotFound(qr_token);
    TableQrDto t{.table_id = db::column_int64(st, 0),
                 .table_number = db::column_text(st, 1),
                 .display_label = db::column_opt_text(st, 2),
                 .qr_token = db::column_text(st, 3),
                 .status = db::column_text(st, 4),
                 .is_active = db::column_int64(st, 5) == 1};
    // An unknown token and a switched-off table give different errors; the second can name the
    // table number.
    if (!t.is_active) throw AppError::TableInactive(t.table_number);
    return t;
}

// The number is normalised before the duplicate check, so the check, the stored row, the log and
// the answer all use the same form.
TableDto create_table(db::Connection& conn, const CreateTableDto& input,
                      const auth::SessionUser& caller) {
    require_owner(caller, core::texts::orders::kOwnerCreatesTables);
    const std::string number = trimmed_number(input.table_number);
    if (number_taken(conn, number)) {
        throw AppError::DuplicateTableNumber(number);
    }
    const std::string token = new_qr_token();
    const std::string now = time_text::now_utc_sql();
    db::Transaction tx(conn);
    db::run(conn,
            "INSERT INTO tables (table_number, display_label, is_active, qr_token, status, "
            "created_at, updated_at) VALUES (?1, ?2, 1, ?3, 'AVAILABLE', ?4, ?5)",
            number, input.display_label, token, now, now);
    // Must be read before this connection inserts anything else, or it would give the id of
    // another row.
    const std::int64_t id = conn.last_insert_rowid();
    tx.commit();
    // Logged after the commit, so the entry stands for a table that really exists.
    forensic_log::log_event("INFO", "TableService", "create_table", std::nullopt,
                            fmt::format("Created table {} with ID {}", number, id));
    // Built from the values just written instead of a second read; a new table has no orders,
    // hence AVAILABLE and a count of 0.
    return {.id = id,
            .table_number = number,
            .display_label = input.display_label,
            .is_active = true,
            .qr_token = token,
            .status = "AVAILABLE",
            .created_at = now,
            .updated_at = now,
            .active_order_count = 0};
}

TableDto update_table(db::Connection& conn, std::int64_t table_id, const UpdateTableDto& input,
                      const auth::SessionUser& caller) {
    require_owner(caller, core::texts::orders::kOwnerUpdatesTables);
    kept::hold(conn, input, table_id);
    const std::string number = trimmed_number(input.table_number);
    require_table(conn, table_id);
    // The table's own id is excepted, so changing only the label passes. A table stored as "٥" can
    // also be saved as "5".
    if (number_taken(conn, number, table_id)) {
        throw AppError::DuplicateTableNumber(number);
    }
    write_tx(conn,
             "UPDATE tables SET table_number = ?1, display_label = ?2, updated_at = ?3 "
             "WHERE id = ?4",
             number, input.display_label, time_text::now_utc_sql(), table_id);
    return get_table(conn, table_id);
}

TableDto set_table_active(db::Connection& conn, std::int64_t table_id, bool active,
                          const auth::SessionUser& caller) {
    require_owner(caller, core::texts::orders::kOwnerSwitchesTables);
    // One query serves twice: no value means there is no such table, and the number is wanted for
    // the refusal below.
    const auto number = db::query_value<std::string>(
        conn, "SELECT table_number FROM tables WHERE id = ?1", table_id);
    if (!number) throw AppError::TableNotFound(table_id);
    // READY orders are served already: they do not keep a table in use.
    if (!active && db::query_value<std::int64_t>(
                       conn,
                       "SELECT COUNT(1) FROM orders WHERE table_id = ?1 AND order_status IN "
                       "('PENDING', 'ACCEPTED', 'PREPARING')",
                       table_id)
                           .value_or(0) > 0) {
        throw AppError::TableHasActiveOrders(*number);
    }
    // The flag is stored as 1 or 0, and the readers take only 1 as active.
    write_tx(conn, "UPDATE tables SET is_active = ?1, updated_at = ?2 WHERE id = ?3",
             std::int64_t{active ? 1 : 0}, time_text::now_utc_sql(), table_id);
    return get_table(conn, table_id);
}

// Sets the stored status only. While the table has open orders the answer shows the status that
// follows from them, so writing AVAILABLE to a table with an open order may return something else.
TableDto update_table_status(db::Connection& conn, std::int64_t table_id,
                             const std::string& status) {
    const auto value = orders::parse<orders::TableStatus>(status);
    if (!value) throw AppError::Validation(core::texts::orders::kInvalidTableStatus, status);
    require_table(conn, table_id);
    // Writes the text of the parsed value and not the caller's string, so the column holds only
    // spellings the enum knows.
    write_tx(conn, "UPDATE tables SET status = ?1, updated_at = ?2 WHERE id = ?3",
             orders::text(*value), time_text::now_utc_sql(), table_id);
    return get_table(conn, table_id);
}

}  // namespace tables
