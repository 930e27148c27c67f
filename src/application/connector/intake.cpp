/*
 * Turns the JSON text of one online order into a local order and records the outcome in a ledger
 * row. ingest_inbound_order makes its own checks before the first write, from the size of the text
 * to the bounds of the request order_request builds, so an order refused by them leaves no row.
 * Then the row is inserted as RECEIVED, create_order runs, and the row ends as INGESTED or FAILED.
 * A repeat of an ingested order is answered from the orders table. rejection_code_for gives the
 * platform's code for an error and also fills error_code of a FAILED row.
 */
#include "application/connector/intake.hpp"

#include <limits>

#include <fmt/format.h>

#include "application/common/helpers.hpp"
#include "application/connector/connection.hpp"
#include "application/connector/texts.hpp"
#include "application/orders/create.hpp"
#include "application/orders/records.hpp"
#include "core/app_error.hpp"
#include "core/bounded.hpp"
#include "core/text.hpp"
#include "core/time_text.hpp"
#include "infrastructure/connector/records.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace integration {

namespace {

using core::AppError;
using texts = core::texts::connector;
using K = AppError::Kind;

bool blank(const std::optional<std::string>& s) { return !s || text::trim_white_space(*s).empty(); }

// Builds the request for create_order and refuses nothing itself. The quantities must already be
// checked, as ingest_inbound_order does, because they are cast to 32 bits below.
orders::CreateUnifiedOrderDto order_request(const connector_json::InboundOrderPayloadDto& p) {
    orders::CreateUnifiedOrderDto dto;
    const std::string type = text::to_upper(p.order_type);
    dto.order_channel = "ONLINE";
    if (type == "PICKUP" || type == "TAKEAWAY") {
        dto.order_type = "PICKUP";
    } else if (type == "DINE_IN") {
        dto.order_type = "DINE_IN";
        // A dine-in order leaves the ONLINE channel for TABLE_QR. A blank token stays unset rather
        // than being passed on as an empty text.
        dto.order_channel = "TABLE_QR";
        if (p.table_token && !text::trim_white_space(*p.table_token).empty())
            dto.table_token = std::string(text::trim_white_space(*p.table_token));
    } else {
        dto.order_type = type;
    }
    for (const auto& item : p.items)
        dto.items.push_back(orders::UnifiedOrderItemInputDto{
            item.product_id, static_cast<std::uint32_t>(item.quantity), item.selected_modifiers});
    dto.payment_method = text::to_upper(p.payment_method);
    // The request id is derived from the external one, so a repeated order carries the same id
    // again: "A17" becomes "ext:A17".
    dto.client_request_id = "ext:" + p.external_order_id;
    dto.expected_total_cents = p.expected_total_cents;
    orders::OrderCustomerInfoDto customer;
    customer.customer_name =
        blank(p.customer_name) ? default_online_customer_name() : *p.customer_name;
    customer.customer_phone =
        blank(p.customer_phone) ? default_online_customer_phone() : *p.customer_phone;
    customer.delivery_address = p.delivery_address;
    customer.customer_notes = p.notes;
    dto.customer_info = customer;
    return dto;
}

}  // namespace

std::string default_online_customer_name() { return "عميل رقمي"; }
std::string default_online_customer_phone() { return "00000000000"; }

// Both stock errors share one code, and a kind without a case of its own gets
// INTEGRATION_REJECTED, so a new AppError kind needs a case here if the platform is to tell it
// apart. Only Database is marked retryable; the other codes keep the default false.
RejectionCode rejection_code_for(const AppError& e) {
    switch (e.kind()) {
        case K::InsufficientStock:
        case K::InsufficientProductStock: return {"INSUFFICIENT_STOCK"};
        case K::ProductNotFound: return {"PRODUCT_NOT_FOUND"};
        case K::EmptyCart: return {"EMPTY_CART"};
        case K::ProductInactive: return {"PRODUCT_INACTIVE"};
        case K::RequiredModifierMissing: return {"MISSING_REQUIRED_MODIFIER"};
        case K::PriceMismatch: return {"PRICE_MISMATCH"};
        case K::TableQrTokenNotFound: return {"INVALID_TABLE_TOKEN"};
        case K::TableInactive: return {"TABLE_INACTIVE"};
        case K::TableRequiredForDineIn: return {"TABLE_REQUIRED"};
        case K::Database: return {"DATABASE_ERROR", true};
        case K::ProductNotAvailableOnline: return {"PRODUCT_NOT_AVAILABLE_ONLINE"};
        case K::CategoryNotAvailableOnline: return {"CATEGORY_NOT_AVAILABLE_ONLINE"};
        case K::SingleChoiceModifierGroup: return {"MODIFIER_SINGLE_CHOICE_ONLY"};
        case K::DuplicateModifierOption: return {"DUPLICATE_MODIFIER_OPTION"};
        case K::OnlinePaymentMethodNotSupported: return {"UNSUPPORTED_ONLINE_PAYMENT_METHOD"};
        case K::InboundPayloadTooLarge: return {"PAYLOAD_TOO_LARGE"};
        case K::InvalidInboundPayload: return {"INVALID_PAYLOAD"};
        case K::TenantMismatch: return {"TENANT_MISMATCH"};
        case K::StoreMismatch: return {"STORE_MISMATCH"};
        default: return {"INTEGRATION_REJECTED"};
    }
}

