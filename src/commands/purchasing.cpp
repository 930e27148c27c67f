/*
 * Puts suppliers, purchase invoices, the purchase import and supplier payments behind named
 * commands. A command function reads its arguments and returns a lambda, which later does the work
 * in the purchasing service or in a neighbour such as catalog cleanup or drawer payments. Most
 * reads take a connection alone, two also take the user to check a screen in the body, and writes
 * pass the user on to the service. The import differs in returning two stages. The rows at the end
 * bind each function to its error codes and, where given, its own failure mapping.
 */
#include "commands/purchasing.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "application/auth/screens.hpp"
#include "application/auth/session_user.hpp"
#include "application/catalog_cleanup/cleanup.hpp"
#include "application/drawer_supplier/supplier_payment.hpp"
#include "application/purchase_import/file.hpp"
#include "application/purchase_import/import.hpp"
#include "application/purchase_pricing/price_warnings.hpp"
#include "application/purchasing/invoices.hpp"
#include "application/purchasing/payments.hpp"
#include "application/purchasing/records.hpp"
#include "application/purchasing/suppliers.hpp"
#include "commands/drawer_words.hpp"
#include "commands/framework/args.hpp"
#include "commands/framework/frame.hpp"
#include "commands/refusal_words.hpp"
#include "core/app_error.hpp"
#include "core/bounds.hpp"
#include "core/short_text.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace commands::purchasing {

