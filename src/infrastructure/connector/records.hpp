/*
 * Defines plain structs whose members hold the decoded values and whose static wire tuple ties
 * each JSON key to a member, so that one list serves both reading and writing. The functions at
 * the end, implemented in json.cpp, hand a record type to the shared templates, which work from
 * that tuple. An optional member keeps "not given" apart from zero, an empty string or an empty
 * list. Entries of records that are read may carry a second, snake_case key and a bound, while the
 * request bodies have neither.
 */
#pragma once
// The records the desk exchanges with the online ordering platform: the inbound orders and the
// notice of a new one, the answers of the platform that the connector reads, and the request
// bodies it writes. Each lists its wire fields once (wire.hpp).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/bounds.hpp"
#include "core/json_tokens.hpp"
#include "infrastructure/connector/wire.hpp"
#include "infrastructure/platform/vault/secret_text.hpp"

namespace connector_json {

// One line of an inbound order. It names the product by id only and carries no price or product
// name, so those have to come from elsewhere.
struct InboundOrderItemDto {
    std::int64_t product_id = 0;
    std::int64_t quantity = 0;
    std::optional<std::string> notes;
    // No value and an empty list are different states, and code that walks the modifiers must
    // check for a value first. The wire entry uses the same id bound as product_id, although this
    // member is a list.
    std::optional<std::vector<std::int64_t>> selected_modifiers;

    // Spelled by hand rather than derived from the type, so renaming the struct does not change
    // this text.
    static constexpr std::string_view record_name = "InboundOrderItemDto";
    // An entry gives the wire key, a snake_case second key (empty where it would equal the first,
    // as with "quantity"), the member and, where needed, a bound and a Missing mode. The call is
    // qualified because plain wire inside the struct names this very member. The members must be
    // declared above it, since the initializer takes their addresses while the struct is still
    // incomplete.
    static constexpr auto wire = std::tuple{
        connector_json::wire("productId", "product_id", &InboundOrderItemDto::product_id,
                             bounds::kLookedUpId),
        connector_json::wire("quantity", "", &InboundOrderItemDto::quantity, bounds::kLineQuantity),
        connector_json::wire("notes", "", &InboundOrderItemDto::notes, bounds::kNote,
                             Missing::absent),
        connector_json::wire("selectedModifiers", "selected_modifiers",
                             &InboundOrderItemDto::selected_modifiers, bounds::kLookedUpId,
                             Missing::absent)};
};

// A whole order as the platform sends it. It can be read alone or as an element of an array, and
// serialize_inbound_order writes it back to text through the same wire list.
struct InboundOrderPayloadDto {
    std::string external_order_id;
    std::string tenant_id;
    std::string store_id;
    // Optional, unlike the tenant and the store, so code that matches an order to a device must
    // cope with no value.
    std::optional<std::string> device_id;
    // Held as text under the same kFixedChoice bound as payment_method. The member's type does not
    // limit it to known choices, so code that branches on it needs a path for an unknown value.
    std::string order_type;
    std::optional<std::string> customer_name;
    std::optional<std::string> customer_phone;
    std::optional<std::string> delivery_address;
    std::optional<std::string> notes;
    std::string payment_method;
    // Whole cents, so 1250 stands for 12.50 and no rounding enters. Being optional, it keeps an
    // expected total of 0 apart from an order that states none.
    std::optional<std::int64_t> expected_total_cents;
    // The entry has no bound of its own; the limits on each line sit in InboundOrderItemDto's wire
    // list. The type allows an empty vector.
    std::vector<InboundOrderItemDto> items;
    std::optional<std::string> table_token;

