/*
 * Takes a stocktake from opening to finalisation. Opening writes a DRAFT session with a line for
 * each product, counting rewrites a line against the stock of that moment, and finalising turns
 * the variances into stock changes and movements and marks the session COMMITTED. The entry points
 * that write check the caller's screen and then call a _tx function that works in one transaction.
 * Counting and finalising both pass require_draft inside that transaction, so a committed session
 * takes no more counts and is not applied twice.
 */
#include "application/inventory/stocktakes.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "application/auth/screens.hpp"
#include "application/auth/session_user.hpp"
#include "application/inventory/detail.hpp"
#include "application/inventory/movements.hpp"
#include "application/inventory/texts.hpp"
#include "core/app_error.hpp"
#include "core/bounds.hpp"
#include "core/forensic_log.hpp"
#include "core/text.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace inventory {

namespace {

constexpr std::string_view kComponent = "InventoryService";
constexpr std::string_view kScreen = "STOCKTAKE";
constexpr std::string_view kDraft = "DRAFT";
constexpr std::string_view kCommitted = "COMMITTED";

// read_item reads these columns by position, so the two change together. The trailing space lets
// callers append their WHERE clause directly. The last column is 1 or 0, telling whether the line
// has a counting time.
constexpr std::string_view kItemColumns =
    "SELECT i.id, i.session_id, i.product_id, p.name, p.barcode, i.system_quantity, "
    "i.physical_quantity, i.variance, i.unit_cost_cents, i.adjusted_movement_id, "
    "i.counted_at IS NOT NULL FROM stocktaking_items i JOIN products p ON p.id = i.product_id ";

// Column order is fixed by read_session, and callers append their own WHERE or ORDER BY.
constexpr std::string_view kSessionColumns =
    "SELECT s.id, s.user_id, u.full_name, s.status, s.started_at, s.committed_at, s.notes "
    "FROM stocktaking_sessions s JOIN users u ON u.id = s.user_id ";

// A fresh line has its physical quantity equal to the book stock, so a variance of 0 cannot tell
// an untouched line from one counted without a difference. The flag beside the DTO keeps the two
// apart.
struct ItemRow {
    StocktakeItemDto item;
    bool counted = false;  // counted_at set, or a variance from before it was kept
};

ItemRow read_item(const db::Statement& st) {
    ItemRow row;
    row.item = StocktakeItemDto{
        .id = db::column_int64(st, 0),
        .session_id = db::column_int64(st, 1),
        .product_id = db::column_int64(st, 2),
        .product_name = db::column_text(st, 3),
        .barcode = db::column_opt_text(st, 4),
        .system_quantity = db::column_int64(st, 5),
        .physical_quantity = db::column_int64(st, 6),
        .variance = db::column_int64(st, 7),
        .unit_cost_cents = db::column_int64(st, 8),
        .adjusted_movement_id = column_opt_int64(st, 9),
    };
    // A line without a counting time but with book 10, physical 8 and variance -2 still counts as
    // counted; with variance 0 it reads as untouched.
    row.counted = db::column_flag(st, 10) || row.item.variance != 0;
    return row;
}

// Collects all lines before returning, so callers may update the same table while they walk the
// result. Line id order is the order in which the opening inserted the products.
std::vector<ItemRow> read_items(db::Connection& conn, std::int64_t session_id) {
    auto st = conn.cached(std::string(kItemColumns) + "WHERE i.session_id = ?1 ORDER BY i.id");
    st.bind(1, session_id);
    std::vector<ItemRow> out;
    while (st.step()) out.push_back(read_item(st));
    return out;
}

// Leaves items empty; the callers load the lines separately.
StocktakeSessionDto read_session(const db::Statement& st) {
    return StocktakeSessionDto{
        .id = db::column_int64(st, 0),
        .user_id = db::column_int64(st, 1),
        .user_name = db::column_text(st, 2),
        .status = db::column_text(st, 3),
        .started_at = db::column_text(st, 4),
        .committed_at = db::column_opt_text(st, 5),
        .notes = db::column_opt_text(st, 6),
    };
}

// A draft goes on; a committed session and any other state are refused.
void require_draft(std::string_view status, std::int64_t session_id) {
    if (status == kDraft) return;
    if (status == kCommitted) throw core::AppError::StocktakeSessionFinalized(session_id);
    throw core::AppError::Database(core::texts::inventory::kSessionStatus, status);
}

// The writers call this within their transaction, so the status cannot change between the check
// and the write that relies on it.
std::string read_status(db::Connection& conn, std::int64_t session_id) {
    auto status = db::query_value<std::string>(
        conn, "SELECT status FROM stocktaking_sessions WHERE id = ?1", session_id);
    if (!status) throw core::AppError::StocktakeSessionNotFound(session_id);
    return *status;
}

// Applies a counted line's difference to the product's stock as it is now and books it.
std::int64_t apply_variance(db::Transaction& tx, const StocktakeItemDto& item,
                            std::string_view time_text, std::int64_t session_id,
                            std::int64_t user_id) {
    auto& conn = tx.conn();
    const auto stock = db::query_value<std::int64_t>(
        conn, "SELECT stock FROM products WHERE id = ?1", item.product_id);
    if (!stock) throw core::AppError::ProductNotFound(item.product_id);
    // The variance is added to the present stock, which is not set to the count. Book 10 and count
    // 8 give -2; if 3 were sold since, the stock goes from 7 to 5, not to 8.
    const std::int64_t balance = detail::change_stock(conn, item.product_id, *stock, item.variance);
    // The cost is the one saved on the line when the session was opened, so a later change of the
    // product's cost price does not alter the correction's value.
    return append_movement(
        tx, ProductMovement{
                .product_id = item.product_id,
                .movement_type = movement_type::kStocktakeAdjustment,
                .quantity_delta = item.variance,
                .balance_after = balance,
                .unit_cost_cents = item.unit_cost_cents,
                .reference_type = reference_type::kStocktake,
                .reference_id = std::to_string(session_id),
                .notes = fmt::format("Stocktake #{} variance reconciliation", session_id),
                .user_id = user_id,
                .created_at = time_text,
            });
}

}  // namespace

