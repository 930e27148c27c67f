/*
 * Turns an order request into stored rows and answers with the order's details. create_order
 * checks the request, opens the transaction, answers a repeated request from the stored order, and
 * otherwise settles table, prices, discount, shift and payment into one record. create_order_tx
 * then writes that record without deciding anything anew, and the reply is read back before the
 * commit. Counter orders are born paid and completed, with stock, tender and print jobs handled at
 * once; those of other channels start as pending. Logging and print jobs wait until the commit has
 * succeeded.
 */
#include "application/orders/create.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "application/auth/session_user.hpp"
#include "application/common/helpers.hpp"
#include "application/common/order_rows.hpp"
#include "application/customers/customers.hpp"
#include "application/orders/detail.hpp"
#include "application/orders/texts.hpp"
#include "application/orders/values.hpp"
#include "application/printing/auto_jobs.hpp"
#include "application/recipes/consumption.hpp"
#include "application/shifts/active_shift.hpp"
#include "application/store_settings/business.hpp"
#include "core/app_error.hpp"
#include "core/forensic_log.hpp"
#include "core/time_text.hpp"
#include "domain/money.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace orders {

namespace {

using core::AppError;
using detail::NewOrderLine;

constexpr std::string_view kComponent = "UnifiedOrderService";

// What the creation transaction writes, settled by the service beforehand.
struct NewOrderRecord {
    // The pointers in this record are borrowed from create_order's arguments and locals, which
    // must outlive the write. items and lines are dereferenced unchecked and must be set; a null
    // inbound means the order came from no platform, a null caller that no staff session is behind
    // it.
    const std::vector<UnifiedOrderItemInputDto>* items = nullptr;
    std::optional<std::string> client_request_id;
    std::optional<std::string> client_request_hash;
    const InboundOrderContext* inbound = nullptr;
    std::optional<std::int64_t> shift_id;
    std::optional<std::int64_t> cashier_id;
    std::optional<std::int64_t> table_id;
    OrderType order_type = OrderType::Counter;
    OrderChannel order_channel = OrderChannel::Counter;
    OrderStatus order_status = OrderStatus::Pending;
    std::int64_t subtotal_cents = 0;
    std::int64_t discount_cents = 0;
    std::int64_t total_cents = 0;
    PaymentMethod payment_method = PaymentMethod::Cash;
    PaymentStatus payment_status = PaymentStatus::Pending;
    std::optional<std::string> customer_name, customer_phone, delivery_address, customer_notes;
    std::string_view status;  // the money status
    std::string created_at;
    const auth::SessionUser* caller = nullptr;
    double cashier_max_discount_percent = 15.0;
    // 0 when there is no caller.
    std::int64_t caller_user_id = 0;
    const std::vector<NewOrderLine>* lines = nullptr;
    // Decides whether stock and tender are written now, and whether a table is marked as occupied.
    bool paid_at_creation = false;
};

// The hash is empty when the order was stored without one, in which case replays accepts any
// repeat of the id.
struct StoredRequest {
    std::int64_t order_id = 0;
    std::optional<std::string> hash;
};

std::optional<StoredRequest> find_by_client_request_id(db::Connection& conn,
                                                       const std::string& id) {
    auto st =
        conn.cached("SELECT id, client_request_hash FROM orders WHERE client_request_id = ?1");
    st.bind(1, id);
    if (!st.step()) return std::nullopt;
    return StoredRequest{db::column_int64(st, 0), db::column_opt_text(st, 1)};
}

// Finds platform orders only, since insert_order fills this column just for inbound ones.
std::optional<std::int64_t> find_by_external_id(db::Connection& conn, const std::string& id) {
    return db::query_value<std::int64_t>(conn,
                                         "SELECT id FROM orders WHERE external_online_id = ?1", id);
}

// A stored request replays unless both hashes are known and differ.
bool replays(const StoredRequest& stored, const std::optional<std::string>& hash) {
    // Either throws or falls through to true, so the caller's condition really hangs on whether a
    // stored request was found.
    if (stored.hash && hash && *stored.hash != *hash) throw AppError::IdempotencyConflict();
    return true;
}

void log_info(std::string_view operation, const std::string& details) {
    forensic_log::log_event("INFO", kComponent, operation, std::nullopt, details);
}

// The source word follows from the channel alone. Parameter 22 is bound once and used twice, so
// created_at and updated_at start out equal.
std::int64_t insert_order(db::Connection& conn, const NewOrderRecord& r,
                          const std::string& number) {
    db::run(conn,
            "INSERT INTO orders (order_number, shift_id, cashier_id, table_id, order_type, "
            "order_channel, order_status, subtotal_cents, discount_cents, total_cents, "
            "payment_method, payment_status, customer_name, customer_phone, delivery_address, "
            "customer_notes, source, external_online_id, status, client_request_id, "
            "client_request_hash, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, "
            "?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?22)",
            number, r.shift_id, r.cashier_id, r.table_id, text(r.order_type), text(r.order_channel),
            text(r.order_status), r.subtotal_cents, r.discount_cents, r.total_cents,
            text(r.payment_method), text(r.payment_status), r.customer_name, r.customer_phone,
            r.delivery_address, r.customer_notes,
            r.order_channel == OrderChannel::Counter ? "POS_COUNTER" : "ONLINE_ORDER",
            r.inbound ? std::optional<std::string>(r.inbound->external_order_id) : std::nullopt,
            r.status, r.client_request_id, r.client_request_hash, r.created_at);
    return conn.last_insert_rowid();
}

// Spreads the order's discount over the lines with their totals as weights, so that each line
// stores its own part: 1000 off lines of 6000 and 4000 is split 600 and 400.
void insert_lines(db::Connection& conn, const NewOrderRecord& r, std::int64_t order_id) {
    const auto& lines = *r.lines;
    std::vector<std::int64_t> weights;
    weights.reserve(lines.size());
    std::int64_t total = 0;
    for (const auto& l : lines) {
        weights.push_back(l.line_total_cents);
        // An overflowing sum raises an error instead of wrapping round and spoiling the split.
        total = helpers::checked_add(total, l.line_total_cents, "Discount weights exceed i64");
    }
    // The amount to split is capped at the sum of the weights, so the lines together are never
    // asked to carry more than they cost.
    const auto shares = money::allocate_proportional(weights, std::min(total, r.discount_cents));
    static const std::vector<std::int64_t> kNone;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const NewOrderLine& l = lines[i];
        // Pairs line i with request item i, so the lines must stand in the order of the items.
        // value_or makes a temporary copy, which the const reference keeps alive until the end of
        // this pass.
        const auto& options =
            i < r.items->size() ? (*r.items)[i].modifier_option_ids.value_or(kNone) : kNone;
        helpers::insert_order_item(conn,
                                   {.order_id = order_id,
                                    .product_id = l.product_id,
                                    .unit_price_cents = l.unit_price_cents,
                                    .quantity = l.quantity,
                                    .modifiers_summary = l.modifiers_summary,
                                    .modifiers_total_cents = l.modifiers_total_cents,
                                    .line_total_cents = l.line_total_cents,
                                    .discount_cents = shares[i]},
                                   options);
    }
}

