/*
 * Pins down the canonical text and the digest by which checkout recognises a repeated sale
 * request. Lines, options and tenders are sorted and notes trimmed before hashing, so the same
 * sale sent in another order gives the same digest, while other content gives another one. The
 * expected texts and hashes are written out in full because orders keep their hash: a change of
 * format would turn a true retry of a stored sale into a conflict. No database is needed.
 */
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "application/checkout/sale_fingerprint.hpp"

namespace {

using checkout::CartItemInputDto;
using checkout::CheckoutRequestDto;
using checkout::PaymentInputDto;
using checkout::SaleExtrasDto;

CartItemInputDto line(std::int64_t product, std::uint32_t qty, std::vector<std::int64_t> options = {},
                      std::optional<std::string> note = std::nullopt,
                      std::optional<std::int64_t> gift = std::nullopt) {
    CartItemInputDto item{.product_id = product, .quantity = qty, .note = std::move(note),
                          .gift_promotion_id = gift};
    // Options are added in the order given, so the sorting is left to the code under test.
    for (auto o : options) item.modifiers.push_back({o});
    return item;
}

// An item is an array of product, quantity, option ids, note and gift promotion. A missing note
// becomes an empty string, while a missing gift stays null.
constexpr const char* kExampleText =
    R"({"discount_cents":0,"items":[[12,2,[3,7],"",null]],"payments":[["CASH",5000]],"user_id":4})";
constexpr const char* kExampleHash =
    "88f1d69e566dfa4f51332da0f3e2bcb2173fdc8ef204151bdb1f2600251ae1c4";

TEST(RequestFingerprint, TheExampleRequestHasItsCanonicalBytesAndDigest) {
    // The options go in as 7, 3 and come out as 3, 7 in the expected text.
    const std::vector items{line(12, 2, {7, 3})};
    const std::vector<PaymentInputDto> tenders{{"CASH", 5000}};
    EXPECT_EQ(checkout::canonical_request_json(4, items, 0, tenders), kExampleText);
    EXPECT_EQ(checkout::request_fingerprint(4, items, 0, tenders), kExampleHash);
}

TEST(RequestFingerprint, LinesTendersAndNotesAreSortedTrimmedAndEscaped) {
    // Out of order on purpose: product 3 first, the gift line before the plain one, the
    // tenders reversed; the note has a no-break space around it and quotes, a backslash and a
    // line break inside.
    const std::vector items{line(3, 2, {9, 4}, "\"x\"\\\ny"), line(1, 1, {2}, " ", 5),
                            line(1, 1, {}, "\u00a0 من غير سكر\t")};
    const std::vector<PaymentInputDto> tenders{{"WALLET", 500}, {"CASH", 1000}};
    // Both lines of product 1 come before product 3, and the one without options precedes the one
    // with option 2. The note of a single blank becomes empty. This is a raw string, so the \n in
    // it is a backslash and an n, the JSON escape of the line break.
    EXPECT_EQ(checkout::canonical_request_json(7, items, 150, tenders),
              R"({"discount_cents":150,"items":[[1,1,[],"من غير سكر",null],[1,1,[2],"",5],)"
              R"([3,2,[4,9],"\"x\"\\\ny",null]],"payments":[["CASH",1000],["WALLET",500]],)"
              R"("user_id":7})");
    EXPECT_EQ(checkout::request_fingerprint(7, items, 150, tenders),
              "6df63df15aa9eb6687836c4248450ac1f25e407674be5f62ddeef4cb742fda30");
}

TEST(RequestHash, CountedExtrasAreChainedOntoTheFingerprint) {
    // The same content as the example request with its options already in order, so without
    // counted extras it must give the example's hash.
    CheckoutRequestDto request{.items = {line(12, 2, {3, 7})}, .payments = {{"CASH", 5000}}};
    struct Case {
        const char* what;
        SaleExtrasDto extras;
        const char* hash;
    };
    // Extras that say nothing leave the plain fingerprint as it is, so a request with an empty
    // coupon field still matches one sent without it.
    const Case cases[] = {
        {"no extras", {}, kExampleHash},
        {"a coupon of blanks does not count", {.coupon_code = "   "}, kExampleHash},
        {"a customer counts",
         {.customer_id = 9},
         "955ba3e82dada15751704fea71db3ad09a179af2d0f3c9de96e459229b188c3c"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(checkout::request_hash(c.extras, 4, request), c.hash) << c.what;
    }
    EXPECT_NE(checkout::request_hash({.redeem_reward = true}, 4, request), kExampleHash);
    // A blank in front of a real code changes the hash, although a coupon of blanks alone counts
    // as none.
    EXPECT_NE(checkout::request_hash({.coupon_code = "SAVE"}, 4, request),
              checkout::request_hash({.coupon_code = " SAVE"}, 4, request))
        << "the coupon is hashed as sent";
}

TEST(RequestHash, ChangesWithEveryPartOfTheContent) {
    const CheckoutRequestDto base{.items = {line(1, 2, {3}, "بدون ثلج")},
                                  .discount_cents = 100,
                                  .payments = {{"CASH", 900}}};
    const std::string h = checkout::request_hash({}, 4, base);
    struct Case {
        const char* what;
        CheckoutRequestDto request;
        std::int64_t user = 4;
    };
    // Each row repeats the base request with one part changed, so a failure names the part that
    // the hash misses. The last row sends the base itself under user 5 instead of 4.
    const Case cases[] = {
        {"product", {.items = {line(2, 2, {3}, "بدون ثلج")}, .discount_cents = 100, .payments = {{"CASH", 900}}}},
        {"quantity", {.items = {line(1, 3, {3}, "بدون ثلج")}, .discount_cents = 100, .payments = {{"CASH", 900}}}},
        {"option", {.items = {line(1, 2, {4}, "بدون ثلج")}, .discount_cents = 100, .payments = {{"CASH", 900}}}},
        {"note", {.items = {line(1, 2, {3}, "ثلج")}, .discount_cents = 100, .payments = {{"CASH", 900}}}},
        {"gift", {.items = {line(1, 2, {3}, "بدون ثلج", 1)}, .discount_cents = 100, .payments = {{"CASH", 900}}}},
        {"discount", {.items = {line(1, 2, {3}, "بدون ثلج")}, .discount_cents = 0, .payments = {{"CASH", 900}}}},
        {"tender", {.items = {line(1, 2, {3}, "بدون ثلج")}, .discount_cents = 100, .payments = {{"WALLET", 900}}}},
        {"user", base, 5},
    };
    for (const auto& c : cases) EXPECT_NE(checkout::request_hash({}, c.user, c.request), h) << c.what;

    // Changes three things that must not count: the total the screen expected, the request id, and
    // the blanks around the note.
    CheckoutRequestDto same = base;
    same.expected_total_cents = 1;
    same.client_request_id = "other";
    same.items[0].note = "  بدون ثلج ";
    EXPECT_EQ(checkout::request_hash({}, 4, same), h) << "total, id and blanks are not content";
}

}  // namespace
