// Every registered command against the full list of the command interface: its name, where it
// checks its caller, where its body runs and the codes it answers failures with.

#include "commands/framework/command_table.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>

#include <gtest/gtest.h>

namespace {

using Check = app::CallerCheck;
using Runs = app::Runs;

// One hand-written row of what a command should be registered as. The list is kept apart from the
// registered table, not derived from it, so that a changed registration shows up as a difference.
// A new command needs a row in kAllCommands, a larger array size and new totals in
// TheListItselfIsConsistent. The three check totals there have to add up to the number of rows: 62
// + 121 + 16 = 199.
struct Expected {
    // The key that joins a row to its registration. Rows are looked up by it alone, so it has to
    // be unique and spelled exactly as registered. The shortest is "login" with 5 characters, the
    // longest "recover_owner_pin_via_platform" with 30, and the consistency test holds the list to
    // that range.
    std::string_view name;
    // Where the registration says the caller is checked. Check::none does not mean that nobody
    // checks: connector_pair, backup_create, backup_restore and reset_trial_data are registered
    // that way and check their caller inside their own code, because of when they take the
    // database lock.
    Check check;
    // Chosen independently of the check place: connector_status and connector_sync_tables both
    // have Check::handler, yet the first is blocking and the second runs on its own thread. 183
    // rows are blocking, 9 stay in their task and 7 have a thread of their own.
    Runs runs;
    // Places a row leaves out become empty views, so {"AUTH_ERROR"} is one code and three blanks,
    // and {} is four blanks, as for my_tabs. recover_owner_pin_via_platform fills all four places,
    // so a command with a fifth code needs a wider array here and in code_set. The order within a
    // row carries no meaning in this list.
    std::array<std::string_view, 4> codes;
};

// All commands of the command interface, by feature module.
constexpr std::array<Expected, 199> kAllCommands{{
    {"get_database_health", Check::none, Runs::blocking, {"DB_HEALTH_ERROR"}},
    {"get_thread_diagnostics", Check::none, Runs::blocking, {}},
    {"get_store_settings", Check::handler, Runs::blocking, {"GET_STORE_SETTINGS_ERROR"}},
    {"update_store_settings", Check::body, Runs::blocking, {"UPDATE_STORE_SETTINGS_ERROR"}},
    {"check_admin_exists", Check::none, Runs::blocking, {"AUTH_ERROR"}},
    {"setup_initial_admin", Check::none, Runs::blocking, {"SETUP_FAILED"}},
    {"business_type", Check::none, Runs::blocking, {"SETTINGS_ERROR"}},
    {"set_initial_business_type", Check::none, Runs::blocking, {"SETUP_FAILED"}},
    {"owner_recovery_mode", Check::none, Runs::blocking, {}},
    {"recover_owner_pin_via_platform",
     Check::none,
     Runs::blocking,
     {"RECOVER_PIN_ERROR", "NOT_PAIRED", "NETWORK", "RECOVERY_CODE_INVALID"}},
    {"login", Check::none, Runs::blocking, {"LOGIN_FAILED"}},
    {"change_pin", Check::body, Runs::blocking, {"CHANGE_PIN_ERROR"}},
    {"reset_user_pin", Check::body, Runs::blocking, {"RESET_PIN_ERROR"}},
    {"logout_session", Check::none, Runs::blocking, {"LOGOUT_ERROR"}},
    {"my_tabs", Check::body, Runs::blocking, {}},
    {"list_role_permissions", Check::body, Runs::blocking, {"AUTH_FORBIDDEN", "PERMISSIONS_ERROR"}},
    {"set_role_permission", Check::body, Runs::blocking, {"AUTH_FORBIDDEN", "PERMISSIONS_ERROR"}},
    {"create_user", Check::body, Runs::blocking, {"CREATE_USER_ERROR"}},
    {"list_users", Check::body, Runs::blocking, {"LIST_USERS_ERROR"}},
    {"get_user", Check::body, Runs::blocking, {"GET_USER_ERROR"}},
    {"update_user", Check::body, Runs::blocking, {"UPDATE_USER_ERROR"}},
    {"deactivate_user", Check::body, Runs::blocking, {"DEACTIVATE_USER_ERROR"}},
    {"reactivate_user", Check::body, Runs::blocking, {"REACTIVATE_USER_ERROR"}},
    {"list_categories", Check::handler, Runs::blocking, {"CATEGORY_LIST_ERROR"}},
    {"create_category", Check::body, Runs::blocking, {"CATEGORY_CREATE_ERROR"}},
    {"update_category", Check::body, Runs::blocking, {"CATEGORY_UPDATE_ERROR"}},
    {"delete_category", Check::body, Runs::blocking, {"CATEGORY_DELETE_ERROR"}},
    {"list_products", Check::handler, Runs::blocking, {"PRODUCT_LIST_ERROR"}},
    {"search_products", Check::handler, Runs::blocking, {"PRODUCT_SEARCH_ERROR"}},
    {"create_product", Check::body, Runs::blocking, {"PRODUCT_CREATE_ERROR"}},
    {"catalog_import_menu", Check::body, Runs::blocking, {"MENU_IMPORT_ERROR", "AUTH_FORBIDDEN"}},
    {"update_product", Check::body, Runs::blocking, {"PRODUCT_UPDATE_ERROR"}},
    {"set_product_active", Check::body, Runs::blocking, {"PRODUCT_SET_ACTIVE_ERROR"}},
    {"get_product_modifiers", Check::handler, Runs::blocking, {"MODIFIER_GET_ERROR"}},
    {"create_modifier_group", Check::body, Runs::blocking, {"MODIFIER_GROUP_CREATE_ERROR"}},
    {"create_modifier_option", Check::body, Runs::blocking, {"MODIFIER_OPTION_CREATE_ERROR"}},
    {"unlink_product_modifier", Check::body, Runs::blocking, {"HR_ERROR"}},
    {"update_modifier_option", Check::body, Runs::blocking, {"HR_ERROR"}},
    {"delete_modifier_option", Check::body, Runs::blocking, {"HR_ERROR"}},
    {"link_product_modifier", Check::body, Runs::blocking, {"MODIFIER_LINK_ERROR"}},
    {"materials_to_count", Check::body, Runs::blocking, {"COUNT_ERROR"}},
    {"set_material_count_at_close", Check::body, Runs::blocking, {"COUNT_ERROR", "AUTH_FORBIDDEN"}},
    {"drawer_owner_withdrawal",
     Check::body,
     Runs::blocking,
     {"DRAWER_INSUFFICIENT", "AUTH_FORBIDDEN", "OWNER_WITHDRAWAL_ERROR"}},
    {"get_device_open_shift", Check::body, Runs::blocking, {"SHIFT_GET_ERROR"}},
    {"drawer_shift_options",
     Check::body,
     Runs::blocking,
     {"AUTH_FORBIDDEN", "DRAWER_INSUFFICIENT", "DRAWER_SUPPLIER_ERROR"}},
    {"shift_suggested_float", Check::handler, Runs::blocking, {"SHIFT_FLOAT_ERROR"}},
    {"get_active_shift", Check::body, Runs::blocking, {"SHIFT_GET_ERROR"}},
    {"open_shift", Check::body, Runs::blocking, {"SHIFT_OPEN_ERROR"}},
    {"close_shift", Check::body, Runs::blocking, {"SHIFT_CLOSE_ERROR"}},
    {"record_drawer_pay_in", Check::body, Runs::blocking, {"RECORD_PAY_IN_ERROR"}},
    {"record_drawer_cash_drop", Check::body, Runs::blocking, {"RECORD_CASH_DROP_ERROR"}},
    {"recalculate_cart", Check::handler, Runs::blocking, {"CART_RECALC_ERROR"}},
    {"complete_sale", Check::body, Runs::blocking, {"CHECKOUT_ERROR"}},
    {"list_recent_sales", Check::handler, Runs::blocking, {"SALES_HISTORY_ERROR"}},
    {"get_order_return_details", Check::handler, Runs::blocking, {"RETURN_DETAILS_ERROR"}},
    {"get_return_details_by_number", Check::handler, Runs::blocking, {"RETURN_DETAILS_ERROR"}},
    {"process_return", Check::body, Runs::blocking, {"PROCESS_RETURN_ERROR", "AUTH_FORBIDDEN"}},
    {"change_order_payment", Check::body, Runs::blocking, {"HR_ERROR"}},
    {"held_orders_load", Check::body, Runs::blocking, {"HR_ERROR"}},
    {"held_orders_save", Check::body, Runs::blocking, {"HR_ERROR"}},
    {"suggest_addons", Check::handler, Runs::blocking, {"UPSELL_ERROR"}},
    {"bar_open_orders", Check::display, Runs::blocking, {"BAR_ERROR"}},
    {"bar_set_status", Check::display, Runs::blocking, {"BAR_ERROR"}},
    {"open_bar_window", Check::handler, Runs::in_task, {"AUTH_FORBIDDEN", "SCREEN_OFF"}},
    {"open_call_window", Check::handler, Runs::in_task, {"SCREEN_OFF", "AUTH_FORBIDDEN"}},
    {"call_board", Check::display, Runs::blocking, {"BAR_ERROR"}},
    {"list_tables", Check::handler, Runs::blocking, {"TABLE_LIST_ERROR"}},
    {"get_table_by_id", Check::handler, Runs::blocking, {"TABLE_GET_ERROR"}},
    {"resolve_table_qr", Check::handler, Runs::blocking, {"QR_RESOLVE_ERROR"}},
    {"table_menu", Check::none, Runs::blocking, {"QR_RESOLVE_ERROR"}},
    {"create_table", Check::body, Runs::blocking, {"CREATE_TABLE_ERROR"}},
    {"update_table", Check::body, Runs::blocking, {"UPDATE_TABLE_ERROR"}},
    {"set_table_active", Check::body, Runs::blocking, {"SET_TABLE_ACTIVE_ERROR"}},
    {"update_table_status", Check::body, Runs::blocking, {"UPDATE_TABLE_STATUS_ERROR"}},
    {"create_unified_order", Check::body, Runs::blocking, {"CREATE_ORDER_ERROR"}},
    {"update_order_status", Check::body, Runs::blocking, {"UPDATE_ORDER_STATUS_ERROR"}},
    {"update_payment_status", Check::body, Runs::blocking, {"UPDATE_PAYMENT_STATUS_ERROR"}},
    {"get_order_inbox", Check::handler, Runs::blocking, {"ORDER_INBOX_ERROR"}},
    {"get_inbox_counters", Check::handler, Runs::blocking, {"INBOX_COUNTERS_ERROR"}},
    {"get_order_details", Check::handler, Runs::blocking, {"ORDER_DETAILS_ERROR"}},
    {"whatsapp_order", Check::handler, Runs::blocking, {"WHATSAPP_ERROR"}},
    {"list_printers", Check::handler, Runs::blocking, {"LIST_PRINTERS_ERROR"}},
    {"get_system_printers", Check::handler, Runs::blocking, {"SYSTEM_PRINTERS_ERROR"}},
    {"create_printer", Check::body, Runs::blocking, {"CREATE_PRINTER_ERROR"}},
    {"update_printer", Check::body, Runs::blocking, {"UPDATE_PRINTER_ERROR"}},
    {"delete_printer", Check::body, Runs::blocking, {"DELETE_PRINTER_ERROR"}},
    {"print_shift_report", Check::body, Runs::blocking, {"SHIFT_REPORT_PRINT_ERROR"}},
    {"test_print", Check::body, Runs::blocking, {"TEST_PRINT_ERROR"}},
    {"get_print_queue_status", Check::handler, Runs::blocking, {"QUEUE_STATUS_ERROR"}},
    {"list_print_jobs", Check::handler, Runs::blocking, {"LIST_JOBS_ERROR"}},
    {"retry_print_job", Check::body, Runs::blocking, {"RETRY_PRINT_ERROR"}},
    {"cancel_print_job", Check::body, Runs::blocking, {"CANCEL_PRINT_ERROR"}},
    {"manual_reprint_order", Check::body, Runs::blocking, {"REPRINT_ORDER_ERROR"}},
    {"stock_losses_recent",
     Check::body,
     Runs::blocking,
     {"AUTH_FORBIDDEN", "STOCK_CORRECTION_ERROR"}},
    {"stock_losses_mark_correction",
     Check::body,
     Runs::blocking,
     {"AUTH_FORBIDDEN", "STOCK_CORRECTION_ERROR"}},
    {"get_inventory_status", Check::handler, Runs::blocking, {"INVENTORY_STATUS_ERROR"}},
    {"adjust_stock", Check::body, Runs::blocking, {"STOCK_ADJUST_ERROR"}},
    {"get_movement_history", Check::handler, Runs::blocking, {"MOVEMENT_HISTORY_ERROR"}},
    {"create_stocktake_session", Check::body, Runs::blocking, {"STOCKTAKE_CREATE_ERROR"}},
    {"record_stocktake_count", Check::body, Runs::blocking, {"STOCKTAKE_COUNT_ERROR"}},
    {"finalize_stocktake", Check::body, Runs::blocking, {"STOCKTAKE_FINALIZE_ERROR"}},
    {"list_stocktake_sessions", Check::handler, Runs::blocking, {"STOCKTAKE_LIST_ERROR"}},
    {"get_stocktake_session", Check::handler, Runs::blocking, {"STOCKTAKE_GET_ERROR"}},
    {"recipes_import", Check::body, Runs::blocking, {"RECIPES_IMPORT_ERROR", "AUTH_FORBIDDEN"}},
    {"raw_material_remove", Check::body, Runs::blocking, {"AUTH_FORBIDDEN", "REMOVE_ERROR"}},
    {"create_raw_material", Check::body, Runs::blocking, {"CREATE_RAW_MATERIAL_ERROR"}},
    {"update_raw_material", Check::body, Runs::blocking, {"UPDATE_RAW_MATERIAL_ERROR"}},
    {"toggle_raw_material_active", Check::body, Runs::blocking, {"TOGGLE_RAW_MATERIAL_ERROR"}},
    {"get_raw_material", Check::handler, Runs::blocking, {"GET_RAW_MATERIAL_ERROR"}},
    {"list_raw_materials", Check::handler, Runs::blocking, {"LIST_RAW_MATERIALS_ERROR"}},
    {"adjust_raw_material_stock", Check::body, Runs::blocking, {"ADJUST_RAW_MATERIAL_ERROR"}},
    {"set_product_recipe", Check::body, Runs::blocking, {"SET_RECIPE_ERROR"}},
    {"get_active_recipe_for_product", Check::handler, Runs::blocking, {"GET_RECIPE_ERROR"}},
    {"get_recipe_by_id", Check::handler, Runs::blocking, {"GET_RECIPE_ERROR"}},
    {"list_recipe_history", Check::handler, Runs::blocking, {"LIST_RECIPE_HISTORY_ERROR"}},
    {"set_modifier_option_recipe", Check::body, Runs::blocking, {"SET_MODIFIER_RECIPE_ERROR"}},
    {"remove_modifier_option_recipe",
     Check::body,
     Runs::blocking,
     {"REMOVE_MODIFIER_RECIPE_ERROR"}},
    {"get_modifier_option_recipes", Check::handler, Runs::blocking, {"GET_MODIFIER_RECIPES_ERROR"}},
    {"calculate_product_cost", Check::handler, Runs::blocking, {"CALCULATE_PRODUCT_COST_ERROR"}},
    {"customer_find", Check::body, Runs::blocking, {"CUSTOMER_FIND_ERROR"}},
    {"customer_save", Check::body, Runs::blocking, {"CUSTOMER_SAVE_ERROR"}},
    {"customers_list", Check::body, Runs::blocking, {"CUSTOMERS_LIST_ERROR"}},
    {"customer_visits", Check::body, Runs::blocking, {"CUSTOMER_VISITS_ERROR"}},
    {"customer_adjust_stamps", Check::body, Runs::blocking, {"CUSTOMER_ADJUST_STAMPS_ERROR"}},
    {"loyalty_settings", Check::body, Runs::blocking, {"LOYALTY_SETTINGS_ERROR"}},
    {"set_loyalty_settings", Check::body, Runs::blocking, {"SET_LOYALTY_SETTINGS_ERROR"}},
    {"promotions_list", Check::body, Runs::blocking, {"PROMOTIONS_LIST_ERROR"}},
    {"promotions_active_now", Check::body, Runs::blocking, {"PROMOTIONS_ACTIVE_NOW_ERROR"}},
    {"promotion_save", Check::body, Runs::blocking, {"PROMOTION_SAVE_ERROR"}},
    {"promotion_delete", Check::body, Runs::blocking, {"PROMOTION_DELETE_ERROR"}},
    {"customer_favorites", Check::body, Runs::blocking, {"CUSTOMER_FAVORITES_ERROR"}},
    {"customer_update", Check::body, Runs::blocking, {"CUSTOMER_UPDATE_ERROR"}},
    {"whatsapp_customer", Check::handler, Runs::blocking, {"WHATSAPP_ERROR"}},
    {"balance_top_up", Check::body, Runs::blocking, {"BALANCE_TOPUP_ERROR"}},
    {"balance_cash_out", Check::body, Runs::blocking, {"BALANCE_CASH_OUT_ERROR"}},
    {"balance_adjust", Check::body, Runs::blocking, {"BALANCE_ADJUST_ERROR"}},
    {"balance_history", Check::body, Runs::blocking, {"BALANCE_HISTORY_ERROR"}},
    {"balance_outstanding", Check::body, Runs::blocking, {"BALANCE_OUTSTANDING_ERROR"}},
    {"balance_settings", Check::body, Runs::blocking, {"BALANCE_SETTINGS_ERROR"}},
    {"set_balance_settings", Check::body, Runs::blocking, {"BALANCE_SETTINGS_ERROR"}},
    {"purchases_import", Check::body, Runs::blocking, {"PURCHASES_IMPORT_ERROR", "AUTH_FORBIDDEN"}},
    {"drawer_pay_supplier",
     Check::body,
     Runs::blocking,
     {"DRAWER_INSUFFICIENT", "AUTH_FORBIDDEN", "DRAWER_SUPPLIER_ERROR"}},
    {"supplier_unlinked_payments",
     Check::body,
     Runs::blocking,
     {"AUTH_FORBIDDEN", "DRAWER_INSUFFICIENT", "DRAWER_SUPPLIER_ERROR"}},
    {"supplier_payment_link",
     Check::body,
     Runs::blocking,
     {"DRAWER_INSUFFICIENT", "AUTH_FORBIDDEN", "DRAWER_SUPPLIER_ERROR"}},
    {"supplier_remove", Check::body, Runs::blocking, {"AUTH_FORBIDDEN", "REMOVE_ERROR"}},
    {"create_supplier", Check::body, Runs::blocking, {"CREATE_SUPPLIER_ERROR"}},
    {"update_supplier", Check::body, Runs::blocking, {"UPDATE_SUPPLIER_ERROR"}},
    {"toggle_supplier_active", Check::body, Runs::blocking, {"TOGGLE_SUPPLIER_ACTIVE_ERROR"}},
    {"get_supplier", Check::handler, Runs::blocking, {"GET_SUPPLIER_ERROR"}},
    {"list_suppliers", Check::handler, Runs::blocking, {"LIST_SUPPLIERS_ERROR"}},
    {"get_supplier_statement", Check::handler, Runs::blocking, {"GET_SUPPLIER_STATEMENT_ERROR"}},
    {"create_purchase_invoice", Check::body, Runs::blocking, {"CREATE_PURCHASE_INVOICE_ERROR"}},
    {"update_purchase_invoice", Check::body, Runs::blocking, {"UPDATE_PURCHASE_INVOICE_ERROR"}},
    {"cancel_purchase_invoice", Check::body, Runs::blocking, {"CANCEL_PURCHASE_INVOICE_ERROR"}},
    {"receive_purchase_invoice", Check::body, Runs::blocking, {"RECEIVE_PURCHASE_INVOICE_ERROR"}},
    {"purchase_price_warnings",
     Check::body,
     Runs::blocking,
     {"PRICE_WARNINGS_ERROR", "AUTH_FORBIDDEN"}},
    {"get_purchase_invoice", Check::handler, Runs::blocking, {"GET_PURCHASE_INVOICE_ERROR"}},
    {"list_purchase_invoices", Check::handler, Runs::blocking, {"LIST_PURCHASE_INVOICES_ERROR"}},
    {"record_supplier_payment", Check::body, Runs::blocking, {"RECORD_SUPPLIER_PAYMENT_ERROR"}},
    {"get_payable_summary", Check::handler, Runs::blocking, {"GET_PAYABLE_SUMMARY_ERROR"}},
    {"create_expense_category", Check::body, Runs::blocking, {"CREATE_EXPENSE_CATEGORY_ERROR"}},
    {"list_expense_categories", Check::handler, Runs::blocking, {"LIST_EXPENSE_CATEGORIES_ERROR"}},
    {"create_operational_expense",
     Check::body,
     Runs::blocking,
     {"CREATE_EXPENSE_ERROR", "AUTH_FORBIDDEN"}},
    {"cancel_operational_expense", Check::body, Runs::blocking, {"CANCEL_EXPENSE_ERROR"}},
    {"list_operational_expenses", Check::handler, Runs::blocking, {"LIST_EXPENSES_ERROR"}},
    {"hr_clock", Check::none, Runs::blocking, {"HR_ERROR"}},
    {"hr_list_employees", Check::body, Runs::blocking, {"HR_ERROR"}},
    {"hr_upsert_profile", Check::body, Runs::blocking, {"HR_ERROR"}},
    {"hr_list_attendance", Check::body, Runs::blocking, {"HR_ERROR"}},
    {"hr_save_attendance", Check::body, Runs::blocking, {"HR_ERROR"}},
    {"hr_delete_attendance", Check::body, Runs::blocking, {"HR_ERROR"}},
    {"hr_list_adjustments", Check::body, Runs::blocking, {"HR_ERROR"}},
    {"hr_add_adjustment", Check::body, Runs::blocking, {"HR_ERROR"}},
    {"hr_cancel_adjustment", Check::body, Runs::blocking, {"HR_ERROR"}},
    {"hr_payroll", Check::body, Runs::blocking, {"HR_ERROR"}},
    {"hr_mark_paid", Check::body, Runs::blocking, {"HR_ERROR"}},
    {"reports_profit", Check::body, Runs::blocking, {"HR_ERROR"}},
    {"reports_export_csv", Check::body, Runs::blocking, {"HR_ERROR"}},
    {"display_status", Check::handler, Runs::in_task, {"DISPLAY_ERROR"}},
    {"display_settings", Check::handler, Runs::in_task, {"DISPLAY_ERROR"}},
    {"set_display_settings", Check::handler, Runs::in_task, {"DISPLAY_ERROR"}},
    {"screen_theme", Check::display, Runs::in_task, {"DISPLAY_ERROR"}},
    {"backup_list", Check::body, Runs::blocking, {"HR_ERROR"}},
    {"backup_create", Check::none, Runs::blocking, {"HR_ERROR"}},  // checks in its body
    {"gdrive_status", Check::handler, Runs::in_task, {"GDRIVE_ERROR"}},
    {"gdrive_connect",
     Check::owner,
     Runs::own_thread,
     {"AUTH_FORBIDDEN", "GDRIVE_ERROR", "GDRIVE_UNAVAILABLE"}},
    {"gdrive_disconnect", Check::owner, Runs::in_task, {"AUTH_FORBIDDEN", "GDRIVE_ERROR"}},
    {"gdrive_upload_now",
     Check::owner,
     Runs::own_thread,
     {"AUTH_FORBIDDEN", "GDRIVE_ERROR", "BACKUP_ERROR", "GDRIVE_NOT_LINKED"}},
    // Both check their caller in the body, after the safety copy's turn.
    {"backup_restore", Check::none, Runs::blocking, {"HR_ERROR"}},
    {"reset_trial_data", Check::none, Runs::blocking, {"HR_ERROR"}},
    {"backup_open_folder", Check::handler, Runs::in_task, {"OPEN_FOLDER_FAILED"}},
    {"connector_status", Check::handler, Runs::blocking, {"CONNECTOR_STATUS_ERROR"}},
    // The owner is checked inside the handler, so that the pairing call to the platform runs
    // without the database lock.
    {"connector_pair",
     Check::none,
     Runs::blocking,
     {"AUTH_FORBIDDEN", "CONNECTOR_PAIR_FAILED", "CONNECTOR_SAVE_ERROR"}},
    {"connector_reconnect",
     Check::handler,
     Runs::own_thread,
     {"CONNECTOR_RECONNECT_FAILED", "CONNECTOR_STATUS_ERROR"}},
    {"connector_set_owner_account",
     Check::owner,
     Runs::own_thread,
     {"AUTH_FORBIDDEN", "VALIDATION", "OWNER_ACCOUNT_FAILED"}},
    {"connector_unpair", Check::body, Runs::blocking, {"AUTH_FORBIDDEN", "CONNECTOR_UNPAIR_ERROR"}},
    {"connector_flush_outbox", Check::handler, Runs::own_thread, {"CONNECTOR_FLUSH_ERROR"}},
    {"connector_sync_catalog", Check::handler, Runs::own_thread, {"CONNECTOR_CATALOG_SYNC_ERROR"}},
    {"connector_sync_tables", Check::handler, Runs::own_thread, {"CONNECTOR_TABLES_SYNC_ERROR"}},
}};

// Reduces a codes array to the codes it really names, so that two arrays compare equal whatever
// their order, blanks or repeats. The rows of open_bar_window and open_call_window name the same
// two codes in opposite order, and both give the set AUTH_FORBIDDEN, SCREEN_OFF.
std::set<std::string_view> code_set(const std::array<std::string_view, 4>& codes) {
    // The set holds views and copies no text, so it is valid only as long as the characters behind
    // the array it was built from. For kAllCommands these are string literals, which live as long
    // as the program.
    std::set<std::string_view> out;
    // The blanks have to be skipped here. Otherwise a row with fewer than four codes would gain an
    // empty entry, and the emptiness test in the registration test could not tell a command
    // without codes from the others.
    for (auto c : codes)
        if (!c.empty()) out.insert(c);
    // Empty for the three rows written with {}: get_thread_diagnostics, owner_recovery_mode and
    // my_tabs.
    return out;
}

// Looks at the hand-written list alone and never asks for the registered table, so a failure here
// points at kAllCommands or at the totals below. The comparison with the table rests on it:
// find_if there stops at the first row of a name, so a second row of the same name would go
// unseen.
TEST(CommandTable, TheListItselfIsConsistent) {
    // Collects the names met so far; insert reports through its second member whether the name was
    // new.
    std::set<std::string_view> names;
    // Each row adds to exactly one of in_task_checks, body and none. The fourth counter, stays,
    // cuts across these three, because it looks at where the body runs and not at the check.
    std::size_t in_task_checks = 0, body = 0, none = 0, stays = 0;
    // Indexed directly by name length, so 31 places cover lengths 0 to 30. A longer name needs
    // both a larger array and a higher upper bound in the loop.
    std::array<int, 31> per_length{};
    // The loop runs over the full declared size of the array. Were the declared size larger than
    // the number of written rows, the rest would be rows with an empty name, and the length check
    // would stop the test at the first of them.
    for (const auto& c : kAllCommands) {
        // A repeated name is reported and the loop goes on, so one run names all the repeats.
        EXPECT_TRUE(names.insert(c.name).second) << c.name;
        // An ASSERT and not an EXPECT: it leaves the test at once. With an empty name, as a
        // surplus row would have, there is no point in counting further.
        ASSERT_GE(c.name.size(), 5u);
        // Has to come before the counting line. It ends the test for a name of 31 characters or
        // more, which would otherwise index past the end of per_length.
        ASSERT_LE(c.name.size(), 30u);
        // Counts the name under its length: "login" raises place 5, "open_shift" raises place 10.
        ++per_length[c.name.size()];
        // The comparison gives a bool, which adds 1 or 0. Three check places share this counter:
        // 54 handler rows, 4 owner rows and 4 display rows make the 62 expected below. Moving a
        // command from handler to owner leaves the total as it is, so that kind of change is
        // caught only by the row-by-row comparison in the next test.
        in_task_checks +=
            c.check == Check::handler || c.check == Check::owner || c.check == Check::display;
        // Counts what the row says, so the four commands that check inside their own code under
        // Check::none are not included.
        body += c.check == Check::body;
        // Takes in the start-up and login commands as well as those four that do their own
        // checking.
        none += c.check == Check::none;
        // Anything but Runs::blocking counts here: 9 in_task rows and 7 own_thread rows give 16.
        stays += c.runs == Runs::in_task || c.runs == Runs::own_thread;
    }
    // Together with the next two totals this accounts for all 199 rows. A command that changes its
    // check place across these groups lowers one total and raises another, so two of the three
    // numbers have to be edited together.
    EXPECT_EQ(in_task_checks, 62u);
    // connector_pair checks its owner in the handler (see its row above), not in the body;
    // backup_create checks its caller in its body itself, then lets the lock go;
    // backup_restore and reset_trial_data take the copy's turn before the lock and the check.
    EXPECT_EQ(body, 121u);
    // Goes up when a command is registered without a check place. That makes such a command a
    // visible change in this test, besides the one in its row.
    EXPECT_EQ(none, 16u);
    // A command that leaves the blocking pool, or returns to it, has to be counted here as well as
    // changed in its row.
    EXPECT_EQ(stays, 16u);  // off the blocking pool: in their task or on a thread of their own
    // No command has a name of 6 characters, or of 9 as the next line says. Adding one of either
    // length fails here even if its row and its registration agree.
    EXPECT_EQ(per_length[6], 0);
    // The neighbouring lengths are in use: "get_user" has 8 characters and "call_board" has 10.
    EXPECT_EQ(per_length[9], 0);
    // At most 22 commands may share one name length. The array has a fixed size above zero, so
    // max_element always has an element to point to.
    EXPECT_LE(*std::max_element(per_length.begin(), per_length.end()), 22);
}

// Compares in both directions. The loop over the table shows that each registered command is
// listed with the same check, run place and codes, and the loop over the list shows that each
// listed command is registered. As names are unique on both sides, the two then hold the same
// commands, in whatever order they are registered.
TEST(CommandTable, EveryRegisteredCommandIsOneOfTheListWithItsCheckPlaceAndCodes) {
    const auto table = app::command_table();
    // Stops with one clear failure. Without it an empty table would pass through the first loop
    // untested and then give 199 separate "is missing" messages.
    ASSERT_FALSE(table.empty());
    // Does two jobs: it finds double registrations while the table is walked, and afterwards it
    // answers which listed commands were met.
    std::set<std::string_view> seen;
    // A mismatch in one row does not hide those in later rows, because the comparisons are
    // EXPECTs. Only a name the list does not know ends the test early.
    for (const auto& row : table) {
        EXPECT_TRUE(seen.insert(row.name).second) << row.name << " is registered twice";
        // A linear search is enough here, and it leaves the list free to be ordered by feature
        // module instead of by name.
        const auto it = std::find_if(kAllCommands.begin(), kAllCommands.end(),
                                     [&](const Expected& e) { return e.name == row.name; });
        // Has to be an ASSERT: the lines below read through the iterator, which must not be done
        // at the end of the list.
        ASSERT_NE(it, kAllCommands.end()) << row.name << " is not a command of the interface";
        EXPECT_EQ(row.check, it->check) << row.name;
        EXPECT_EQ(row.runs, it->runs) << row.name;
        // Compared as sets, so a registration may order its codes differently from the list.
        // list_role_permissions is listed with AUTH_FORBIDDEN first, for example, while the check
        // on the first code below demands that its registered row does not start with it.
        EXPECT_EQ(code_set(row.codes), code_set(it->codes)) << row.name;
        // The first code is the one an ordinary service failure carries.
        if (!code_set(it->codes).empty()) {
            // Order does matter on the registered side. For recipes_import the row has to lead
            // with RECIPES_IMPORT_ERROR; with AUTH_FORBIDDEN in front, the set comparison above
            // would still pass and only this line would fail. The three commands without codes are
            // left out, as they have no first code to judge.
            EXPECT_NE(row.code(), "AUTH_FORBIDDEN") << row.name;
            // The same rule for the three-code drawer and supplier payment rows:
            // drawer_pay_supplier has to lead with DRAWER_SUPPLIER_ERROR, the only one of its
            // codes that both lines let through.
            EXPECT_NE(row.code(), "DRAWER_INSUFFICIENT") << row.name;
        }
    }
    // The opposite direction: a command dropped from the registration leaves no row for the loop
    // above to complain about, so it can only be noticed from the list.
    for (const auto& c : kAllCommands)
        EXPECT_TRUE(seen.contains(c.name)) << c.name << " is missing";
}

// The failure text a row picks: the user's words exactly for the "HR_ERROR" commands, and the
// engine's own text for the two start-up probes the page shows as they come.
TEST(CommandTable, RowsPickTheFailureTextTheirCommandsAnswer) {
    // Picked by name because their codes, AUTH_ERROR and DB_HEALTH_ERROR, do not mark them out by
    // any rule. Neither code is HR_ERROR, so both rows get past the first branch below and reach
    // the second.
    const std::set<std::string_view> engine_text{"check_admin_exists", "get_database_health"};
    for (const auto& row : app::command_table()) {
        // Decided by the code and not by the name: change_order_payment, held_orders_load and
        // backup_list belong here as much as the hr_ commands do. A command that is moved to a
        // code of its own has to change its failure text too.
        if (row.code() == "HR_ERROR") {
            // Compares addresses, so the row has to point to this very function; another one that
            // produces the same text would not do.
            EXPECT_EQ(row.failure, &app::user_words_failure) << row.name;
        } else if (engine_text.contains(row.name)) {
            // A further command that should show the engine's text has to be added to engine_text
            // as well, or it falls into the last branch and fails there.
            EXPECT_EQ(row.failure, &app::engine_text_failure) << row.name;
        } else {
            // For the remaining rows only the two special choices are ruled out. Which other
            // function they use is left open, so a new kind of failure text does not break this
            // test.
            EXPECT_NE(row.failure, &app::user_words_failure) << row.name;
            EXPECT_NE(row.failure, &app::engine_text_failure) << row.name;
        }
    }
}

}  // namespace