InboundIngestResult ingest_inbound_order(db::Connection& conn, std::string_view payload) {
    // Measured in bytes before parsing, so an oversized text is never parsed: 524288 bytes pass
    // and 524289 are refused.
    if (payload.size() > kMaxInboundPayload)
        throw AppError::InboundPayloadTooLarge(static_cast<std::uint64_t>(payload.size()),
                                               static_cast<std::uint64_t>(kMaxInboundPayload));
    auto read = connector_json::read_inbound_order(payload);
    if (!read)
        throw AppError::InvalidInboundPayload(texts::kPayloadUnread, read.error().describe());
    const auto& order = *read;
    // The record's texts and counts keep their bounds before anything of it is stored or
    // looked at, so that the platform learns the bound's reason.
    if (auto fault = connector_json::wire_bound_fault(order))
        throw AppError::InvalidInboundPayload(texts::kPayloadBound, fault->fmt());
    const auto external = text::trim_white_space(order.external_order_id);
    const auto tenant = text::trim_white_space(order.tenant_id);
    const auto store = text::trim_white_space(order.store_id);
    if (external.empty()) throw AppError::InvalidInboundPayload(texts::kNoExternalId);
    if (tenant.empty()) throw AppError::InvalidInboundPayload(texts::kNoTenant);
    if (store.empty()) throw AppError::InvalidInboundPayload(texts::kNoStore);
    if (order.items.empty()) throw AppError::EmptyCart();
    // An order line holds a 32-bit count: a quantity outside 1 to 2147483647 would become a
    // phantom unit or a narrowed count, so the platform is told the order is malformed.
    for (const auto& item : order.items)
        if (item.quantity < 1 || item.quantity > std::numeric_limits<std::int32_t>::max())
            throw AppError::InvalidInboundPayload(texts::kQuantityRange, item.quantity);
    // A desk whose settings are not configured skips the comparison. On a configured one a missing
    // stored id reads as an empty text and matches no order, since empty ids were refused above.
    const auto settings = load_connection_settings(conn);
    if (settings.configured) {
        const std::string stored_tenant = settings.tenant_id.value_or("");
        const std::string stored_store = settings.store_id.value_or("");
        if (tenant != stored_tenant) throw AppError::TenantMismatch(stored_tenant, order.tenant_id);
        if (store != stored_store) throw AppError::StoreMismatch(stored_store, order.store_id);
    }
    // The order's texts and counts keep the bounds an order placed here keeps, checked before
    // the ledger row so that a refused order leaves nothing behind.
    const auto request = order_request(order);
    if (auto fault = core::bound_fault(request)) {
        throw AppError::InvalidInboundPayload(texts::kPayloadBound, fault->fmt());
    }
    // The hash covers the payload as received, not the parsed order. It is stored only when the
    // row is first inserted; later attempts leave the stored payload and hash as they are.
    const std::string hash = helpers::sha256_text_hex(payload);
    const auto& id = order.external_order_id;
    auto st =
        conn.cached("SELECT status FROM integration_inbound_orders WHERE external_order_id = ?1");
    st.bind_all(id);
    const std::optional<std::string> status =
        st.step() ? std::optional<std::string>(db::column_text(st, 0)) : std::nullopt;
    // The cached statement ends its read here, before the same table is written below.
    st.reset();
    if (!status) {
        // The row is written before the order is attempted, so that a refusal by create_order has
        // a row to be recorded in.
        db::run(conn,
                "INSERT INTO integration_inbound_orders (external_order_id, payload_json, "
                "payload_hash, status, created_at) VALUES (?1, ?2, ?3, 'RECEIVED', ?4)",
                id, payload, hash, time_text::now_utc_rfc3339());
    } else if (*status == "INGESTED") {
        // INGESTED alone is not enough: the order must still be found under its external id. If it
        // is not, or the row says RECEIVED or FAILED, create_order is tried again on the existing
        // row.
        auto found =
            conn.cached("SELECT id, order_number FROM orders WHERE external_online_id = ?1");
        found.bind_all(id);
        if (found.step())
            return {id, db::column_text(found, 1), "INGESTED", db::column_int64(found, 0), true};
    }
    const auto now = time_text::now_utc_rfc3339();
    std::optional<orders::OrderDto> created;
    try {
        created.emplace(orders::create_order(conn, request, std::nullopt,
                                             orders::InboundOrderContext{id, order.device_id}));
    } catch (const AppError& e) {
        // The refusal is stored first and then rethrown unchanged, so the caller can answer the
        // platform with the same code through rejection_code_for.
        db::run(conn,
                "UPDATE integration_inbound_orders SET status = 'FAILED', processed_at = ?2, "
                "error_message = ?3, error_code = ?4, attempts = attempts + 1 "
                "WHERE external_order_id = ?1",
                id, now, e.fmt(), rejection_code_for(e).code);
        throw;
    }
    // attempts grows on both outcomes but not on a replay, which returned earlier: two refusals
    // followed by a success add 3.
    db::run(conn,
            "UPDATE integration_inbound_orders SET status = 'INGESTED', processed_at = ?2, "
            "error_message = NULL, linked_order_id = ?3, attempts = attempts + 1 "
            "WHERE external_order_id = ?1",
            id, now, created->id);
    return {id, created->order_number, "INGESTED", created->id, false};
}

}  // namespace integration