// The order's rows, written inside `tx`, whose reads settled `r`; answers the new order's id.
std::int64_t create_order_tx(db::Transaction& tx, const NewOrderRecord& r) {
    db::Connection& conn = tx.conn();
    // Drawn while the write lock is held, so no other connection can add an order between this and
    // the insert.
    const std::string number = helpers::next_order_number(conn);
    const std::int64_t order_id = insert_order(conn, r, number);
    const std::string_view role = helpers::caller_role_word(r.caller);

    // The platform's order is audited even without a caller; the user id is then left empty.
    if (r.inbound) {
        detail::insert_audit(
            conn, r.caller ? std::optional(r.caller->user_id) : std::nullopt,
            "EXTERNAL_ORDER_RECEIVED", "order", order_id,
            {{"caller_role", role},
             {"channel", text(r.order_channel)},
             {"device_id", r.inbound->device_id ? nlohmann::json(*r.inbound->device_id)
                                                : nlohmann::json(nullptr)},
             {"external_order_id", r.inbound->external_order_id},
             {"order_id", order_id},
             {"order_number", number},
             {"payment_method", text(r.payment_method)},
             {"total_cents", r.total_cents}},
            r.created_at);
    }
    // An order without discount leaves no discount entry.
    if (r.discount_cents > 0) {
        helpers::insert_discount_audit(conn, r.caller_user_id, r.caller, order_id, r.subtotal_cents,
                                       r.discount_cents, r.cashier_max_discount_percent,
                                       r.created_at);
    }
    // The lines are written before the stock step below, which is handed the order's id and not
    // the lines.
    insert_lines(conn, r, order_id);

    // Only platform orders with a usable phone are tied to a customer record. Without a customer
    // id from the upsert the order stays unlinked and keeps just the name and phone in its own
    // columns.
    if (r.inbound && r.customer_phone && !helpers::trim_white_space(*r.customer_phone).empty()) {
        if (const auto customer = customers::upsert_customer_by_phone(
                conn, *r.customer_phone, r.customer_name.value_or(std::string()))) {
            db::run(conn, "UPDATE orders SET customer_id = ?1 WHERE id = ?2", *customer, order_id);
        }
    }
    // Stock and tender share the order's transaction, so a failure in either also undoes the
    // order. The tender covers the whole total and is booked on the shift that create_order
    // resolved.
    if (r.paid_at_creation) {
        const std::int64_t performer = r.cashier_id.value_or(1);
        recipes::consume_order_stock(tx, order_id, number, performer);
        helpers::insert_tender(conn, order_id, r.shift_id, text(r.payment_method), r.total_cents,
                               shifts::drawer::kSale, number, performer, r.created_at);
    }
    // An order paid and finished at birth never frees the table again: only open orders
    // occupy one.
    if (r.table_id && !r.paid_at_creation) {
        // The status test makes this a one-way step: a further order at an occupied table changes
        // nothing, and a table in some other status keeps it.
        db::run(conn,
                "UPDATE tables SET status = 'ACTIVE', updated_at = ?1 WHERE id = ?2 "
                "AND status = 'AVAILABLE'",
                r.created_at, *r.table_id);
    }
    // The acknowledgement is queued in the same transaction, so it exists exactly when the order
    // does.
    if (r.inbound) {
        detail::insert_outbox(conn, r.inbound->external_order_id, "ORDER_RECEIVED_ACK",
                              {{"created_at", r.created_at},
                               {"external_online_id", r.inbound->external_order_id},
                               {"order_id", order_id},
                               {"order_number", number},
                               {"payment_status", text(r.payment_status)},
                               {"status", "PENDING"},
                               {"total_cents", r.total_cents}},
                              r.created_at);
    }
    return order_id;
}