    using D = InboundOrderPayloadDto;
    static constexpr std::string_view record_name = "InboundOrderPayloadDto";
    // The seven optional members are exactly the seven entries marked Missing::absent. Keep the
    // two in step when a field becomes optional or required.
    static constexpr auto wire = std::tuple{
        connector_json::wire("externalOrderId", "external_order_id", &D::external_order_id,
                             bounds::kRequestKey),
        // Compared whole with the paired store's; a stranger's order is refused.
        connector_json::wire("tenantId", "tenant_id", &D::tenant_id, bounds::kWholeToken),
        connector_json::wire("storeId", "store_id", &D::store_id, bounds::kWholeToken),
        connector_json::wire("deviceId", "device_id", &D::device_id, bounds::kPeerId,
                             Missing::absent),
        connector_json::wire("orderType", "order_type", &D::order_type, bounds::kFixedChoice),
        connector_json::wire("customerName", "customer_name", &D::customer_name, bounds::kName,
                             Missing::absent),
        connector_json::wire("customerPhone", "customer_phone", &D::customer_phone, bounds::kPhone,
                             Missing::absent),
        connector_json::wire("deliveryAddress", "delivery_address", &D::delivery_address,
                             bounds::kNote, Missing::absent),
        connector_json::wire("notes", "", &D::notes, bounds::kNote, Missing::absent),
        connector_json::wire("paymentMethod", "payment_method", &D::payment_method,
                             bounds::kFixedChoice),
        connector_json::wire("expectedTotalCents", "expected_total_cents", &D::expected_total_cents,
                             bounds::kAmountCents, Missing::absent),
        connector_json::wire("items", "", &D::items),
        connector_json::wire("tableToken", "table_token", &D::table_token, bounds::kWholeToken,
                             Missing::absent)};
};

// The payload of the page event "inbound-order-received".
struct ExternalOrderNoticeDto {
    // The platform's id for the order, carried beside local_order_id so that the receiver can
    // relate the two.
    std::string external_order_id;
    std::int64_t local_order_id = 0;
    std::string order_number;
    std::optional<std::string> customer_name;
    // Not optional, unlike expected_total_cents of the inbound order: an unset total goes out as
    // 0, so it must be filled in before the notice is written.
    std::int64_t total_cents = 0;
    std::string order_type;
    std::string received_at;

    using D = ExternalOrderNoticeDto;
    static constexpr std::string_view record_name = "ExternalOrderNoticeDto";
    // This record is written by serialize_order_notice and has no reader in this header; its
    // entries accordingly have no second key and no bound.
    static constexpr auto wire =
        std::tuple{connector_json::wire("externalOrderId", "", &D::external_order_id),
                   connector_json::wire("localOrderId", "", &D::local_order_id),
                   connector_json::wire("orderNumber", "", &D::order_number),
                   connector_json::wire("customerName", "", &D::customer_name, Missing::absent),
                   connector_json::wire("totalCents", "", &D::total_cents),
                   connector_json::wire("orderType", "", &D::order_type),
                   connector_json::wire("receivedAt", "", &D::received_at)};
};

// The tokens of the platform's answers are secret texts: read straight into memory that is
// wiped when they end (so these records are move-only).
struct PairResponseDto {
    // The tenant and device ids are bounded by kPeerId here, whereas the inbound order bounds
    // tenantId by kWholeToken. A change to one bound does not reach the other.
    std::string tenant_id;
    std::string device_id;
    platform::SecretText access_token;
    platform::SecretText refresh_token;
    // Bounded as a token lifetime, thus a span and not a point in time. To know when the token
    // ends, a caller has to combine it with the time of the answer.
    std::int64_t expires_in = 0;

    using D = PairResponseDto;
    static constexpr std::string_view record_name = "PairResponseDto";
    static constexpr auto wire = std::tuple{
        connector_json::wire("tenantId", "tenant_id", &D::tenant_id, bounds::kPeerId),
        connector_json::wire("deviceId", "device_id", &D::device_id, bounds::kPeerId),
        // Kept in the vault and sent back whole; never written to the file.
        connector_json::wire("accessToken", "access_token", &D::access_token, bounds::kWholeToken),
        connector_json::wire("refreshToken", "refresh_token", &D::refresh_token,
                             bounds::kWholeToken),
        connector_json::wire("expiresIn", "expires_in", &D::expires_in, bounds::kTokenLifetime)};
};

// The answer to a token refresh. It names no tenant or device, so the caller must already know
// which pairing the new tokens belong to.
struct RefreshTokenResponseDto {
    platform::SecretText access_token;
    // May have no value, in which case the answer brings no replacement refresh token. Check
    // before dereferencing, and do not treat the missing one as an empty token.
    std::optional<platform::SecretText> refresh_token;
    std::int64_t expires_in = 0;

    using D = RefreshTokenResponseDto;
    static constexpr std::string_view record_name = "RefreshTokenResponseDto";
    static constexpr auto wire = std::tuple{
        connector_json::wire("accessToken", "access_token", &D::access_token),
        connector_json::wire("refreshToken", "refresh_token", &D::refresh_token, Missing::absent),
        connector_json::wire("expiresIn", "expires_in", &D::expires_in)};
};

// Only status is required; an answer without serverTime is still a complete record, with
// server_time left without a value.
struct HeartbeatResponseDto {
    std::string status;
    std::optional<std::string> server_time;

