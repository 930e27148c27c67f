/*
 * Plain data records for the stock screens, each with a static `fields` tuple that ties an outer
 * camelCase name to a member pointer. Nothing derives that tuple from the members, so a new member
 * needs an entry of its own. Records that come in as requests add a bound to every entry, while
 * those that go out have none. Default initialisers leave a fresh record with zeros, empty texts
 * and unset optionals, so no member is ever read uninitialised.
 */
#pragma once
// The records of the finished-goods stock screens: the stock list, the ledger rows and their
// filter, the manual adjustment with its result, and the stocktakes with their lines.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/bounds.hpp"
#include "core/fields.hpp"

namespace inventory {

using core::field;
using core::to_json;

// One product as the stock list shows it, with the category's name beside its id so that a reader
// needs no second lookup. Prices are whole cents held as integers, so no fraction is lost in them.
struct InventoryStatusDto {
    std::int64_t product_id = 0;
    std::string product_name{};
    // Unset is kept apart from an empty text.
    std::optional<std::string> barcode{};
    std::int64_t category_id = 0;
    std::string category_name{};
    std::int64_t stock = 0;
    std::int64_t cost_price_cents = 0;
    std::int64_t selling_price_cents = 0;
    std::int64_t low_stock_threshold = 0;
    // Set by whoever fills the record: nothing here works it out from stock and
    // low_stock_threshold, so the three have to be filled consistently.
    bool is_low_stock = false;
    bool track_inventory = false;
    bool is_active = false;

    // Being static, the table adds no bytes to a record. It has to stand below the members,
    // because an in-class static initialiser sees only what is declared above it. The outer name
    // is a separate text, so renaming a member leaves the name seen outside as it was.
    static constexpr auto fields =
        std::tuple{field("productId", &InventoryStatusDto::product_id),
                   field("productName", &InventoryStatusDto::product_name),
                   field("barcode", &InventoryStatusDto::barcode),
                   field("categoryId", &InventoryStatusDto::category_id),
                   field("categoryName", &InventoryStatusDto::category_name),
                   field("stock", &InventoryStatusDto::stock),
                   field("costPriceCents", &InventoryStatusDto::cost_price_cents),
                   field("sellingPriceCents", &InventoryStatusDto::selling_price_cents),
                   field("lowStockThreshold", &InventoryStatusDto::low_stock_threshold),
                   field("isLowStock", &InventoryStatusDto::is_low_stock),
                   field("trackInventory", &InventoryStatusDto::track_inventory),
                   field("isActive", &InventoryStatusDto::is_active)};
};

// A ledger row as read back, with the names of the product and the user beside their ids. It owns
// its texts, unlike ProductMovement, whose views are valid only while the texts they point to
// live.
struct InventoryMovementDto {
    std::int64_t id = 0;
    std::int64_t product_id = 0;
    std::string product_name{};
    std::string movement_type{};
    // Signed, negative for units taken out. The stock before the movement is balance_after -
    // quantity_delta: a balance of 9 and a delta of -3 mean it was 12.
    std::int64_t quantity_delta = 0;
    std::int64_t balance_after = 0;
    std::int64_t unit_cost_cents = 0;
    std::string reference_type{};
    // A text because its meaning follows reference_type: a product edit stores the product's id
    // here, a manual adjustment its "ADJ-" code.
    std::string reference_id{};
    std::optional<std::string> notes{};
    std::int64_t user_id = 0;
    std::string user_name{};
    std::string created_at{};

    static constexpr auto fields =
        std::tuple{field("id", &InventoryMovementDto::id),
                   field("productId", &InventoryMovementDto::product_id),
                   field("productName", &InventoryMovementDto::product_name),
                   field("movementType", &InventoryMovementDto::movement_type),
                   field("quantityDelta", &InventoryMovementDto::quantity_delta),
                   field("balanceAfter", &InventoryMovementDto::balance_after),
                   field("unitCostCents", &InventoryMovementDto::unit_cost_cents),
                   field("referenceType", &InventoryMovementDto::reference_type),
                   field("referenceId", &InventoryMovementDto::reference_id),
                   field("notes", &InventoryMovementDto::notes),
                   field("userId", &InventoryMovementDto::user_id),
                   field("userName", &InventoryMovementDto::user_name),
                   field("createdAt", &InventoryMovementDto::created_at)};
};

// Every field optional; an absent one and null both leave that filter unset.
struct InventoryMovementFilterDto {
    std::optional<std::int64_t> product_id{};
    std::optional<std::string> movement_type{};  // exact, after trimming
    // As both ends are inclusive, an equal start and end still match the rows of that one moment.
    std::optional<std::string> start_date{};     // inclusive, compared as a time
    std::optional<std::string> end_date{};       // inclusive, compared as a time
    // Unsigned, so a negative limit cannot be held, and optional, so an absent limit differs from
    // 0.
    std::optional<std::uint32_t> limit{};        // 100 when not given

    // The third argument is the bound that goes with the field. It follows the role of the value,
    // which is why both dates share kMoment.
    static constexpr auto fields = std::tuple{
        field("productId", &InventoryMovementFilterDto::product_id, bounds::kLookedUpId),
        field("movementType", &InventoryMovementFilterDto::movement_type, bounds::kFixedChoice),
        field("startDate", &InventoryMovementFilterDto::start_date, bounds::kMoment),
        field("endDate", &InventoryMovementFilterDto::end_date, bounds::kMoment),
        field("limit", &InventoryMovementFilterDto::limit, bounds::kCount)};
};

// The request for a manual change. The user, the time and the new stock are not part of it:
// adjust_stock takes them from the session, the clock and the stored stock.
struct StockAdjustmentDto {
    std::int64_t product_id = 0;
    // A change, not the wanted stock: to go from 12 to 9 it is -3. The default of 0 is refused by
    // adjust_stock, so a record left unfilled changes nothing.
    std::int64_t quantity_delta = 0;
    // Also steers the movement type, since classify_adjustment_reason searches it for its words.
    std::string reason{};

