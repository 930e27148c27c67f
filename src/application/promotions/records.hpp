#pragma once
// The records in which promotions travel: the stored offer as the screens list it, the form a
// save receives, and one promotion as a priced cart names it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/bounds.hpp"
#include "core/fields.hpp"

namespace promotions {

using core::defaulted_field;
using core::field;
using core::kept_field;
using core::to_json;

// One product of a promotion: a combo line, a gift trigger or a product offered as the gift.
struct PromotionItemDto {
    std::int64_t product_id = 0;
    std::string product_name{};  // ignored on input
    std::int64_t quantity = 0;

    static constexpr auto fields =
        std::tuple{field("productId", &PromotionItemDto::product_id, bounds::kLookedUpId),
                   defaulted_field("productName", &PromotionItemDto::product_name, bounds::kName),
                   field("quantity", &PromotionItemDto::quantity, bounds::kCount)};
};

struct PromotionDto {
    std::int64_t id = 0;
    std::string name{};
    std::string kind{};
    std::optional<std::int64_t> percent{};
    std::optional<std::int64_t> amount_cents{};
    std::optional<std::int64_t> combo_price_cents{};
    std::optional<std::string> coupon_code{};
    std::optional<std::int64_t> category_id{};
    std::optional<std::string> category_name{};
    std::vector<std::uint8_t> days{};
    std::optional<std::string> start_time{};
    std::optional<std::string> end_time{};
    std::optional<std::string> valid_from{};
    std::optional<std::string> valid_to{};
    std::int64_t min_subtotal_cents = 0;
    bool is_active = true;
    std::vector<PromotionItemDto> items{};
    std::vector<PromotionItemDto> gift_items{};
    bool stacks = false;
    std::int64_t times_used = 0;
    std::int64_t total_discount_cents = 0;

    static constexpr auto fields =
        std::tuple{field("id", &PromotionDto::id),
                   field("name", &PromotionDto::name),
                   field("kind", &PromotionDto::kind),
                   field("percent", &PromotionDto::percent),
                   field("amountCents", &PromotionDto::amount_cents),
                   field("comboPriceCents", &PromotionDto::combo_price_cents),
                   field("couponCode", &PromotionDto::coupon_code),
                   field("categoryId", &PromotionDto::category_id),
                   field("categoryName", &PromotionDto::category_name),
                   field("days", &PromotionDto::days),
                   field("startTime", &PromotionDto::start_time),
                   field("endTime", &PromotionDto::end_time),
                   field("validFrom", &PromotionDto::valid_from),
                   field("validTo", &PromotionDto::valid_to),
                   field("minSubtotalCents", &PromotionDto::min_subtotal_cents),
                   field("isActive", &PromotionDto::is_active),
                   field("items", &PromotionDto::items),
                   field("giftItems", &PromotionDto::gift_items),
                   field("stacks", &PromotionDto::stacks),
                   field("timesUsed", &PromotionDto::times_used),
                   field("totalDiscountCents", &PromotionDto::total_discount_cents)};
};

// The promotion form as the screen sends it. Every key may be left out; the texts, the day
// list and the item lists may not be sent as null. Kept as received, since the audit row of a
// save records exactly what was sent: absent keys as null, except the day list and the item
// lists, which are empty when absent. An edit sends its name, coupon and amounts back as the form
// found them: the service holds their bounds against the stored promotion.
struct SavePromotionDto {
    std::optional<std::int64_t> id{};  // nothing: a new promotion
    std::optional<std::string> name{};
    std::optional<std::string> kind{};
    std::optional<std::int64_t> percent{};
    std::optional<std::int64_t> amount_cents{};
    std::optional<std::int64_t> combo_price_cents{};
    std::optional<std::string> coupon_code{};
    std::optional<std::int64_t> category_id{};
    std::vector<std::uint8_t> days{};  // empty when absent
    std::optional<std::string> start_time{};
    std::optional<std::string> end_time{};
    std::optional<std::string> valid_from{};
    std::optional<std::string> valid_to{};
    std::optional<std::int64_t> min_subtotal_cents{};
    std::optional<bool> is_active{};
    std::vector<PromotionItemDto> items{};  // empty when absent
    std::vector<PromotionItemDto> gift_items{};
    std::optional<bool> stacks{};

    static constexpr auto fields = std::tuple{
        field("id", &SavePromotionDto::id, bounds::kLookedUpId),
        core::kept(defaulted_field("name", &SavePromotionDto::name, bounds::kName), "name"),
        defaulted_field("kind", &SavePromotionDto::kind, bounds::kFixedChoice),
        field("percent", &SavePromotionDto::percent, bounds::kPromotionPercent),
        kept_field("amountCents", &SavePromotionDto::amount_cents, bounds::kAmountCents,
                   "amount_cents"),
        kept_field("comboPriceCents", &SavePromotionDto::combo_price_cents, bounds::kAmountCents,
                   "combo_price_cents"),
        kept_field("couponCode", &SavePromotionDto::coupon_code, bounds::kName, "coupon_code"),
        field("categoryId", &SavePromotionDto::category_id, bounds::kLookedUpId),
        defaulted_field("days", &SavePromotionDto::days, bounds::kFixedChoice),
        field("startTime", &SavePromotionDto::start_time, bounds::kClockTime),
        field("endTime", &SavePromotionDto::end_time, bounds::kClockTime),
        field("validFrom", &SavePromotionDto::valid_from, bounds::kPromotionDay),
        field("validTo", &SavePromotionDto::valid_to, bounds::kPromotionDay),
        kept_field("minSubtotalCents", &SavePromotionDto::min_subtotal_cents, bounds::kAmountCents,
                   "min_subtotal_cents"),
        field("isActive", &SavePromotionDto::is_active),
        defaulted_field("items", &SavePromotionDto::items),
        defaulted_field("giftItems", &SavePromotionDto::gift_items),
        field("stacks", &SavePromotionDto::stacks)};
    static constexpr std::string_view stored_in = "promotions";
};

// One promotion a priced cart received; the loyalty reward has no promotion id.
struct AppliedPromotionDto {
    std::optional<std::int64_t> promotion_id{};
    std::string kind{};
    std::string name{};
    std::int64_t discount_cents = 0;

    static constexpr auto fields = std::tuple{
        field("promotionId", &AppliedPromotionDto::promotion_id),
        field("kind", &AppliedPromotionDto::kind), field("name", &AppliedPromotionDto::name),
        field("discountCents", &AppliedPromotionDto::discount_cents)};
    bool operator==(const AppliedPromotionDto&) const = default;
};

}  // namespace promotions
