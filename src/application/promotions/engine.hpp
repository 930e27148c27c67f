#pragma once
// The promotions engine: for one priced cart, which promotions apply and what each line is
// discounted. Combos, stacking gifts, the loyalty reward, the best automatic offer or gift,
// a coupon; capped to what the manual discount leaves and shared out over the lines.
//
// It only reads. Lenient (the repricing after every change) it turns what it cannot honour
// into one message for the cashier; strict (the sale) the same cases are validation errors,
// so a sale never records something the cashier was not shown.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "application/promotions/records.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace promotions {

// One priced cart line as the engine sees it.
struct PromotionLine {
    std::optional<std::int64_t> gift_promotion_id{};  // the gift offer the line was added under
    std::int64_t product_id = 0;
    std::int64_t unit_price_cents = 0;          // with the chosen options
    std::uint32_t quantity = 0;                 // at least 1
    std::optional<std::int64_t> category_id{};  // the product's, as the pricing read it
};

// The customer's side of the loyalty programme, as the caller read it.
struct StampState {
    bool enabled = false;
    std::int64_t reward_after = 9;
    std::vector<std::int64_t> category_ids{};  // empty: every item counts
    std::int64_t stamps = 0;                   // the customer's balance
};

// The sale's extras: a customer (with the stamp state read for them), a coupon as typed, and
// whether the loyalty reward is asked for.
struct CartExtras {
    std::optional<StampState> customer{};
    std::optional<std::string> coupon_code{};
    bool redeem_reward = false;
};

struct PromotionOutcome {
    std::vector<AppliedPromotionDto> applied{};  // in the order applied
    std::vector<std::int64_t> line_discounts{};  // one per line
    std::optional<std::string> message{};
    std::int64_t promotion_discount = 0;
    std::int64_t loyalty_discount = 0;
    std::int64_t stamps_earned = 0;
    std::int64_t stamps_redeemed = 0;
    bool coupon_applied = false;
};

// `subtotal_cents` is the sum of the line totals and `manual_discount_cents` lies between 0
// and it. Throws core::AppError::Validation (strict refusals), core::AppError::Database,
// core::AppError::ArithmeticOverflow.
PromotionOutcome evaluate_cart(db::Connection& conn, const std::vector<PromotionLine>& lines,
                               std::int64_t subtotal_cents, std::int64_t manual_discount_cents,
                               const CartExtras& extras, const time_text::LocalDateTime& now,
                               bool strict);

}  // namespace promotions