    using D = HeartbeatResponseDto;
    static constexpr std::string_view record_name = "HeartbeatResponseDto";
    static constexpr auto wire = std::tuple{
        connector_json::wire("status", "", &D::status),
        connector_json::wire("serverTime", "server_time", &D::server_time, Missing::absent)};
};

// Reports the outcome of a batch by event id. The record does not itself exclude an id that stands
// in both lists or twice in one, so code that applies it must not count on that.
struct PushOutboxBatchResponseDto {
    std::vector<std::int64_t> synced_event_ids;
    // No value means that no such list was given, which differs from an empty list. Both leave
    // nothing to mark as failed.
    std::optional<std::vector<std::int64_t>> failed_event_ids;

    using D = PushOutboxBatchResponseDto;
    static constexpr std::string_view record_name = "PushOutboxBatchResponseDto";
    static constexpr auto wire =
        std::tuple{connector_json::wire("syncedEventIds", "synced_event_ids", &D::synced_event_ids),
                   connector_json::wire("failedEventIds", "failed_event_ids", &D::failed_event_ids,
                                        Missing::absent)};
};

// One catalog entry left out of a push, with the reason. It arrives nested in
// PushCatalogResponseDto and is also written and read by itself, so a change to its wire list
// affects both uses.
struct SkippedCatalogItemDto {
    std::string kind;
    std::int64_t id = 0;
    std::string name;
    // A plain string marked Missing::defaulted, where optional members are marked Missing::absent.
    // An empty value can therefore mean that the key was not sent.
    std::string field;
    std::string reason;

    using D = SkippedCatalogItemDto;
    static constexpr std::string_view record_name = "SkippedCatalogItemDto";
    static constexpr auto wire = std::tuple{
        connector_json::wire("kind", "", &D::kind, bounds::kPeerId),
        connector_json::wire("id", "", &D::id, bounds::kLookedUpId),
        connector_json::wire("name", "", &D::name, bounds::kName),
        connector_json::wire("field", "", &D::field, bounds::kPeerId, Missing::defaulted),
        connector_json::wire("reason", "", &D::reason, bounds::kNote)};
};

struct PushCatalogResponseDto {
    std::string version_hash;
    // Unsigned, so a negative count in the answer is refused by the u64 reader instead of
    // wrapping.
    std::uint64_t total_categories = 0;
    std::uint64_t total_products = 0;
    std::string synced_at;
    // Also Missing::defaulted: an empty list covers both an answer that skipped nothing and one
    // without the key.
    std::vector<SkippedCatalogItemDto> skipped;

    using D = PushCatalogResponseDto;
    static constexpr std::string_view record_name = "PushCatalogResponseDto";
    static constexpr auto wire = std::tuple{
        connector_json::wire("versionHash", "version_hash", &D::version_hash, bounds::kPeerId),
        connector_json::wire("totalCategories", "total_categories", &D::total_categories,
                             bounds::kCount),
        connector_json::wire("totalProducts", "total_products", &D::total_products, bounds::kCount),
        connector_json::wire("syncedAt", "synced_at", &D::synced_at, bounds::kPeerId),
        connector_json::wire("skipped", "", &D::skipped, Missing::defaulted)};
};

// Unlike the catalog answer, this one has no list of skipped entries, only a count and a time as
// text.
struct PushTablesResponseDto {
    std::uint64_t synced_count = 0;
    std::string synced_at;

    using D = PushTablesResponseDto;
    static constexpr std::string_view record_name = "PushTablesResponseDto";
    static constexpr auto wire =
        std::tuple{connector_json::wire("syncedCount", "synced_count", &D::synced_count),
                   connector_json::wire("syncedAt", "synced_at", &D::synced_at)};
};

// ---- request bodies ----

struct PairRequestDto {
    // The three strings start out empty and nothing in the type marks an unset one, so the sender
    // has to fill in all of them.
    std::string pairing_code;
    std::string device_fingerprint;
    std::string app_version;

    using D = PairRequestDto;
    static constexpr std::string_view record_name = "PairRequestDto";
    static constexpr auto wire =
        std::tuple{connector_json::wire("pairingCode", "", &D::pairing_code),
                   connector_json::wire("deviceFingerprint", "", &D::device_fingerprint),
                   connector_json::wire("appVersion", "", &D::app_version)};
};

struct RefreshTokenRequestDto {
    // A view keeps the token from being copied into an ordinary string member. The record must
    // therefore be serialized while that secret text is alive and unchanged; copying the record
    // copies only the view.
    std::string_view refresh_token;  // borrowed from the vault's secret text
    std::string device_id;

