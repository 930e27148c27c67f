/*
 * Converts the connector's JSON to records and back. The functions in detail pull tokens from a
 * json_tokens::Tokenizer and turn single scalars into C++ values; any problem leaves them as a
 * thrown Failure holding the tokenizer's error. The rest instantiates the read, write and field_of
 * templates for the records of records.hpp, so callers deal with std::expected results and strings
 * only.
 */
#include <utility>

#include <fmt/format.h>

#include "infrastructure/connector/records.hpp"
#include "infrastructure/connector/wire.hpp"

namespace connector_json {

using json_tokens::Kind;
using json_tokens::Token;
using json_tokens::Tokenizer;

void append_string(std::string& out, std::string_view text) {
    json_tokens::append_json_string(out, text);
}

namespace detail {

// Never returns normally. The readers below rely on that: they use the token's value straight
// after the check, with no return in between.
void fail(Tokenizer& in, std::string message) { throw Failure{in.error_here(std::move(message))}; }

// Unwraps the tokenizer's result, so callers handle tokens only and a malformed input takes the
// same Failure path as a wrong type.
Token take(Tokenizer& in) {
    auto token = in.next();
    if (!token) throw Failure{token.error()};
    return std::move(*token);
}

namespace {

std::string describe(const Token& t) {
    switch (t.kind) {
        case Kind::null: return "null";
        case Kind::boolean: return fmt::format("boolean `{}`", t.flag);
        case Kind::number:
            // The number's text is printed, not a converted value, so the wording also works for
            // an integer that fits neither i64 nor u64.
            return t.integral ? fmt::format("integer `{}`", t.text)
                              : fmt::format("floating point `{}`", t.text);
        case Kind::string: {
            std::string quoted;
            append_string(quoted, t.text);
            return "string " + quoted;
        }
        case Kind::begin_array: return "sequence";
        case Kind::begin_object: return "map";
        // Any kind without a case of its own ends up here.
        default: return "end of input";
    }
}

}  // namespace

// A string abc where an i64 is due gives: invalid type: string "abc", expected i64.
void wrong_type(Tokenizer& in, const Token& found, std::string_view expected) {
    fail(in, fmt::format("invalid type: {}, expected {}", describe(found), expected));
}

// Null is refused like any other non-string, so a caller that accepts null must deal with it
// before calling.
void read_value(Tokenizer& in, const Token& t, std::string& out) {
    if (t.kind != Kind::string) wrong_type(in, t, "a string");
    out = t.text;
}

void read_value(Tokenizer& in, const Token& t, platform::SecretText& out) {
    if (t.kind != Kind::string) wrong_type(in, t, "a string");
    out = platform::SecretText(t.text);
}

// Two failures are kept apart: 1.5 is an invalid type, while 9223372036854775808, one above the
// largest i64, is an integer with an invalid value.
void read_value(Tokenizer& in, const Token& t, std::int64_t& out) {
    if (t.kind != Kind::number || !t.integral) wrong_type(in, t, "i64");
    // Must precede the dereference below, which is undefined on an empty optional.
    if (!t.i64) fail(in, fmt::format("invalid value: integer `{}`, expected i64", t.text));
    out = *t.i64;
}

void read_value(Tokenizer& in, const Token& t, std::uint64_t& out) {
    if (t.kind != Kind::number || !t.integral) wrong_type(in, t, "u64");
    // A negative integer such as -1 is stopped here instead of wrapping round to a huge unsigned
    // value.
    if (!t.u64) fail(in, fmt::format("invalid value: integer `{}`, expected u64", t.text));
    out = *t.u64;
}

}  // namespace detail

std::expected<std::vector<InboundOrderPayloadDto>, ReadError> read_inbound_orders(
    std::string_view body) {
    return read<std::vector<InboundOrderPayloadDto>>(body);
}
std::expected<InboundOrderPayloadDto, ReadError> read_inbound_order(std::string_view text) {
    return read<InboundOrderPayloadDto>(text);
}
std::string serialize_inbound_order(const InboundOrderPayloadDto& order) { return write(order); }
std::string serialize_inbound_order_item(const InboundOrderItemDto& item) { return write(item); }
std::string serialize_order_notice(const ExternalOrderNoticeDto& notice) { return write(notice); }

std::expected<PairResponseDto, ReadError> read_pair_response(std::string_view body) {
    return read<PairResponseDto>(body);
}
std::expected<RefreshTokenResponseDto, ReadError> read_refresh_response(std::string_view body) {
    return read<RefreshTokenResponseDto>(body);
}
std::expected<HeartbeatResponseDto, ReadError> read_heartbeat_response(std::string_view body) {
    return read<HeartbeatResponseDto>(body);
}
std::expected<PushOutboxBatchResponseDto, ReadError> read_outbox_batch_response(
    std::string_view body) {
    return read<PushOutboxBatchResponseDto>(body);
}
std::expected<PushCatalogResponseDto, ReadError> read_catalog_response(std::string_view body) {
    return read<PushCatalogResponseDto>(body);
}
std::expected<PushTablesResponseDto, ReadError> read_tables_response(std::string_view body) {
    return read<PushTablesResponseDto>(body);
}

std::string serialize_skipped_item(const SkippedCatalogItemDto& item) { return write(item); }
std::string serialize_skipped_items(const std::vector<SkippedCatalogItemDto>& items) {
    return write(items);
}
std::expected<std::vector<SkippedCatalogItemDto>, ReadError> read_skipped_items(
    std::string_view text) {
    return read<std::vector<SkippedCatalogItemDto>>(text);
}

// The number belongs to this record's own wire list and means nothing for another record.
std::optional<std::size_t> inbound_order_field(std::string_view key) {
    return field_of<InboundOrderPayloadDto>(key);
}
std::optional<std::size_t> inbound_item_field(std::string_view key) {
    return field_of<InboundOrderItemDto>(key);
}
std::optional<std::size_t> pair_response_field(std::string_view key) {
    return field_of<PairResponseDto>(key);
}
std::optional<std::size_t> catalog_response_field(std::string_view key) {
    return field_of<PushCatalogResponseDto>(key);
}
std::optional<std::size_t> skipped_item_field(std::string_view key) {
    return field_of<SkippedCatalogItemDto>(key);
}

}  // namespace connector_json
