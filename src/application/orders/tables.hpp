#pragma once
// The dining tables: each with a number, an optional label, an active flag, a stored status and
// the QR token by which a guest's phone orders for it. Listing and reading show the live status
// of a table's open orders; the writes are one short transaction each and leave no audit row.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/bounds.hpp"
#include "core/fields.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace db {
class Connection;
}  // namespace db

namespace tables {

using core::field;
using core::kept_field;
using core::to_json;

struct TableDto {
    std::int64_t id = 0;
    std::string table_number{};
    std::optional<std::string> display_label{};
    bool is_active = false;
    std::string qr_token{};
    std::string status{};  // the live status
    std::string created_at{};
    std::string updated_at{};
    std::uint32_t active_order_count = 0;

    static constexpr auto fields =
        std::tuple{field("id", &TableDto::id),
                   field("tableNumber", &TableDto::table_number),
                   field("displayLabel", &TableDto::display_label),
                   field("isActive", &TableDto::is_active),
                   field("qrToken", &TableDto::qr_token),
                   field("status", &TableDto::status),
                   field("createdAt", &TableDto::created_at),
                   field("updatedAt", &TableDto::updated_at),
                   field("activeOrderCount", &TableDto::active_order_count)};
};

struct TableQrDto {
    std::int64_t table_id = 0;
    std::string table_number{};
    std::optional<std::string> display_label{};
    std::string qr_token{};
    std::string status{};  // as stored
    bool is_active = false;

    static constexpr auto fields = std::tuple{field("tableId", &TableQrDto::table_id),
                                              field("tableNumber", &TableQrDto::table_number),
                                              field("displayLabel", &TableQrDto::display_label),
                                              field("qrToken", &TableQrDto::qr_token),
                                              field("status", &TableQrDto::status),
                                              field("isActive", &TableQrDto::is_active)};
};

struct CreateTableDto {
    std::string table_number{};
    std::optional<std::string> display_label{};  // absent or null: no label

    static constexpr auto fields =
        std::tuple{field("tableNumber", &CreateTableDto::table_number, bounds::kName),
                   field("displayLabel", &CreateTableDto::display_label, bounds::kName)};
};

// The same two fields, sent back as the form found them: the service holds their bounds
// against the stored table, which an older file may hold beyond them.
struct UpdateTableDto {
    std::string table_number{};
    std::optional<std::string> display_label{};  // absent or null: no label

    static constexpr auto fields = std::tuple{
        kept_field("tableNumber", &UpdateTableDto::table_number, bounds::kName, "table_number"),
        kept_field("displayLabel", &UpdateTableDto::display_label, bounds::kName, "display_label")};
    static constexpr std::string_view stored_in = "tables";
};

struct TableStatusUpdateDto {
    std::string status{};

    static constexpr auto fields =
        std::tuple{field("status", &TableStatusUpdateDto::status, bounds::kFixedChoice)};
};

// Every table, active or not, by table_number in text order (10 before 9).
std::vector<TableDto> list_tables(db::Connection& conn);
// Throws core::AppError::TableNotFound.
TableDto get_table(db::Connection& conn, std::int64_t table_id);
// The token exactly as received. Throws TableQrTokenNotFound, TableInactive.
TableQrDto resolve_table_qr(db::Connection& conn, const std::string& qr_token);

// The three owner-only writes: core::AppError::UnauthorizedAction for any other role. The
// number is trimmed of Unicode white space and must not be empty (Validation) nor another
// table's (DuplicateTableNumber).
TableDto create_table(db::Connection& conn, const CreateTableDto& input,
                      const auth::SessionUser& caller);
TableDto update_table(db::Connection& conn, std::int64_t table_id, const UpdateTableDto& input,
                      const auth::SessionUser& caller);
// Switching off is refused while the table has PENDING, ACCEPTED or PREPARING orders
// (TableHasActiveOrders).
TableDto set_table_active(db::Connection& conn, std::int64_t table_id, bool active,
                          const auth::SessionUser& caller);

// Stores any TableStatus text; the answer carries the live status. Throws Validation for any
// other text, TableNotFound.
TableDto update_table_status(db::Connection& conn, std::int64_t table_id,
                             const std::string& status);

// "tbl_" and the 32 hexadecimal digits of a fresh version-4 UUID.
std::string new_qr_token();

}  // namespace tables
