/*
 * Carries out a manual change of one product's stock. adjust_stock checks the caller and the
 * input, takes one timestamp and hands over to adjust_stock_tx, which reads the product, changes
 * its stock, appends the ledger and audit rows and commits. Both rows carry that timestamp and the
 * same new stock. The log line comes after the commit, so it does not report a change that was
 * rolled back.
 */
#include "application/inventory/adjustments.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <openssl/rand.h>
#include <nlohmann/json.hpp>

#include "application/auth/screens.hpp"
#include "application/auth/session_user.hpp"
#include "application/inventory/adjustment_reason.hpp"
#include "application/inventory/detail.hpp"
#include "application/inventory/movements.hpp"
#include "application/inventory/texts.hpp"
#include "core/app_error.hpp"
#include "core/forensic_log.hpp"
#include "core/text.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace inventory {

namespace {

constexpr std::string_view kComponent = "InventoryService";

// "ADJ-" and eight upper-case hexadecimal digits: the first 32 bits of a version-4 UUID, which
// are all random, so four random bytes make the same code.
std::string adjustment_reference() {
    std::array<unsigned char, 4> bytes{};
    // RAND_bytes returns 1 only on success; after any other result the buffer may not be random,
    // so no code is built from it.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw core::AppError::Database(core::texts::inventory::kRandomSourceFailed);
    }
    // Each byte gives two digits with its leading zero kept: 0A, 1F, 00 and C3 make
    // "ADJ-0A1F00C3".
    return fmt::format("ADJ-{:02X}{:02X}{:02X}{:02X}", bytes[0], bytes[1], bytes[2], bytes[3]);
}

// The product as read before the change. The ledger row, the audit row and the result take the old
// stock, name and cost from this one copy, not from a second read.
struct ProductStock {
    std::string name{};
    std::int64_t stock = 0;
    std::int64_t cost_price_cents = 0;
};

ProductStock read_product(db::Connection& conn, std::int64_t product_id) {
    auto st = conn.cached("SELECT name, stock, cost_price_cents FROM products WHERE id = ?1");
    st.bind(1, product_id);
    if (!st.step()) throw core::AppError::ProductNotFound(product_id);
    return {db::column_text(st, 0), db::column_int64(st, 1), db::column_int64(st, 2)};
}

void insert_audit(db::Transaction& tx, const auth::SessionUser& caller, std::int64_t product_id,
                  const ProductStock& before, std::int64_t delta, std::int64_t new_stock,
                  std::string_view reason, std::string_view time_text) {
    // ordered_json keeps the order of insertion, so the stored keys follow the assignments below;
    // a plain nlohmann::json would sort them.
    nlohmann::ordered_json details;
    details["productId"] = product_id;
    details["productName"] = before.name;
    details["delta"] = delta;
    details["oldStock"] = before.stock;
    details["newStock"] = new_stock;
    details["reason"] = std::string(reason);
    db::run(tx.conn(),
            "INSERT INTO audit_logs (user_id, action, entity, entity_id, details_json, "
            "created_at) VALUES (?1, 'STOCK_ADJUSTMENT', 'product', ?2, ?3, ?4)",
            caller.user_id, std::to_string(product_id), details.dump(), time_text);
}

}  // namespace

StockAdjustmentResultDto adjust_stock_tx(db::Connection& conn, std::int64_t product_id,
                                         std::int64_t delta, std::string_view reason,
                                         const auth::SessionUser& caller,
                                         std::string_view time_text) {
    // Opened before the read: as it begins IMMEDIATE, no other connection can change the stock
    // between the read and the update.
    db::Transaction tx(conn);
    const ProductStock before = read_product(conn, product_id);

    // Comes before the inserts because both rows need the new stock, and a refusal here throws
    // before any row is written.
    const std::int64_t new_stock = detail::change_stock(conn, product_id, before.stock, delta);

    // Trimmed once for the ledger, the audit row and the result. The classifier below gets the raw
    // reason, which makes no difference to it, as it looks for words anywhere in the text.
    const std::string trimmed(text::trim_white_space(reason));
    // The unit cost is copied into the row, so a later change of the product's cost does not alter
    // what this movement recorded.
    const std::int64_t movement_id = append_movement(
        tx, ProductMovement{
                .product_id = product_id,
                .movement_type = product_movement_type(classify_adjustment_reason(reason, delta)),
                .quantity_delta = delta,
                .balance_after = new_stock,
                .unit_cost_cents = before.cost_price_cents,
                .reference_type = reference_type::kManualAdjustment,
                .reference_id = adjustment_reference(),
                .notes = trimmed,
                .user_id = caller.user_id,
                .created_at = time_text,
            });
    insert_audit(tx, caller, product_id, before, delta, new_stock, trimmed, time_text);

    StockAdjustmentResultDto result{
        .movement_id = movement_id,
        .product_id = product_id,
        .product_name = before.name,
        .previous_stock = before.stock,
        .new_stock = new_stock,
        .quantity_delta = delta,
        .reason = trimmed,
    };
    // If the commit throws, the result is dropped, so a caller that receives one knows the change
    // was committed.
    tx.commit();
    return result;
}

StockAdjustmentResultDto adjust_stock(db::Connection& conn, const StockAdjustmentDto& input,
                                      const auth::SessionUser& caller) {
    permissions::require_screen(caller, "INVENTORY");
    // Only a test: the untrimmed reason is passed on, and adjust_stock_tx trims it itself. A
    // reason of spaces alone is refused here.
    if (text::trim_white_space(input.reason).empty()) {
        throw core::AppError::InvalidInventoryAdjustment(core::texts::inventory::kReasonMandatory);
    }
    // The ledger table refuses a zero delta as well; testing it here gives a message of its own
    // before a transaction is opened.
    if (input.quantity_delta == 0) {
        throw core::AppError::InvalidInventoryAdjustment(core::texts::inventory::kZeroDelta);
    }
    const std::string time = time_text::now_utc_rfc3339();
    auto result =
        adjust_stock_tx(conn, input.product_id, input.quantity_delta, input.reason, caller, time);
    forensic_log::log_event(
        "INFO", kComponent, "adjust_stock", std::nullopt,
        fmt::format("Adjusted product {} by delta {} to new stock {}", result.product_id,
                    result.quantity_delta, result.new_stock));
    return result;
}

}  // namespace inventory