    using D = RefreshTokenRequestDto;
    static constexpr std::string_view record_name = "RefreshTokenRequestDto";
    static constexpr auto wire =
        std::tuple{connector_json::wire("refreshToken", "", &D::refresh_token),
                   connector_json::wire("deviceId", "", &D::device_id)};
};

struct HeartbeatRequestDto {
    std::string device_id;
    std::string app_version;
    // No value means that there is no hash to report, which stays distinct from an empty one. It
    // is the only field of this body that may be left out.
    std::optional<std::string> catalog_hash;
    std::int64_t outbox_depth = 0;

    using D = HeartbeatRequestDto;
    static constexpr std::string_view record_name = "HeartbeatRequestDto";
    static constexpr auto wire =
        std::tuple{connector_json::wire("deviceId", "", &D::device_id),
                   connector_json::wire("appVersion", "", &D::app_version),
                   connector_json::wire("catalogHash", "", &D::catalog_hash, Missing::absent),
                   connector_json::wire("outboxDepth", "", &D::outbox_depth)};
};

struct OrderAckRequestDto {
    // The JSON key is a separate string in the wire list, so renaming this member leaves the body
    // as it is, while editing the key changes what the platform receives.
    std::int64_t devu_order_id = 0;
    std::string order_number;
    // Required and in whole cents, as a counterpart to the optional expected_total_cents of the
    // inbound order.
    std::int64_t authoritative_total_cents = 0;
    std::string order_status;
    std::string payment_status;

    using D = OrderAckRequestDto;
    static constexpr std::string_view record_name = "OrderAckRequestDto";
    static constexpr auto wire = std::tuple{
        connector_json::wire("devuOrderId", "", &D::devu_order_id),
        connector_json::wire("orderNumber", "", &D::order_number),
        connector_json::wire("authoritativeTotalCents", "", &D::authoritative_total_cents),
        connector_json::wire("orderStatus", "", &D::order_status),
        connector_json::wire("paymentStatus", "", &D::payment_status)};
};

struct OrderRejectRequestDto {
    std::string error_code;
    std::string message;
    // Starts as false, so a rejection is marked as retryable only when the sender sets it.
    bool retryable = false;

    using D = OrderRejectRequestDto;
    static constexpr std::string_view record_name = "OrderRejectRequestDto";
    static constexpr auto wire = std::tuple{connector_json::wire("errorCode", "", &D::error_code),
                                            connector_json::wire("message", "", &D::message),
                                            connector_json::wire("retryable", "", &D::retryable)};
};

// ---- readers and writers ----

using ReadError = json_tokens::Error;

// The text needs to live only for the call, because the records returned own their strings. A
// failure comes back as the error of the expected, so check it before using the value.
std::expected<std::vector<InboundOrderPayloadDto>, ReadError> read_inbound_orders(
    std::string_view body);
std::expected<InboundOrderPayloadDto, ReadError> read_inbound_order(std::string_view text);
std::string serialize_inbound_order(const InboundOrderPayloadDto& order);
std::string serialize_inbound_order_item(const InboundOrderItemDto& item);
std::string serialize_order_notice(const ExternalOrderNoticeDto& notice);

// The record is move-only because of its secret texts, so move it out of the expected rather than
// copy it.
std::expected<PairResponseDto, ReadError> read_pair_response(std::string_view body);
std::expected<RefreshTokenResponseDto, ReadError> read_refresh_response(std::string_view body);
std::expected<HeartbeatResponseDto, ReadError> read_heartbeat_response(std::string_view body);
std::expected<PushOutboxBatchResponseDto, ReadError> read_outbox_batch_response(
    std::string_view body);
std::expected<PushCatalogResponseDto, ReadError> read_catalog_response(std::string_view body);
std::expected<PushTablesResponseDto, ReadError> read_tables_response(std::string_view body);

// Writes a single item as an object, whereas serialize_skipped_items writes an array.
// read_skipped_items expects the array form, so text from this function alone is not input for it.
std::string serialize_skipped_item(const SkippedCatalogItemDto& item);
std::string serialize_skipped_items(const std::vector<SkippedCatalogItemDto>& items);
std::expected<std::vector<SkippedCatalogItemDto>, ReadError> read_skipped_items(
    std::string_view text);

// The key matchers: the field number a key names, or nothing for a key that is ignored.
std::optional<std::size_t> inbound_order_field(std::string_view key);
// An order line has its own key numbering: "notes" exists in both the order and the line but
// stands at a different place in each list.
std::optional<std::size_t> inbound_item_field(std::string_view key);
std::optional<std::size_t> pair_response_field(std::string_view key);
std::optional<std::size_t> catalog_response_field(std::string_view key);
std::optional<std::size_t> skipped_item_field(std::string_view key);

}  // namespace connector_json
