/*
 * Holds the plain values that the balance code passes out, and for the settings also takes in.
 * Each struct lists its members a second time in a constexpr tuple that ties a camelCase name to a
 * member pointer, so a new member needs an entry there as well. All amounts are whole cents.
 */
#pragma once
// The records of the prepaid balance: a top-up's answer, the bonus settings and one entry of a
// customer's history.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "core/bounds.hpp"
#include "core/fields.hpp"

namespace balance {

using core::field;
using core::to_json;

struct TopUpResultDto {
    std::int64_t paid_cents = 0;
    std::int64_t bonus_cents = 0;  // 0 when none was credited
    // Read after the top-up was committed, so the bonus is already in it.
    std::int64_t balance_cents = 0;

    static constexpr auto fields =
        std::tuple{field("paidCents", &TopUpResultDto::paid_cents),
                   field("bonusCents", &TopUpResultDto::bonus_cents),
                   field("balanceCents", &TopUpResultDto::balance_cents)};
};

struct BalanceSettingsDto {
    // Whole percent: 10 means 10 cents on every 100.
    std::int64_t bonus_percent = 0;
    // The smallest top-up that earns the bonus; 0 sets no minimum.
    std::int64_t bonus_min_cents = 0;

    // Both entries also carry bounds; set_balance_settings checks its own limits before saving.
    static constexpr auto fields = std::tuple{
        field("bonusPercent", &BalanceSettingsDto::bonus_percent, bounds::kBonusPercent),
        field("bonusMinCents", &BalanceSettingsDto::bonus_min_cents, bounds::kAmountCents)};
};

// The optional members are the columns that can be NULL in the history query, either in the ledger
// row itself or through its joins.
struct BalanceEntryDto {
    std::int64_t id = 0;
    // Positive for a credit, negative for money taken from the balance.
    std::int64_t delta_cents = 0;
    std::string reason{};
    std::optional<std::int64_t> order_id{};
    std::optional<std::string> order_number{};
    std::optional<std::string> paid_method{};
    // Never negative as the ledger code writes it, even for a cash-out; 0 when no money changed
    // hands.
    std::int64_t paid_cents = 0;
    std::optional<std::string> note{};
    std::optional<std::string> by{};  // the full name of the user who made it
    std::string created_at{};

    static constexpr auto fields = std::tuple{field("id", &BalanceEntryDto::id),
                                              field("deltaCents", &BalanceEntryDto::delta_cents),
                                              field("reason", &BalanceEntryDto::reason),
                                              field("orderId", &BalanceEntryDto::order_id),
                                              field("orderNumber", &BalanceEntryDto::order_number),
                                              field("paidMethod", &BalanceEntryDto::paid_method),
                                              field("paidCents", &BalanceEntryDto::paid_cents),
                                              field("note", &BalanceEntryDto::note),
                                              field("by", &BalanceEntryDto::by),
                                              field("createdAt", &BalanceEntryDto::created_at)};
};

}  // namespace balance