// The table of permitted combinations: a table QR code serves dine-in only, pickup works at the
// counter or online, and delivery is online only, so delivery with the counter channel is refused.
bool allowed_pair(OrderType type, OrderChannel channel) {
    switch (type) {
        case OrderType::Counter: return channel == OrderChannel::Counter;
        case OrderType::DineIn:
            return channel == OrderChannel::Counter || channel == OrderChannel::TableQr;
        case OrderType::Pickup:
            return channel == OrderChannel::Counter || channel == OrderChannel::Online;
        case OrderType::Delivery: return channel == OrderChannel::Online;
    }
    // Reached only by a value that no case lists, which is refused.
    return false;
}

// Without a caller the order is a customer's own: what only staff may do answers as a missing
// session, and a counter order keeps its own cashier-session text.
void check_customer_order(const CreateUnifiedOrderDto& request, OrderType type,
                          OrderChannel channel, bool inbound) {
    // Tested first, so that a counter order gets its own text even when one of the later
    // conditions holds as well.
    if (channel == OrderChannel::Counter) {
        throw AppError::UnauthorizedAction(core::texts::orders::kCounterNeedsCashier);
    }
    // A guest at a table proves it with the QR token; naming a table by bare id is left to staff.
    // If both are sent, the token counts and this test passes.
    const bool bare_table_id =
        type == OrderType::DineIn && !request.table_token && request.table_id.has_value();
    if (bare_table_id || (!inbound && request.payment_method == "ONLINE_PAID")) {
        throw AppError::SessionExpired();
    }
}