std::vector<StocktakeItemDto> load_stocktake_items(db::Connection& conn, std::int64_t session_id) {
    std::vector<StocktakeItemDto> out;
    for (auto& row : read_items(conn, session_id)) out.push_back(std::move(row.item));
    return out;
}

StocktakeSessionDto create_stocktake_session_tx(db::Connection& conn, std::string_view time_text,
                                                const std::optional<std::string>& notes,
                                                const std::optional<std::vector<std::int64_t>>& ids,
                                                const auth::SessionUser& caller) {
    // Session, stock snapshot and lines share one transaction, so no other writer can change a
    // stock between the first product read and the last.
    db::Transaction tx(conn);
    std::optional<std::string> stored_notes;
    // Blank notes are stored as an empty text, absent ones as NULL.
    if (notes) stored_notes = std::string(text::trim_white_space(*notes));
    db::run(conn,
            "INSERT INTO stocktaking_sessions (user_id, status, started_at, notes) "
            "VALUES (?1, 'DRAFT', ?2, ?3)",
            caller.user_id, time_text, stored_notes);
    // Has to be read before the line inserts below, since each of them replaces the last row id.
    const std::int64_t session_id = conn.last_insert_rowid();

    std::vector<std::int64_t> products;
    // An empty list means the same as none given: a count of every tracked active product. Given
    // ids are taken without looking at either flag.
    if (ids && !ids->empty()) {
        products = *ids;
    } else {
        auto st = conn.cached(
            "SELECT id FROM products WHERE track_inventory = 1 AND is_active = 1 ORDER BY id");
        while (st.step()) products.push_back(db::column_int64(st, 0));
    }

    // Built from the values just written, with the caller as the user, so the session need not be
    // read back.
    StocktakeSessionDto out{
        .id = session_id,
        .user_id = caller.user_id,
        .user_name = caller.full_name,
        .status = std::string(kDraft),
        .started_at = std::string(time_text),
        .committed_at = std::nullopt,
        .notes = stored_notes,
    };
    for (const std::int64_t product_id : products) {
        auto st = conn.cached(
            "SELECT name, barcode, cost_price_cents, stock FROM products WHERE id = ?1");
        st.bind(1, product_id);
        // A chosen product that names nothing would leave it out of the count unseen.
        if (!st.step()) throw bounds::refusal(bounds::kStocktakeProductIds);
        // The physical quantity starts as the book stock, which makes the variance 0 until a count
        // comes in.
        StocktakeItemDto item{
            .session_id = session_id,
            .product_id = product_id,
            .product_name = db::column_text(st, 0),
            .barcode = db::column_opt_text(st, 1),
            .system_quantity = db::column_int64(st, 3),
            .physical_quantity = db::column_int64(st, 3),
            .variance = 0,
            .unit_cost_cents = db::column_int64(st, 2),
        };
        // ?3 fills both quantities. No counting time is written, as opening a session counts
        // nothing.
        db::run(conn,
                "INSERT INTO stocktaking_items (session_id, product_id, system_quantity, "
                "physical_quantity, variance, unit_cost_cents) VALUES (?1, ?2, ?3, ?3, 0, ?4)",
                session_id, product_id, item.system_quantity, item.unit_cost_cents);
        item.id = conn.last_insert_rowid();
        out.items.push_back(std::move(item));
    }
    tx.commit();
    return out;
}

