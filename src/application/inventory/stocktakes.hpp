#pragma once
// Stocktakes of the finished goods: a session opened with a snapshot of the products' stock
// and cost, counted line by line while it is a draft, and finalised into stock corrections,
// after which it is fixed for good.
//
// A count keeps the book stock of that moment on its line, and finalisation applies
// physical - book stock at the count to the stock it finds then, so that units sold (or
// returned) between the count and the finalisation stay booked.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "application/inventory/records.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace db {
class Connection;
}  // namespace db

namespace inventory {

// Screen "STOCKTAKE"; the given products in their order (repeats kept, unknown ids skipped),
// else every tracked active product by id. Logs after the commit. Throws
// core::AppError::AccessDenied or Database.
StocktakeSessionDto create_stocktake_session(db::Connection& conn,
                                             const CreateStocktakingSessionDto& input,
                                             const auth::SessionUser& caller);

// The whole opening in one BEGIN IMMEDIATE transaction, stamped with `time_text`.
StocktakeSessionDto create_stocktake_session_tx(db::Connection& conn, std::string_view time_text,
                                                const std::optional<std::string>& notes,
                                                const std::optional<std::vector<std::int64_t>>& ids,
                                                const auth::SessionUser& caller);

// Screen "STOCKTAKE", a count of 0 or more, a draft session holding a line of the product (the
// first, when it holds two). The line takes the count and the product's stock now. Throws
// core::AppError::AccessDenied, InvalidInventoryAdjustment, StocktakeSessionNotFound,
// StocktakeSessionFinalized, ProductNotFound or Database.
StocktakeItemDto record_stocktake_count(db::Connection& conn, const RecordStocktakeCountDto& input,
                                        const auth::SessionUser& caller);

// The count's write in one BEGIN IMMEDIATE transaction.
StocktakeItemDto record_stocktake_count_tx(db::Connection& conn, std::int64_t session_id,
                                           std::int64_t product_id, std::int64_t physical_quantity);

// No screen of its own (the command's guard checks it). Throws
// core::AppError::StocktakeSessionNotFound or Database.
StocktakeSessionDto get_stocktake_session(db::Connection& conn, std::int64_t session_id);

// The `limit` newest sessions with their lines; no screen of its own. Throws
// core::AppError::Database; never a partial list.
std::vector<StocktakeSessionDto> list_stocktake_sessions(db::Connection& conn, std::uint32_t limit);

// A session's lines by line id, with the products' current names and barcodes.
std::vector<StocktakeItemDto> load_stocktake_items(db::Connection& conn, std::int64_t session_id);

// Screen "STOCKTAKE"; every counted line with a difference becomes a STOCKTAKE_ADJUSTMENT
// movement and a stock change, the session COMMITTED, with an audit row, all in one
// transaction; logs after the commit. Throws core::AppError::AccessDenied,
// StocktakeSessionNotFound, StocktakeSessionFinalized, InsufficientStock (the stock fell below
// what the count takes away), ArithmeticOverflow or Database; nothing changes then.
StocktakeSessionDto finalize_stocktake(db::Connection& conn, std::int64_t session_id,
                                       const auth::SessionUser& caller);

// The whole finalisation in one BEGIN IMMEDIATE transaction, stamped with `time_text`.
StocktakeSessionDto finalize_stocktake_tx(db::Connection& conn, std::string_view time_text,
                                          std::int64_t session_id, const auth::SessionUser& caller);

}  // namespace inventory
