#pragma once
// An order's lines as the returns screen shows them before the cashier picks quantities: what
// was sold, what came back already, what may still come back, at the net unit price.

#include <cstdint>
#include <string_view>

#include "application/returns/records.hpp"

namespace db {
class Connection;
}  // namespace db

namespace returns {

// Reads only. Throws core::AppError::OrderNotFound, Database (an order that may not be
// returned, any failed read), PriceMismatch and NegativeAmount (a discount the lines cannot
// carry).
ReturnDetailsDto get_order_return_details(db::Connection& conn, std::int64_t order_id);

// The same, for the order a receipt names: its order number as printed ("ORD-1034") or its
// digits alone ("1034"). The per-shift number a receipt shows large is no order number: it
// names no order here, whichever shift the cashier is on. Throws
// core::AppError::OrderNumberNotFound with the trimmed typed text for a text that names no
// order, then as above.
ReturnDetailsDto get_order_return_details_by_number(db::Connection& conn, std::string_view typed);

}  // namespace returns