StocktakeSessionDto create_stocktake_session(db::Connection& conn,
                                             const CreateStocktakingSessionDto& input,
                                             const auth::SessionUser& caller) {
    permissions::require_screen(caller, kScreen);
    const std::string now = time_text::now_utc_rfc3339();
    auto session = create_stocktake_session_tx(conn, now, input.notes, input.product_ids, caller);
    // Reached only when the transaction has committed; a failed opening throws past it and leaves
    // no such entry.
    forensic_log::log_event("INFO", kComponent, "create_stocktake_session", std::nullopt,
                            fmt::format("Created stocktaking session #{} with {} items", session.id,
                                        session.items.size()));
    return session;
}

// Checks the state, finds the line, and then either returns it unchanged for a repeated count or
// measures the new count against the present stock. Negative counts are refused by
// record_stocktake_count, not here.
StocktakeItemDto record_stocktake_count_tx(db::Connection& conn, std::int64_t session_id,
                                           std::int64_t product_id,
                                           std::int64_t physical_quantity) {
    db::Transaction tx(conn);
    require_draft(read_status(conn, session_id), session_id);

    // A product listed twice has two lines; ordering by id picks the same one each time, so a
    // recount replaces the earlier count.
    auto st = conn.cached(std::string(kItemColumns) +
                          "WHERE i.session_id = ?1 AND i.product_id = ?2 ORDER BY i.id LIMIT 1");
    st.bind_all(session_id, product_id);
    // A product that exists but has no line in this session is refused in the same way as an
    // unknown one.
    if (!st.step()) throw core::AppError::ProductNotFound(product_id);
    const ItemRow row = read_item(st);
    StocktakeItemDto item = row.item;
    // The read is ended before the same table is updated below.
    st.reset();
    // The same count sent again (a retry, a second tap) is the count already recorded: it
    // keeps the book stock of its first recording, or units sold since would come back.
    if (row.counted && item.physical_quantity == physical_quantity) {
        // With book 10, count 8 and then 3 sold, measuring 8 again against 7 would store +1 and
        // finalise to 8, where the kept -2 gives 5. Nothing has been written on this path.
        tx.commit();
        return item;
    }

    // The book stock of the moment of counting is what the count is measured against.
    const auto stock =
        db::query_value<std::int64_t>(conn, "SELECT stock FROM products WHERE id = ?1", product_id);
    if (!stock) throw core::AppError::ProductNotFound(product_id);
    item.system_quantity = *stock;
    item.physical_quantity = physical_quantity;
    // A plain signed subtraction would be undefined on overflow. A count of 9223372036854775807
    // against a stock of -1 ends here, before anything is written.
    if (__builtin_sub_overflow(physical_quantity, *stock, &item.variance)) {
        throw core::AppError::ArithmeticOverflow(core::texts::inventory::kVarianceOverflow);
    }
    item.adjusted_movement_id = std::nullopt;
    // The counting time is set even when the variance is 0, which is what marks a matching count
    // as done. It comes from the database clock, and this code only asks whether it is there.
    db::run(conn,
            "UPDATE stocktaking_items SET system_quantity = ?2, physical_quantity = ?3, "
            "variance = ?4, counted_at = datetime('now') WHERE id = ?1",
            item.id, item.system_quantity, item.physical_quantity, item.variance);
    tx.commit();
    return item;
}

StocktakeItemDto record_stocktake_count(db::Connection& conn, const RecordStocktakeCountDto& input,
                                        const auth::SessionUser& caller) {
    permissions::require_screen(caller, kScreen);
    // Zero is a valid count: none of the product was found.
    if (input.physical_quantity < 0) {
        throw core::AppError::InvalidInventoryAdjustment(core::texts::inventory::kNegativeCount);
    }
    return record_stocktake_count_tx(conn, input.session_id, input.product_id,
                                     input.physical_quantity);
}

StocktakeSessionDto get_stocktake_session(db::Connection& conn, std::int64_t session_id) {
    auto st = conn.cached(std::string(kSessionColumns) + "WHERE s.id = ?1");
    st.bind(1, session_id);
    if (!st.step()) throw core::AppError::StocktakeSessionNotFound(session_id);
    StocktakeSessionDto out = read_session(st);
    // The session row is already copied, so the statement can be released before the lines are
    // queried.
    st.reset();
    out.id = session_id;
    out.items = load_stocktake_items(conn, session_id);
    return out;
}

