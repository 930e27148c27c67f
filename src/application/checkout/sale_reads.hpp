#pragma once
// Reading a stored sale back (the replay answer), the idempotency lookup, and the failed-sale
// audit that the shift close and the shift report count.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "application/checkout/sale_records.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace db {
class Connection;
}  // namespace db

namespace checkout {

// The component the sale's log lines name, whichever step writes them.
inline constexpr std::string_view kComponent = "CheckoutService";

// The sale as stored: header, every line in the order written (a line whose product row is gone
// is named "#" and the id), tenders in row order, and its number within the shift (nothing when
// that read fails). A missing order is core::AppError::Database "Query returned no rows".
CheckoutResultDto load_checkout_result(db::Connection& conn, std::int64_t order_id);

struct StoredRequest {
    std::int64_t order_id = 0;
    std::optional<std::string> hash{};  // NULL for sales stored before request hashes
};

// Nothing when no order holds the id. Throws core::AppError::Database.
std::optional<StoredRequest> find_client_request(db::Connection& conn,
                                                 std::string_view client_request_id);

// Throws core::AppError::Database (a missing order too).
std::optional<std::int64_t> query_shift_seq(db::Connection& conn, std::int64_t order_id);

// One 'CHECKOUT_FAILED' row against the caller's active shift (none when there is none), outside
// any transaction, and its ERROR log line. Never fails: a lost row is only logged.
void record_failed_checkout(db::Connection& conn, const auth::SessionUser& user,
                            const CheckoutRequestDto& request, std::string_view error_text);

// The failed sales of a shift; 0 when the count cannot be read.
std::int64_t count_failed_checkouts(db::Connection& conn, std::int64_t shift_id);

}  // namespace checkout
