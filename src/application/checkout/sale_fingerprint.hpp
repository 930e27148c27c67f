#pragma once
// What a sale request is, for its idempotency key: a digest of the request in a canonical form
// that does not change with the order of lines, tenders or options, nor with blanks around a
// note; and the compact JSON of the request's lines and tenders that a failed sale's audit row
// keeps.

#include <cstdint>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "application/checkout/records.hpp"
#include "application/checkout/sale_records.hpp"

namespace checkout {

// The canonical text that request_fingerprint digests: {"discount_cents":…,"items":[[product,
// quantity,[sorted option ids],"trimmed note",gift promotion or null]…],"payments":[[method,
// amount]…],"user_id":…}, lines and tenders sorted, compact, non-ASCII as plain UTF-8.
std::string canonical_request_json(std::int64_t user_id, std::span<const CartItemInputDto> items,
                                   std::int64_t discount_cents,
                                   std::span<const PaymentInputDto> tenders);

// SHA-256 of canonical_request_json as 64 lower-case hex digits.
std::string request_fingerprint(std::int64_t user_id, std::span<const CartItemInputDto> items,
                                std::int64_t discount_cents,
                                std::span<const PaymentInputDto> tenders);

// The hash stored with the sale: the fingerprint, or, when the extras count (a customer, a
// coupon that is not blank, a reward), the SHA-256 hex of the fingerprint followed by the
// extras' compact JSON.
std::string request_hash(const SaleExtrasDto& extras, std::int64_t user_id,
                         const CheckoutRequestDto& request);

// [{"amountCents":…,"method":…}…] and [{"modifierOptionIds":[…],"productId":…,"quantity":…}…],
// in request order.
nlohmann::ordered_json payments_to_json(std::span<const PaymentInputDto> tenders);
nlohmann::ordered_json cart_lines_to_json(std::span<const CartItemInputDto> items);

// Compact JSON, non-ASCII written as UTF-8. Throws core::AppError for text that is not UTF-8.
std::string compact_json(const nlohmann::ordered_json& value);

}  // namespace checkout
