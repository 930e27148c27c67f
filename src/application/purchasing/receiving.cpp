/*
 * Moves a draft purchase invoice to its end state, either received into stock or cancelled. A
 * receipt claims the draft first, then reads its lines and materials, books each line into stock
 * and average cost, posts the total to the supplier's ledger and writes an audit row, all before
 * one commit. The material states read at the start are shared by the lines, so a later line of
 * the same material builds on what an earlier one left. Both public functions check the screen
 * permission first and answer with the invoice read back after their transaction's scope has
 * ended.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "application/auth/screens.hpp"
#include "application/auth/session_user.hpp"
#include "application/purchase_pricing/invoice_pricing.hpp"
#include "application/purchasing/detail.hpp"
#include "application/purchasing/invoices.hpp"
#include "application/purchasing/ledger.hpp"
#include "application/purchasing/texts.hpp"
#include "application/recipes/material_ledger.hpp"
#include "core/app_error.hpp"
#include "core/bounds.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace purchasing {

namespace {

// Both audit rows, "RECEIVE" and "CANCEL", carry this entity name, so an invoice's history stays
// under one key.
constexpr std::string_view kEntity = "PURCHASE_INVOICE";

// Empty when no invoice has this id; the callers turn that into PurchaseInvoiceNotFound, apart
// from the errors for a wrong status.
std::optional<std::string> stored_status(db::Connection& conn, std::int64_t id) {
    return db::query_value<std::string>(conn, "SELECT status FROM purchase_invoices WHERE id = ?1",
                                        id);
}

struct ReceivedLine {
    std::int64_t raw_material_id = 0;
    std::int64_t quantity_milli = 0;
    std::int64_t unit_cost_milli_cents = 0;  // the effective cost
    // Goes into the stock movement as its total cost as stored; the average cost is worked out
    // from the unit cost instead.
    std::int64_t line_total_cents = 0;
    std::string name{};
};

// A material's stock and average cost as the receipt has left them so far.
struct MaterialState {
    std::int64_t raw_material_id = 0;
    std::int64_t stock_milli = 0;
    std::int64_t cost_milli_cents = 0;
};

// Lines and materials are kept apart because two lines may name the same material and must then
// work on one shared state.
struct ReceivedInvoice {
    std::vector<ReceivedLine> lines;
    std::vector<MaterialState> materials;  // each material of the lines once, as stored
};

// A line whose discounts left a net unit cost of 0 while its total is positive was written
// before discounts were priced per unit: it is received at its entered cost. The materials'
// stock and cost come with the lines, read once each inside the receipt's transaction.
ReceivedInvoice received_lines(db::Connection& conn, std::int64_t id) {
    ReceivedInvoice out;
    try {
        // The CASE picks the unit cost: net 450 is taken as 450; net 0 with a line total of 1200
        // falls back to the entered cost; net 0 with a total of 0 stays 0, a line that was free.
        auto st = conn.cached(
            "SELECT i.raw_material_id, i.quantity_milli, CASE WHEN i.net_unit_cost_milli_cents > 0 "
            "OR i.line_total_cents = 0 THEN i.net_unit_cost_milli_cents ELSE "
            "i.unit_cost_milli_cents END, i.line_total_cents, r.name, r.current_stock_milli, "
            "r.cost_per_base_unit_milli_cents FROM purchase_invoice_items i "
            "JOIN raw_materials r ON r.id = i.raw_material_id WHERE i.purchase_invoice_id = ?1");
        st.bind(1, id);
        while (st.step()) {
            const auto material = db::column_int64(st, 0);
            out.lines.push_back({material, db::column_int64(st, 1), db::column_int64(st, 2),
                                 db::column_int64(st, 3), db::column_text(st, 4)});
            // The join repeats a material's stock and cost on each of its lines, so just the first
            // row adds a state; a second one would start again from the stored stock.
            const bool seen = std::ranges::any_of(out.materials, [&](const MaterialState& m) {
                return m.raw_material_id == material;
            });
            if (!seen) {
                out.materials.push_back(
                    {material, db::column_int64(st, 5), db::column_int64(st, 6)});
            }
        }
    } catch (const core::AppError& e) {
        // An AppError of another kind raised while reading also leaves here as Database, with its
        // own message kept as the detail.
        throw core::AppError::Database(core::texts::purchasing::kItemsNotRead, e.message());
    }
    return out;
}

// Books one line and leaves `material` at the new stock and cost. With 2000 in stock, a line of
// 500 stores 2500, and the next line of that material starts from 2500.
void receive_line(db::Transaction& tx, const ReceivedLine& line, MaterialState& material,
                  std::int64_t invoice_id, const std::string& number, std::int64_t user_id,
                  const std::string& time) {
    auto& conn = tx.conn();
    // The average needs the stock and cost from before this line, so it is computed before either
    // is replaced.
    const std::int64_t new_cost =
        purchase_pricing::weighted_average_cost(material.stock_milli, material.cost_milli_cents,
                                                line.quantity_milli, line.unit_cost_milli_cents);
    std::int64_t new_stock = 0;
    // The builtin returns true when the sum does not fit 64 bits, so the bound check below works
    // on a real sum.
    if (__builtin_add_overflow(material.stock_milli, line.quantity_milli, &new_stock)) {
        throw core::AppError::ArithmeticOverflow(core::texts::purchasing::kStockOverflow);
    }
    // A received quantity is bounded, but many of them must not carry the stock past its bound.
    bounds::check_change(bounds::kMilli, material.stock_milli, new_stock);
    // Writes finished values, not increments: they are right because the stock was read inside
    // this same transaction.
    db::run(conn,
            "UPDATE raw_materials SET current_stock_milli = ?1, "
            "cost_per_base_unit_milli_cents = ?2, updated_at = ?3 WHERE id = ?4",
            new_stock, new_cost, time, line.raw_material_id);
    // Without this carry-over a second line of the material would overwrite the first one's stock
    // and cost.
    material.stock_milli = new_stock;
    material.cost_milli_cents = new_cost;
    recipes::append_material_movement(
        tx, recipes::MaterialMovement{
                .raw_material_id = line.raw_material_id,
                .movement_type = recipes::material_movement::kPurchase,
                .quantity_delta_milli = line.quantity_milli,
                .balance_after_milli = new_stock,
                .unit_cost_milli_cents = line.unit_cost_milli_cents,
                .total_cost_cents = line.line_total_cents,
                .reference_type = recipes::material_reference::kPurchaseInvoice,
                .reference_id = std::to_string(invoice_id),
                .notes = fmt::format("Purchase #{} ({})", number, line.name),
                .user_id = user_id,
                .created_at = time,
            });
}

// The update's status condition is the guard against a double receipt: a second call matches no
// draft and throws before stock or ledger is touched.
void receive_invoice_tx(db::Connection& conn, std::int64_t id, std::int64_t user_id,
                        const std::string& time) {
    db::Transaction tx(conn);
    // The status moves and the invoice's own values come back in one statement.
    auto st = conn.cached(
        "UPDATE purchase_invoices SET status = 'RECEIVED', received_at = ?1, "
        "received_by_user_id = ?2, updated_at = ?1 WHERE id = ?3 AND status = 'DRAFT' "
        "RETURNING supplier_id, invoice_number, total_cost_cents");
    st.bind(1, time).bind(2, user_id).bind(3, id);
    if (!st.step()) {
        // No row came back, so the id is unknown or the status is not "DRAFT"; the second read
        // tells which. A cancelled invoice ends as an invalid transition from "CANCELLED" to
        // "RECEIVED".
        st.reset();
        const auto status = stored_status(conn, id);
        if (!status) throw core::AppError::PurchaseInvoiceNotFound(id);
        if (*status == "RECEIVED") throw core::AppError::PurchaseInvoiceAlreadyReceived(id);
        throw core::AppError::InvalidPurchaseInvoiceTransition(*status, "RECEIVED");
    }
    const std::int64_t supplier_id = db::column_int64(st, 0);
    const std::string number = db::column_text(st, 1);
    const std::int64_t total = db::column_int64(st, 2);
    // The row's values are copied out above, since they cannot be read once the statement moves
    // past its row.
    st.run();

    auto invoice = received_lines(conn, id);
    // The status has already changed inside the transaction here; throwing keeps the commit from
    // being reached.
    if (invoice.lines.empty()) throw core::AppError::EmptyPurchaseInvoice();
    for (const auto& line : invoice.lines) {
        // The result is dereferenced without a check because received_lines adds a state for each
        // material it puts in a line.
        auto& material = *std::ranges::find(invoice.materials, line.raw_material_id,
                                            &MaterialState::raw_material_id);
        receive_line(tx, line, material, id, number, user_id, time);
    }

    // The ledger refuses a zero entry: a fully discounted invoice is stock at no cost and
    // leaves the balance as it was.
    if (total != 0) {
        post_supplier_entry(conn, {.supplier_id = supplier_id,
                                   .entry_type = kEntryInvoice,
                                   .amount_cents = total,
                                   .reference_type = kRefPurchaseInvoice,
                                   .reference_id = id,
                                   .notes = fmt::format("Purchase Invoice #{}", number),
                                   .user_id = user_id,
                                   .created_at = time});
    }
    detail::insert_audit(conn, user_id, "RECEIVE", kEntity, id,
                         {{"invoice_number", number}, {"total_cost_cents", total}}, time);
    tx.commit();
}

}  // namespace

// Only a draft can be cancelled, and a draft has not been booked by the receipt, so there is no
// stock or ledger entry to take back.
PurchaseInvoiceDto cancel_purchase_invoice(db::Connection& conn, std::int64_t id,
                                           const std::optional<std::string>& reason,
                                           const auth::SessionUser& user) {
    permissions::require_screen(user, detail::kPurchasesScreen);
    const auto time = time_text::now_utc_sql();
    {
        db::Transaction tx(conn);
        const auto status = stored_status(conn, id);
        if (!status) throw core::AppError::PurchaseInvoiceNotFound(id);
        if (*status != "DRAFT") {
            throw core::AppError::InvalidPurchaseInvoiceTransition(*status, "CANCELLED");
        }
        db::run(conn,
                "UPDATE purchase_invoices SET status = 'CANCELLED', updated_at = ?1 WHERE id = ?2",
                time, id);
        // The audit details keep the "reason" key even without a reason, as null.
        nlohmann::ordered_json details{{"reason", nullptr}};
        if (reason) details["reason"] = *reason;
        detail::insert_audit(conn, user.user_id, "CANCEL", kEntity, id, details, time);
        tx.commit();
    }
    return get_purchase_invoice(conn, id);
}

// The time is taken once, so the invoice, movements, ledger entry and audit row of one receipt
// bear the same stamp.
PurchaseInvoiceDto receive_purchase_invoice(db::Connection& conn, std::int64_t id,
                                            const auth::SessionUser& user) {
    permissions::require_screen(user, detail::kPurchasesScreen);
    receive_invoice_tx(conn, id, user.user_id, time_text::now_utc_sql());
    return get_purchase_invoice(conn, id);
}

}  // namespace purchasing