    static constexpr auto fields = std::tuple{
        field("productId", &StockAdjustmentDto::product_id, bounds::kLookedUpId),
        field("quantityDelta", &StockAdjustmentDto::quantity_delta, bounds::kStockDeltaUnits),
        field("reason", &StockAdjustmentDto::reason, bounds::kNote)};
};

// The answer of adjust_stock_tx. new_stock is previous_stock + quantity_delta, as in 12, -3 and 9,
// and movement_id is the id of the ledger row written with it.
struct StockAdjustmentResultDto {
    std::int64_t movement_id = 0;
    std::int64_t product_id = 0;
    std::string product_name{};
    std::int64_t previous_stock = 0;
    std::int64_t new_stock = 0;
    std::int64_t quantity_delta = 0;
    std::string reason{};  // trimmed

    static constexpr auto fields =
        std::tuple{field("movementId", &StockAdjustmentResultDto::movement_id),
                   field("productId", &StockAdjustmentResultDto::product_id),
                   field("productName", &StockAdjustmentResultDto::product_name),
                   field("previousStock", &StockAdjustmentResultDto::previous_stock),
                   field("newStock", &StockAdjustmentResultDto::new_stock),
                   field("quantityDelta", &StockAdjustmentResultDto::quantity_delta),
                   field("reason", &StockAdjustmentResultDto::reason)};
};

// One line of a stocktake: the product as the system held it and as it was counted.
struct StocktakeItemDto {
    std::int64_t id = 0;
    std::int64_t session_id = 0;
    std::int64_t product_id = 0;
    std::string product_name{};
    std::optional<std::string> barcode{};
    std::int64_t system_quantity = 0;  // the stock at opening, then the stock at the count
    std::int64_t physical_quantity = 0;
    // Negative when units are missing: 20 held and 18 counted give -2.
    std::int64_t variance = 0;  // physical - system
    std::int64_t unit_cost_cents = 0;
    // Unset while no ledger row is tied to the line; a 0 could be mistaken for an id.
    std::optional<std::int64_t> adjusted_movement_id{};

    static constexpr auto fields =
        std::tuple{field("id", &StocktakeItemDto::id),
                   field("sessionId", &StocktakeItemDto::session_id),
                   field("productId", &StocktakeItemDto::product_id),
                   field("productName", &StocktakeItemDto::product_name),
                   field("barcode", &StocktakeItemDto::barcode),
                   field("systemQuantity", &StocktakeItemDto::system_quantity),
                   field("physicalQuantity", &StocktakeItemDto::physical_quantity),
                   field("variance", &StocktakeItemDto::variance),
                   field("unitCostCents", &StocktakeItemDto::unit_cost_cents),
                   field("adjustedMovementId", &StocktakeItemDto::adjusted_movement_id)};
};

// A stocktake as one value: its lines are nested in it, and each repeats the session's id. The
// list is not optional, so a session without lines carries an empty one.
struct StocktakeSessionDto {
    std::int64_t id = 0;
    std::int64_t user_id = 0;
    std::string user_name{};
    std::string status{};  // "DRAFT", "COMMITTED" ("CANCELLED" is admitted, never set)
    std::string started_at{};
    std::optional<std::string> committed_at{};
    std::optional<std::string> notes{};
    std::vector<StocktakeItemDto> items{};  // by line id

    static constexpr auto fields =
        std::tuple{field("id", &StocktakeSessionDto::id),
                   field("userId", &StocktakeSessionDto::user_id),
                   field("userName", &StocktakeSessionDto::user_name),
                   field("status", &StocktakeSessionDto::status),
                   field("startedAt", &StocktakeSessionDto::started_at),
                   field("committedAt", &StocktakeSessionDto::committed_at),
                   field("notes", &StocktakeSessionDto::notes),
                   field("items", &StocktakeSessionDto::items)};
};

// Both members may stay unset, so a request with neither is complete: it covers every tracked
// product and has no note.
struct CreateStocktakingSessionDto {
    std::optional<std::string> notes{};
    std::optional<std::vector<std::int64_t>> product_ids{};  // none or empty: every tracked one

    static constexpr auto fields =
        std::tuple{field("notes", &CreateStocktakingSessionDto::notes, bounds::kNote),
                   field("productIds", &CreateStocktakingSessionDto::product_ids,
                         bounds::kStocktakeProductIds)};
};

// Names the line by session and product, so a client does not need the line's own id.
struct RecordStocktakeCountDto {
    std::int64_t session_id = 0;
    std::int64_t product_id = 0;
    // The units found, not a difference from the system's figure. 0 is a meaningful count, for a
    // product of which nothing was found. The bound is kStockUnits, the one change_stock applies
    // to a product's stock.
    std::int64_t physical_quantity = 0;

    static constexpr auto fields =
        std::tuple{field("sessionId", &RecordStocktakeCountDto::session_id, bounds::kLookedUpId),
                   field("productId", &RecordStocktakeCountDto::product_id, bounds::kLookedUpId),
                   field("physicalQuantity", &RecordStocktakeCountDto::physical_quantity,
                         bounds::kStockUnits)};
};

// Carries no counts: those come in one product at a time through RecordStocktakeCountDto.
struct FinalizeStocktakeDto {
    std::int64_t session_id = 0;

    static constexpr auto fields =
        std::tuple{field("sessionId", &FinalizeStocktakeDto::session_id, bounds::kLookedUpId)};
};

}  // namespace inventory