std::vector<StocktakeSessionDto> list_stocktake_sessions(db::Connection& conn,
                                                         std::uint32_t limit) {
    std::vector<StocktakeSessionDto> out;
    {
        // The inner block ends this statement before the lines of each session are loaded.
        auto st = conn.cached(std::string(kSessionColumns) + "ORDER BY s.id DESC LIMIT ?1");
        st.bind(1, limit);
        while (st.step()) out.push_back(read_session(st));
    }
    // One more query for each session, so the cost grows with the limit.
    for (auto& session : out) session.items = load_stocktake_items(conn, session.id);
    return out;
}

// Books the lines first, then closes the session and writes the audit row. Movements, session and
// audit row all carry the same time text, and an error before the commit leaves the session a
// draft that can be finalised again.
StocktakeSessionDto finalize_stocktake_tx(db::Connection& conn, std::string_view time_text,
                                          std::int64_t session_id,
                                          const auth::SessionUser& caller) {
    db::Transaction tx(conn);
    StocktakeSessionDto out;
    {
        auto st = conn.cached(
            "SELECT user_id, status, started_at, notes FROM stocktaking_sessions WHERE id = ?1");
        st.bind(1, session_id);
        if (!st.step()) throw core::AppError::StocktakeSessionNotFound(session_id);
        out.id = session_id;
        // The user who opened the session; movements and the audit row name the caller who
        // finalises it, who may be someone else.
        out.user_id = db::column_int64(st, 0);
        out.status = db::column_text(st, 1);
        out.started_at = db::column_text(st, 2);
        out.notes = db::column_opt_text(st, 3);
    }
    require_draft(out.status, session_id);

    std::vector<ItemRow> rows = read_items(conn, session_id);
    for (auto& row : rows) {
        StocktakeItemDto& item = row.item;
        // The answer shows only movements made by this call.
        item.adjusted_movement_id = std::nullopt;
        // A line never counted changes nothing; a counted one carries the difference between
        // the count and the book stock at that moment.
        if (!row.counted || item.variance == 0) continue;
        // The movement has to exist first, as its id is then stored on the line to link the two.
        const std::int64_t movement_id =
            apply_variance(tx, item, time_text, session_id, caller.user_id);
        db::run(conn, "UPDATE stocktaking_items SET adjusted_movement_id = ?2 WHERE id = ?1",
                item.id, movement_id);
        item.adjusted_movement_id = movement_id;
    }

    db::run(conn,
            "UPDATE stocktaking_sessions SET status = 'COMMITTED', committed_at = ?2 "
            "WHERE id = ?1",
            session_id, time_text);
    // The ordered type keeps the keys as inserted, giving
    // {"sessionId":7,"totalItems":12,"finalizedBy":3}. The total includes lines that were never
    // counted.
    nlohmann::ordered_json details;
    details["sessionId"] = session_id;
    details["totalItems"] = rows.size();
    details["finalizedBy"] = caller.user_id;
    db::run(conn,
            "INSERT INTO audit_logs (user_id, action, entity, entity_id, details_json, "
            "created_at) VALUES (?1, 'STOCKTAKE_FINALIZED', 'stocktaking_session', ?2, ?3, ?4)",
            caller.user_id, std::to_string(session_id), details.dump(), time_text);

    std::optional<std::string> name;
    // The name only dresses the answer, so a failed lookup must not undo the finalisation. An
    // error and a missing user both end as "Unknown" below.
    try {
        name = db::query_value<std::string>(conn, "SELECT full_name FROM users WHERE id = ?1",
                                            out.user_id);
    } catch (const core::AppError&) {
        name.reset();
    }
    tx.commit();

    out.user_name = name.value_or("Unknown");
    // The fields read at the start still describe the draft, so the new state is set by hand to
    // match what was committed.
    out.status = std::string(kCommitted);
    out.committed_at = std::string(time_text);
    // All lines are returned, uncounted ones too; those without a movement id changed no stock.
    for (auto& row : rows) out.items.push_back(std::move(row.item));
    return out;
}

StocktakeSessionDto finalize_stocktake(db::Connection& conn, std::int64_t session_id,
                                       const auth::SessionUser& caller) {
    permissions::require_screen(caller, kScreen);
    const std::string now = time_text::now_utc_rfc3339();
    auto session = finalize_stocktake_tx(conn, now, session_id, caller);
    forensic_log::log_event("INFO", kComponent, "finalize_stocktake", std::nullopt,
                            fmt::format("Finalized stocktaking session #{}", session_id));
    return session;
}

}  // namespace inventory
