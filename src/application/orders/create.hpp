#pragma once
// Every order that does not come through the counter's checkout: counter orders of a cashier,
// dine-in orders at a table (by staff, or by a guest through the table's QR token), pickup and
// delivery orders, and the orders the online platform's connector brings in. A repeated request
// answers the stored order instead of writing another.

#include <optional>

#include "application/orders/details.hpp"
#include "application/orders/records.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace db {
class Connection;
}  // namespace db

namespace orders {

// Without a caller the order is a customer's own: a dine-in order must name its table by QR
// token, and only the connector (`context`) may send ONLINE_PAID; a counter order needs a
// cashier. Those refusals of a missing session are core::AppError::SessionExpired or, for the
// counter, UnauthorizedAction; every refusal writes nothing. Counter orders are paid and
// finished at once and queue their receipt and tickets; the others start PENDING in the inbox.
OrderDto create_order(db::Connection& conn, const CreateUnifiedOrderDto& request,
                      const std::optional<auth::SessionUser>& caller,
                      const std::optional<InboundOrderContext>& context);

// create_order without a connector context: what the command calls.
OrderDto create_unified_order(db::Connection& conn, const CreateUnifiedOrderDto& request,
                              const std::optional<auth::SessionUser>& caller);

}  // namespace orders