struct TableRef {
    std::int64_t id = 0;
};

// Yields the table of a dine-in order and nothing for other types, which may not name a table at
// all: a stray id or token is an error, not ignored. When both are given the token wins and the id
// isn't looked at.
std::optional<TableRef> resolve_table(db::Connection& conn, const CreateUnifiedOrderDto& request,
                                      OrderType type) {
    if (type != OrderType::DineIn) {
        if (request.table_id || request.table_token) throw AppError::TableNotAllowed();
        return std::nullopt;
    }
    // Optional so that either branch can fill it and share the code below. Both queries select the
    // same columns in the same order, which the column numbers at the end rely on.
    std::optional<db::Statement> st;
    if (request.table_token) {
        st.emplace(
            conn.cached("SELECT id, table_number, is_active FROM tables WHERE qr_token = ?1"));
        st->bind(1, *request.table_token);
        if (!st->step()) throw AppError::TableQrTokenNotFound(*request.table_token);
    } else {
        if (!request.table_id) throw AppError::TableRequiredForDineIn();
        st.emplace(conn.cached("SELECT id, table_number, is_active FROM tables WHERE id = ?1"));
        st->bind(1, *request.table_id);
        if (!st->step()) throw AppError::TableNotFound(*request.table_id);
    }
    // Checked after the lookup, so an unknown table and an inactive one give different errors; the
    // latter names the table by its number.
    if (!db::column_flag(*st, 2)) throw AppError::TableInactive(db::column_text(*st, 1));
    return TableRef{db::column_int64(*st, 0)};
}

bool blank(const std::optional<std::string>& t) {
    return !t || helpers::trim_white_space(*t).empty();
}

// Delivery and online pickup need a name and phone, and delivery an address too; dine-in and
// counter pickup pass without any. The fields are tested in a fixed order, and the first one
// missing is reported. Text made of white space counts as missing.
void check_customer_data(const CreateUnifiedOrderDto& request, OrderType type,
                         OrderChannel channel) {
    const bool needed = type == OrderType::Delivery ||
                        (type == OrderType::Pickup && channel == OrderChannel::Online);
    if (!needed) return;
    if (!request.customer_info)
        throw AppError::CustomerDataRequired(core::texts::orders::kCustomerInfo);
    const auto& c = *request.customer_info;
    if (blank(c.customer_name))
        throw AppError::CustomerDataRequired(core::texts::orders::kCustomerName);
    if (blank(c.customer_phone))
        throw AppError::CustomerDataRequired(core::texts::orders::kCustomerPhone);
    if (type == OrderType::Delivery && blank(c.delivery_address)) {
        throw AppError::CustomerDataRequired(core::texts::orders::kDeliveryAddress);
    }
}

}  // namespace

