/*
 * Reduces each cart line to a sortable record, sorts lines and tenders, writes them as one compact
 * JSON text and digests it. request_hash starts from that digest and hashes a second time only
 * when the extras count. Texts on this path go through compact_json, so bytes that are not UTF-8
 * end in a core::AppError instead of a hash. The two functions that list tenders and lines as JSON
 * stand apart from the hash and keep the request's own order.
 */
#include "application/checkout/sale_fingerprint.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <openssl/evp.h>

#include "application/common/helpers.hpp"
#include "core/app_error.hpp"

namespace checkout {

namespace {

using nlohmann::ordered_json;

// One cart line in the form that is compared and written; key() names the same five parts, in the
// same order, as the text of the line.
struct FingerprintLine {
    std::int64_t product_id = 0;
    std::uint32_t quantity = 0;
    std::vector<std::int64_t> option_ids;  // sorted
    std::string note;                      // trimmed, empty when absent
    std::optional<std::int64_t> gift_promotion_id;

    // Vectors compare element by element with a prefix first, texts bytewise, an absent gift
    // before any id: the order the hash is defined over.
    auto key() const { return std::tie(product_id, quantity, option_ids, note, gift_promotion_id); }
};

// Options chosen as 9, 4 or as 4, 9 both give 4, 9, while an option chosen twice stays twice. A
// missing note and one of blanks only both become the empty text.
FingerprintLine fingerprint_line(const CartItemInputDto& item) {
    FingerprintLine line{item.product_id, item.quantity, {}, {}, item.gift_promotion_id};
    line.option_ids.reserve(item.modifiers.size());
    for (const auto& m : item.modifiers) line.option_ids.push_back(m.option_id);
    std::sort(line.option_ids.begin(), line.option_ids.end());
    if (item.note) line.note = std::string(helpers::trim_white_space(*item.note));
    return line;
}

// The customer is tested for presence, not for its value. A coupon of blanks only does not count
// by itself.
bool extras_count(const SaleExtrasDto& extras) {
    return extras.customer_id || extras.redeem_reward ||
           (extras.coupon_code && !helpers::trim_white_space(*extras.coupon_code).empty());
}

}  // namespace

// dump() throws on text that is not valid UTF-8; the library's exception is turned into the
// application's own error type here.
std::string compact_json(const ordered_json& value) {
    try {
        return value.dump();
    } catch (const nlohmann::json::exception& e) {
        throw core::AppError::from_json(e);
    }
}

// For user 3, product 7 twice with options 9 and 4, no note, no gift, no discount and one "cash"
// tender of 5000, the text is
// {"discount_cents":0,"items":[[7,2,[4,9],"",null]],"payments":[["cash",5000]],"user_id":3}.
std::string canonical_request_json(std::int64_t user_id, std::span<const CartItemInputDto> items,
                                   std::int64_t discount_cents,
                                   std::span<const PaymentInputDto> tenders) {
    std::vector<FingerprintLine> lines;
    lines.reserve(items.size());
    for (const auto& item : items) lines.push_back(fingerprint_line(item));
    // The sort compares the whole key, so lines that tie are identical and their order cannot
    // change the text. Equal lines are not merged: two lines of quantity 1 hash differently from
    // one line of quantity 2.
    std::sort(lines.begin(), lines.end(),
              [](const FingerprintLine& a, const FingerprintLine& b) { return a.key() < b.key(); });

    std::vector<std::tuple<std::string, std::int64_t>> pays;
    pays.reserve(tenders.size());
    for (const auto& t : tenders) pays.emplace_back(t.payment_method, t.amount_cents);
    // Tenders sort by method first, then by amount, and repeated ones are kept.
    std::sort(pays.begin(), pays.end());

    // Written out directly rather than built as a JSON value and dumped: the same bytes at a
    // fraction of the cost, every sale with a request id paying for them. The texts go through
    // the dump itself, for its escapes and its refusal of bytes that are not UTF-8.
    std::string out = fmt::format(R"({{"discount_cents":{},"items":[)", discount_cents);
    auto text = [&](const std::string& value) { out += compact_json(ordered_json(value)); };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& l = lines[i];
        // This leaves the line's bracket open: the note needs JSON escaping and is added by
        // text(), then the gift branch closes the bracket. A line without options writes [].
        fmt::format_to(std::back_inserter(out), "{}[{},{},[{}],", i ? "," : "", l.product_id,
                       l.quantity, fmt::join(l.option_ids, ","));
        text(l.note);
        if (l.gift_promotion_id) {
            fmt::format_to(std::back_inserter(out), ",{}]", *l.gift_promotion_id);
        } else {
            out += ",null]";
        }
    }
    out += R"(],"payments":[)";
    for (std::size_t i = 0; i < pays.size(); ++i) {
        const auto& [method, amount] = pays[i];
        out += i ? ",[" : "[";
        text(method);
        fmt::format_to(std::back_inserter(out), ",{}]", amount);
    }
    // After the placeholder, the two closing braces are fmt's escape for one, which closes the
    // object.
    fmt::format_to(std::back_inserter(out), R"(],"user_id":{}}})", user_id);
    return out;
}

std::string request_fingerprint(std::int64_t user_id, std::span<const CartItemInputDto> items,
                                std::int64_t discount_cents,
                                std::span<const PaymentInputDto> tenders) {
    return helpers::sha256_text_hex(
        canonical_request_json(user_id, items, discount_cents, tenders));
}

std::string request_hash(const SaleExtrasDto& extras, std::int64_t user_id,
                         const CheckoutRequestDto& request) {
    // A request without a discount and one with a discount of 0 give the same fingerprint.
    std::string hash = request_fingerprint(user_id, request.items,
                                           request.discount_cents.value_or(0), request.payments);
    // Without extras the plain fingerprint is the hash, so both forms are 64 hex digits and
    // nothing in the hash tells which was used.
    if (!extras_count(extras)) return hash;
    // The ordered object writes keys in the order they are set here, so moving these lines changes
    // the hash. The coupon goes in as typed, not trimmed as a note is.
    ordered_json j = ordered_json::object();
    j["customerId"] =
        extras.customer_id ? ordered_json(*extras.customer_id) : ordered_json(nullptr);
    j["couponCode"] =
        extras.coupon_code ? ordered_json(*extras.coupon_code) : ordered_json(nullptr);
    j["redeemReward"] = extras.redeem_reward;
    return helpers::sha256_text_hex(hash + compact_json(j));
}

ordered_json payments_to_json(std::span<const PaymentInputDto> tenders) {
    ordered_json out = ordered_json::array();
    for (const auto& t : tenders) {
        ordered_json j = ordered_json::object();
        j["amountCents"] = t.amount_cents;
        j["method"] = t.payment_method;
        out.push_back(std::move(j));
    }
    return out;
}

// Option ids keep the order chosen, unlike in the canonical text, and the note and gift promotion
// are left out.
ordered_json cart_lines_to_json(std::span<const CartItemInputDto> items) {
    ordered_json out = ordered_json::array();
    for (const auto& item : items) {
        ordered_json ids = ordered_json::array();
        for (const auto& m : item.modifiers) ids.push_back(m.option_id);
        ordered_json j = ordered_json::object();
        j["modifierOptionIds"] = std::move(ids);
        j["productId"] = item.product_id;
        j["quantity"] = item.quantity;
        out.push_back(std::move(j));
    }
    return out;
}

}  // namespace checkout
