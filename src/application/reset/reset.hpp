#pragma once
// The owner's wipe of the practice data before opening day, after a safety copy.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "application/auth/session_user.hpp"
#include "core/bounds.hpp"
#include "core/fields.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace reset {

using core::field;
using core::to_json;

struct ResetTrialDataDto {
    std::string pin;
    std::string confirm;
    std::optional<bool> zero_stock{};  // true when not given
    std::optional<bool> wipe_menu{};   // false when not given

    // The array form may leave off both flags at its end.
    static constexpr std::size_t fewest_elements = 2;

    static constexpr auto fields =
        std::tuple{field("pin", &ResetTrialDataDto::pin, bounds::kWholeToken),
                   field("confirm", &ResetTrialDataDto::confirm, bounds::kWholeToken),
                   field("zeroStock", &ResetTrialDataDto::zero_stock),
                   field("wipeMenu", &ResetTrialDataDto::wipe_menu)};
};

struct ResetResultDto {
    std::string backup_file;
    std::int64_t orders_deleted = 0;
    std::int64_t shifts_deleted = 0;
    bool menu_wiped = false;
    bool stock_zeroed = false;

    static constexpr auto fields =
        std::tuple{field("backupFile", &ResetResultDto::backup_file),
                   field("ordersDeleted", &ResetResultDto::orders_deleted),
                   field("shiftsDeleted", &ResetResultDto::shifts_deleted),
                   field("menuWiped", &ResetResultDto::menu_wiped),
                   field("stockZeroed", &ResetResultDto::stock_zeroed)};
};

// Emptied by every reset, in this order: rows that point at others go first.
inline constexpr std::array<std::string_view, 28> kTrialDataTables{"print_audit_logs",
                                                                   "print_jobs",
                                                                   "integration_inbound_orders",
                                                                   "online_orders_inbox",
                                                                   "cloud_sync_outbox",
                                                                   "return_items",
                                                                   "returns",
                                                                   "order_item_modifiers",
                                                                   "payments",
                                                                   "supplier_payments",
                                                                   "order_items",
                                                                   "orders",
                                                                   "stocktaking_items",
                                                                   "stocktaking_sessions",
                                                                   "inventory_movements",
                                                                   "raw_material_movements",
                                                                   "cash_drawer_movements",
                                                                   "operational_expenses",
                                                                   "shifts",
                                                                   "supplier_ledger",
                                                                   "purchase_invoice_items",
                                                                   "purchase_invoices",
                                                                   "payroll_payments",
                                                                   "payroll_adjustments",
                                                                   "attendance_records",
                                                                   "audit_logs",
                                                                   "connector_report_sync",
                                                                   "connector_detail_sync"};

// Emptied as well when the menu goes.
inline constexpr std::array<std::string_view, 10> kMenuTables{"modifier_option_recipes",
                                                              "product_recipe_items",
                                                              "product_recipes",
                                                              "product_modifier_links",
                                                              "modifier_options",
                                                              "modifier_groups",
                                                              "products",
                                                              "categories",
                                                              "raw_materials",
                                                              "suppliers"};

// Owner only, with the word "مسح" and the caller's own PIN, while no other user has a shift
// open. Takes a "pre-reset" backup into `folder` first: check_reset_request, then
// reset_checked_request.
ResetResultDto reset_trial_data(db::Connection& conn, const std::filesystem::path& folder,
                                const ResetTrialDataDto& request, const auth::SessionUser& caller);

// The checks of the request, which need no copy and write nothing but the PIN guard's count.
void check_reset_request(db::Connection& conn, const ResetTrialDataDto& request,
                         const auth::SessionUser& caller);
// The safety copy and the wipe of a request check_reset_request accepted (under an earlier hold
// of the lock, the session checked again since): checks again only what may have changed
// meanwhile, the role and the other open shifts.
ResetResultDto reset_checked_request(db::Connection& conn, const std::filesystem::path& folder,
                                     const ResetTrialDataDto& request,
                                     const auth::SessionUser& caller);

// "SELECT COUNT(*) FROM " and one of the fixed table names above.
std::int64_t count_table_rows(db::Connection& conn, std::string_view table);
std::int64_t count_other_open_shifts(db::Connection& conn, std::int64_t user_id);
bool verify_owner_pin(std::string_view typed, std::string_view stored_hash);

}  // namespace reset