// The checks up to the transaction need only the arguments, so a malformed or forbidden request is
// turned away without taking the write lock.
OrderDto create_order(db::Connection& conn, const CreateUnifiedOrderDto& request,
                      const std::optional<auth::SessionUser>& caller,
                      const std::optional<InboundOrderContext>& context) {
    const auto type = parse<OrderType>(request.order_type);
    if (!type)
        throw AppError::Validation(core::texts::orders::kInvalidOrderType, request.order_type);
    const auto channel = parse<OrderChannel>(request.order_channel);
    if (!channel) {
        throw AppError::Validation(core::texts::orders::kInvalidOrderChannel,
                                   request.order_channel);
    }
    if (!allowed_pair(*type, *channel)) {
        throw AppError::Validation(core::texts::orders::kIncompatibleTypeChannel,
                                   request.order_type, request.order_channel);
    }
    // Platform orders are limited to these two methods, compared as raw text before the method is
    // parsed.
    if (context && request.payment_method != "CASH" && request.payment_method != "CREDIT_CARD") {
        throw AppError::OnlinePaymentMethodNotSupported(request.payment_method);
    }
    const std::int64_t discount = request.discount_cents.value_or(0);
    // Tests for anything but 0, so a negative amount needs a staff session too.
    if (discount != 0 && !caller) {
        throw AppError::AccessDenied(core::texts::orders::kDiscountNeedsStaff);
    }
    if (!caller) check_customer_order(request, *type, *channel, context.has_value());

    // One write transaction from the first read to the reply, as the order's rows written bare
    // take it: the checks read the very state the order is written into, so nothing read needs
    // checking again under the write lock, and the file's locks are taken and dropped once per
    // order rather than for the reads, the write and the reply apart. A second submission of
    // the same request, or of the same platform order, waits for the lock and then finds the
    // first one stored.
    db::Transaction tx(conn);
    // Orders without a session share the id 0, which also goes into the hash below.
    const std::int64_t user_id = caller ? caller->user_id : 0;
    std::optional<std::string> hash;
    if (request.client_request_id) {
        // Only what is passed here is compared on a repeat. One that differs in something else,
        // such as the expected total, still replays the stored order, while a different discount
        // under the same id is a conflict.
        hash = detail::request_hash(user_id, request.items, discount, request.order_type,
                                    request.order_channel, request.payment_method);
    }
    // Both replay lookups come before the table, price and shift checks, so a repeat is answered
    // even if the table has since been closed or a price has changed. The platform's id is tried
    // first and involves no hash.
    if (context) {
        if (const auto id = find_by_external_id(conn, context->external_order_id)) {
            OrderDto stored = get_order_details(conn, *id);
            tx.commit();
            log_info("external_id_replay",
                     fmt::format("Replaying existing order {} for external_online_id {}", *id,
                                 context->external_order_id));
            return stored;
        }
    }
    if (request.client_request_id) {
        // The hash is compared only once a stored request is found; a conflict throws from within
        // this condition and leaves the transaction uncommitted.
        if (const auto stored = find_by_client_request_id(conn, *request.client_request_id);
            stored && replays(*stored, hash)) {
            OrderDto replayed = get_order_details(conn, stored->order_id);
            tx.commit();
            log_info("idempotent_replay",
                     fmt::format("Replaying existing order {} for client_request_id {}",
                                 stored->order_id, *request.client_request_id));
            return replayed;
        }
    }

    const auto table = resolve_table(conn, request, *type);
    check_customer_data(request, *type, *channel);
    const detail::PricedLines priced =
        detail::build_order_lines(conn, request.items, context.has_value());

    // The limit is also put in the record, so the discount audit shows the value that applied when
    // the order was made.
    const double cap = store_settings::cashier_max_discount_percent(conn);
    helpers::check_manual_discount(discount, priced.subtotal_cents,
                                   caller && caller->role == auth::Role::Owner, cap);
    // A subtotal of 12000 with 1500 off gives 10500. A client that expected 12000 gets a price
    // mismatch carrying both figures, and nothing is stored; one that sends no expectation skips
    // the comparison.
    const std::int64_t total = priced.subtotal_cents - discount;
    if (request.expected_total_cents && *request.expected_total_cents != total) {
        throw AppError::PriceMismatch(total, *request.expected_total_cents);
    }
    // Taken once, so that the order, its audit entries, tender and outbox row bear the same time.
    const std::string now = time_text::now_utc_sql();

    const bool counter = *channel == OrderChannel::Counter;
    std::optional<std::int64_t> shift_id, cashier_id;
    // Only counter orders belong to a shift and a cashier; for the others both stay empty, even
    // when staff enter them.
    if (counter) {
        // check_customer_order has already turned away this case; the test stands guard over the
        // dereferences of caller below.
        if (!caller) {
            throw AppError::UnauthorizedAction(core::texts::orders::kCounterNeedsCashier);
        }
        const auto shift = shifts::resolve_active_shift(conn, *caller);
        if (!shift) throw AppError::NoActiveShiftForCheckout();
        shift_id = shift->id;
        cashier_id = caller->user_id;
    }
    const auto method = parse_payment_method(request.payment_method);
    if (!method) {
        throw AppError::Validation(core::texts::orders::kInvalidPaymentMethod,
                                   request.payment_method);
    }
    // Balance is a known method, so it passes the parse and needs a refusal of its own.
    if (*method == PaymentMethod::Balance) {
        throw AppError::Validation(core::texts::orders::kBalanceAtCounterOnly);
    }
    // A payment of 0 has no row to live in; say so instead of the table's CHECK text.
    if (counter && total == 0) {
        throw AppError::Validation(core::texts::orders::kZeroTotalPaid);
    }
    // Matters only away from the counter. A wallet payment is Paid at the counter but
    // VerificationRequired online, while cash online is Pending.
    const bool transfer = *method == PaymentMethod::Wallet || *method == PaymentMethod::Instapay ||
                          *method == PaymentMethod::BankTransfer;

    // Stands in when the request has no customer data, so the fields below can be read without a
    // test and simply come out empty.
    static const OrderCustomerInfoDto kNoCustomer;
    const OrderCustomerInfoDto& customer = request.customer_info.value_or(kNoCustomer);
    // Lives only until the write below. Its pointers lead to the request, context, caller and
    // priced lines, all of which last until this function returns.
    const NewOrderRecord record{
        .items = &request.items,
        .client_request_id = request.client_request_id,
        .client_request_hash = hash,
        .inbound = context ? &*context : nullptr,
        .shift_id = shift_id,
        .cashier_id = cashier_id,
        .table_id = table ? std::optional(table->id) : std::nullopt,
        .order_type = *type,
        .order_channel = *channel,
        .order_status = counter ? OrderStatus::Completed : OrderStatus::Pending,
        .subtotal_cents = priced.subtotal_cents,
        .discount_cents = discount,
        .total_cents = total,
        .payment_method = *method,
        .payment_status = counter    ? PaymentStatus::Paid
                          : transfer ? PaymentStatus::VerificationRequired
                                     : PaymentStatus::Pending,
        .customer_name = customer.customer_name,
        .customer_phone = customer.customer_phone,
        .delivery_address = customer.delivery_address,
        .customer_notes = customer.customer_notes,
        .status = counter ? "PAID" : "PENDING",
        .created_at = now,
        .caller = caller ? &*caller : nullptr,
        .cashier_max_discount_percent = cap,
        .caller_user_id = user_id,
        .lines = &priced.lines,
        .paid_at_creation = counter};

    const std::int64_t id = create_order_tx(tx, record);
    // Read through the same transaction, so the reply shows the order just as it was written,
    // before anyone else can change it.
    OrderDto created = get_order_details(conn, id);
    // Read before the COMMIT, inside the lock already held; the jobs are queued after it, so
    // that the order stands whatever the printers do.
    const printing::AutoPrinters printers =
        counter ? printing::read_auto_printers(conn) : printing::AutoPrinters{};
    tx.commit();
    // Logged after the commit, so the log never reports an order that was rolled back.
    log_info("create_order", fmt::format("Created order ID {} channel={} type={} total={}", id,
                                         request.order_channel, request.order_type, total));
    // Orders from other channels aren't paid yet, and no print jobs are queued for them here.
    if (counter) {
        printing::queue_auto_jobs(conn, id, printing::AutoJobs::receipt_then_tickets, kComponent,
                                  printers);
    }
    return created;
}

// The entry for orders that come from no platform: without a context there is no external id to
// replay, no receipt audit and no acknowledgement, and the limit to two payment methods doesn't
// apply.
OrderDto create_unified_order(db::Connection& conn, const CreateUnifiedOrderDto& request,
                              const std::optional<auth::SessionUser>& caller) {
    return create_order(conn, request, caller, std::nullopt);
}

}  // namespace orders
