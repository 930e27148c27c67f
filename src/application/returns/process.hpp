#pragma once
// Taking back units of a completed, paid order: the refund of each line from its net total,
// the return and its lines, the stock the sale took put back, the money out of the drawer or
// onto the customer's prepaid balance, the stamps the units earned taken back, and the order's
// new money state; all in one transaction, booked on the caller's active shift.

#include <cstdint>
#include <span>
#include <string_view>

#include "application/returns/records.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace db {
class Connection;
}  // namespace db

namespace returns {

// The refund methods, exact texts. Only CASH moves drawer cash and only BALANCE the prepaid
// balance; the others are recorded on the return alone.
bool is_refund_method(std::string_view method) noexcept;

// Checks the request, finds the caller's active shift, runs process_return_tx and logs the
// return. Throws core::AppError::Database (no items, a blank reason), Validation (an unknown
// refund method), ActiveShiftRequired and whatever process_return_tx throws.
ReturnDto process_return(db::Connection& conn, const auth::SessionUser& user,
                         const ProcessReturnDto& input);

// One BEGIN IMMEDIATE transaction; nothing of it remains after a failure. Throws
// core::AppError::OrderNotFound, Database, InvalidQuantity, ItemNotInOriginalInvoice,
// ArithmeticOverflow, ReturnQuantityExceeded, RefundExceedsPaid, NegativeAmount, Validation
// (BALANCE without a customer), InsufficientDrawerCash (a cash refund above what the drawer
// holds), PriceMismatch.
ReturnDto process_return_tx(db::Connection& conn, std::string_view refund_method,
                            std::string_view time, std::int64_t order_id,
                            std::span<const ReturnItemInputDto> items, std::string_view reason,
                            const auth::SessionUser& user, std::int64_t shift_id);

}  // namespace returns
