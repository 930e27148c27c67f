#pragma once
// An order's lines as the returns screen shows them before the cashier picks quantities: what
// was sold, what came back already, what may still come back, at the net unit price.

#include <cstdint>

#include "application/returns/records.hpp"

namespace db {
class Connection;
}  // namespace db

namespace returns {

// Reads only. Throws core::AppError::OrderNotFound, Database (an order that may not be
// returned, any failed read), PriceMismatch and NegativeAmount (a discount the lines cannot
// carry).
ReturnDetailsDto get_order_return_details(db::Connection& conn, std::int64_t order_id);

}  // namespace returns