namespace {

namespace svc = ::purchasing;
using app::Call;
using db::Connection;
using User = auth::SessionUser;
using Screens = std::array<std::string_view, 4>;

// Screens named in the row of get_supplier. The array has room for four names: the slots left over
// are empty views, and a fifth name would not compile. A row with such a list must also spell out
// its failure function, because members are filled by position and the list comes after it.
constexpr Screens kSupplierReaders{"SUPPLIERS", "PURCHASES"};
// Narrower than kSupplierReaders: the statement's row leaves PURCHASES out.
constexpr Screens kStatementReaders{"SUPPLIERS"};
// Shared by the rows of the single invoice, the invoice list and the payable summary, so a change
// here moves all three.
constexpr Screens kPurchaseReaders{"PURCHASES"};

// ---- suppliers ----

auto list_suppliers(Call& call) {
    // The lambda owns the filter because it runs after this function has returned.
    auto filter = call.args().required<svc::ListSuppliersFilterDto>("filter");
    return [filter = std::move(filter)](Connection& c) { return svc::list_suppliers(c, filter); };
}

auto get_supplier(Call& call) {
    const auto id = call.args().required<std::int64_t>("id", bounds::kLookedUpId);
    return [id](Connection& c) { return svc::get_supplier(c, id); };
}

auto get_supplier_statement(Call& call) {
    const auto id = call.args().required<std::int64_t>("supplierId", bounds::kLookedUpId);
    return [id](Connection& c) { return svc::get_supplier_statement(c, id); };
}

auto create_supplier(Call& call) {
    auto input = call.args().required<svc::CreateSupplierDto>("input");
    return [input = std::move(input)](Connection& c, const User& u) {
        return svc::create_supplier(c, input, u);
    };
}

auto update_supplier(Call& call) {
    auto input = call.args().required<svc::UpdateSupplierDto>("input");
    return [input = std::move(input)](Connection& c, const User& u) {
        return svc::update_supplier(c, input, u);
    };
}

// Despite the name nothing is flipped here: the caller sends the wanted state, so sending isActive
// true twice asks for the same state twice.
auto toggle_supplier_active(Call& call) {
    const auto id = call.args().required<std::int64_t>("id", bounds::kLookedUpId);
    const auto active = call.args().required<bool>("isActive");
    return [id, active](Connection& c, const User& u) {
        return svc::set_supplier_active(c, id, active, u);
    };
}

// Removal goes through catalog_cleanup instead of svc, and its row maps failures with
// fixed_refusal and the kRemoveRefused words.
auto supplier_remove(Call& call) {
    const auto id = call.args().required<std::int64_t>("supplierId", bounds::kLookedUpId);
    return
        [id](Connection& c, const User& u) { return ::catalog_cleanup::remove_supplier(c, id, u); };
}

// ---- purchase invoices ----

auto create_purchase_invoice(Call& call) {
    auto input = call.args().required<svc::CreatePurchaseInvoiceDto>("input");
    return [input = std::move(input)](Connection& c, const User& u) {
        return svc::create_purchase_invoice(c, input, u);
    };
}

auto update_purchase_invoice(Call& call) {
    auto input = call.args().required<svc::UpdatePurchaseInvoiceDto>("input");
    return [input = std::move(input)](Connection& c, const User& u) {
        return svc::update_purchase_invoice(c, input, u);
    };
}

auto get_purchase_invoice(Call& call) {
    const auto id = call.args().required<std::int64_t>("id", bounds::kLookedUpId);
    return [id](Connection& c) { return svc::get_purchase_invoice(c, id); };
}

auto list_purchase_invoices(Call& call) {
    auto filter = call.args().required<svc::ListPurchaseInvoicesFilterDto>("filter");
    return [filter = std::move(filter)](Connection& c) {
        return svc::list_purchase_invoices(c, filter);
    };
}

auto cancel_purchase_invoice(Call& call) {
    const auto id = call.args().required<std::int64_t>("id", bounds::kLookedUpId);
    // The reason may be missing; it is then passed on as an empty optional, not as empty text, so
    // the service can tell the two apart.
    auto reason = call.args().optional<std::string>("reason", bounds::kNote);
    return [id, reason = std::move(reason)](Connection& c, const User& u) {
        return svc::cancel_purchase_invoice(c, id, reason, u);
    };
}

// The call carries just the invoice id, so what is received has to come from the stored invoice.
auto receive_purchase_invoice(Call& call) {
    const auto id = call.args().required<std::int64_t>("id", bounds::kLookedUpId);
    return [id](Connection& c, const User& u) { return svc::receive_purchase_invoice(c, id, u); };
}

auto purchase_price_warnings(Call& call) {
    const auto id = call.args().required<std::int64_t>("id", bounds::kLookedUpId);
    return [id](Connection& c, const User& u) {
        // The screen is checked here because price_warnings is given no user and could not check
        // it. The check stands before the read, so a refused user costs no invoice query. Its
        // result is not looked at, so a refusal has to leave as an exception.
        permissions::require_screen(u, "PURCHASES");
        return ::purchase_pricing::price_warnings(c, id);
    };
}

auto purchases_import(Call& call) {
    auto text = call.args().required<std::string>("json", bounds::kFileText);
    // The flag reaches the second stage alone: a trial run and a real one go through the same
    // preparation, and import_purchases is told which it is.
    const auto dry_run = call.args().required<bool>("dryRun");
    // The file is read and checked before the database lock, and the stored materials read in
    // short holds of it: a large file or a large store holds nobody up.
    return app::PreparedFirst(
        [text = std::move(text)](const db::WithDb& with_db) {
            return ::purchase_import::prepare_purchases(text, with_db);
        },
        [dry_run](Connection& c, ::purchase_import::PreparedPurchases& prepared, const User& u) {
            // The prepared purchases come by non-const reference, so the import is free to alter
            // them as it works.
            return ::purchase_import::import_purchases(c, prepared, dry_run, u);
        });
}

// ---- payments ----

auto record_supplier_payment(Call& call) {
    auto input = call.args().required<svc::RecordSupplierPaymentDto>("input");
    return [input = std::move(input)](Connection& c, const User& u) {
        // The user goes before the input here, unlike the supplier and invoice calls above, which
        // take the user last.
        return svc::record_supplier_payment(c, u, input);
    };
}

// No supplier or date is read, so the caller cannot narrow the summary.
auto get_payable_summary(Call&) {
    return [](Connection& c) { return svc::get_payable_summary(c); };
}

// This payment goes to drawer_supplier and not through record_supplier_payment. Its row uses
// kDrawerCodes with drawer_failure, as the two commands below do.
auto drawer_pay_supplier(Call& call) {
    auto input = call.args().required<::drawer_supplier::DrawerSupplierPaymentDto>("input");
    return [input = std::move(input)](Connection& c, const User& u) {
        return ::drawer_supplier::pay_supplier_from_drawer(c, input, u);
    };
}

// Both ids are 64-bit integers, so swapping them would still compile: payment 12 for invoice 40
// would become payment 40 for invoice 12. Keep the payment first in the service call.
auto supplier_payment_link(Call& call) {
    const auto payment = call.args().required<std::int64_t>("paymentId", bounds::kLookedUpId);
    const auto invoice = call.args().required<std::int64_t>("invoiceId", bounds::kLookedUpId);
    return [payment, invoice](Connection& c, const User& u) {
        return ::drawer_supplier::link_drawer_payment_to_invoice(c, payment, invoice, u);
    };
}

auto supplier_unlinked_payments(Call& call) {
    const auto id = call.args().required<std::int64_t>("supplierId", bounds::kLookedUpId);
    return [id](Connection& c, const User& u) {
        // Checked before the query, since list_unlinked_drawer_payments receives no user to check.
        permissions::require_screen(u, "PURCHASES");
        return ::drawer_supplier::list_unlinked_drawer_payments(c, id);
    };
}

using app::CallerCheck;
using app::handler;
using app::Runs;

// Three codes in an array of four, so the last slot stays an empty view. The three drawer rows
// take this array whole where other rows write a braced list, so a code changed here changes for
// all three.
constexpr auto kDrawerCodes = std::array<std::string_view, 4>{
    "DRAWER_SUPPLIER_ERROR", "AUTH_FORBIDDEN", "DRAWER_INSUFFICIENT"};

// clang-format off
constexpr std::array<app::CommandRow, 20> kRows{{
    {"list_suppliers", CallerCheck::handler, {"LIST_SUPPLIERS_ERROR"}, Runs::blocking,
     handler<&list_suppliers>},
    {"get_supplier", CallerCheck::handler, {"GET_SUPPLIER_ERROR"}, Runs::blocking,
     handler<&get_supplier>, &app::service_failure, kSupplierReaders},
    {"get_supplier_statement", CallerCheck::handler, {"GET_SUPPLIER_STATEMENT_ERROR"},
     Runs::blocking, handler<&get_supplier_statement>, &app::service_failure, kStatementReaders},
    app::screen_needed("SUPPLIERS", {"create_supplier", CallerCheck::body, {"CREATE_SUPPLIER_ERROR"}, Runs::blocking,
     handler<&create_supplier>}),
    app::screen_needed("SUPPLIERS", {"update_supplier", CallerCheck::body, {"UPDATE_SUPPLIER_ERROR"}, Runs::blocking,
     handler<&update_supplier>}),
    {"toggle_supplier_active", CallerCheck::body, {"TOGGLE_SUPPLIER_ACTIVE_ERROR"},
     Runs::blocking, handler<&toggle_supplier_active>},
    {"supplier_remove", CallerCheck::body, {"REMOVE_ERROR", "AUTH_FORBIDDEN"}, Runs::blocking,
     handler<&supplier_remove>, &commands::fixed_refusal<commands::kRemoveRefused>},
    app::screen_needed("PURCHASES", {"create_purchase_invoice", CallerCheck::body, {"CREATE_PURCHASE_INVOICE_ERROR"},
     Runs::blocking, handler<&create_purchase_invoice>}),
    app::screen_needed("PURCHASES", {"update_purchase_invoice", CallerCheck::body, {"UPDATE_PURCHASE_INVOICE_ERROR"},
     Runs::blocking, handler<&update_purchase_invoice>}),
    {"get_purchase_invoice", CallerCheck::handler, {"GET_PURCHASE_INVOICE_ERROR"},
     Runs::blocking, handler<&get_purchase_invoice>, &app::service_failure, kPurchaseReaders},
    {"list_purchase_invoices", CallerCheck::handler, {"LIST_PURCHASE_INVOICES_ERROR"},
     Runs::blocking, handler<&list_purchase_invoices>, &app::service_failure, kPurchaseReaders},
    app::screen_needed("PURCHASES", {"cancel_purchase_invoice", CallerCheck::body, {"CANCEL_PURCHASE_INVOICE_ERROR"},
     Runs::blocking, handler<&cancel_purchase_invoice>}),
    {"receive_purchase_invoice", CallerCheck::body, {"RECEIVE_PURCHASE_INVOICE_ERROR"},
     Runs::blocking, handler<&receive_purchase_invoice>},
    {"purchase_price_warnings", CallerCheck::body, {"PRICE_WARNINGS_ERROR", "AUTH_FORBIDDEN"},
     Runs::blocking, handler<&purchase_price_warnings>},
    {"purchases_import", CallerCheck::body, {"PURCHASES_IMPORT_ERROR", "AUTH_FORBIDDEN"},
     Runs::blocking, handler<&purchases_import>, &commands::fixed_refusal<commands::kImportRefused>},
    {"get_payable_summary", CallerCheck::handler, {"GET_PAYABLE_SUMMARY_ERROR"}, Runs::blocking,
     handler<&get_payable_summary>, &app::service_failure, kPurchaseReaders},
    app::screen_needed("PURCHASES", {"record_supplier_payment", CallerCheck::body, {"RECORD_SUPPLIER_PAYMENT_ERROR"},
     Runs::blocking, handler<&record_supplier_payment>}),
    {"drawer_pay_supplier", CallerCheck::body, kDrawerCodes, Runs::blocking,
     handler<&drawer_pay_supplier>, &commands::drawer_failure},
    {"supplier_payment_link", CallerCheck::body, kDrawerCodes, Runs::blocking,
     handler<&supplier_payment_link>, &commands::drawer_failure},
    {"supplier_unlinked_payments", CallerCheck::body, kDrawerCodes, Runs::blocking,
     handler<&supplier_unlinked_payments>, &commands::drawer_failure},
}};
// clang-format on

}  // namespace

// Callers get a view of kRows, not a copy; static storage keeps it valid for the whole run.
std::span<const app::CommandRow> rows() { return kRows; }

}  // namespace commands::purchasing
