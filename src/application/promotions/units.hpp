#pragma once
// The units a cart is priced on, held as runs: one run is a stretch of equal units of one
// line (same price, flags and discount each) with a count, so a quantity of four billion is
// one run and not four billion objects. A run is split where a rule treats its first units
// differently from the rest; the units and their order stay exactly what one object per unit
// would give, so every outcome is the same.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "application/promotions/records.hpp"

namespace promotions {

struct UnitRun {
    std::size_t line = 0;
    std::int64_t product_id = 0;
    std::optional<std::int64_t> category{};
    std::optional<std::int64_t> gift_promotion_id{};
    std::int64_t price = 0;     // cents, each unit
    std::uint64_t count = 0;    // units in the run, at least 1
    std::int64_t discount = 0;  // cents, each unit
    bool consumed = false;      // taken by a combo, a stacking gift or the loyalty reward
    bool trigger_used = false;  // has released a stacking gift
};

// The runs in unit order (cheapest first, creation order among equal prices). Run ids stay
// valid for the life of the object: a split keeps the first units under the old id and puts
// the rest, right behind them, under a new one.
class Units {
public:
    // Appends a line's units; call in line order, then sort_by_price() once.
    void add_line(std::size_t line, std::int64_t product_id, std::optional<std::int64_t> category,
                  std::optional<std::int64_t> gift_promotion_id, std::int64_t price,
                  std::uint64_t quantity);
    void sort_by_price();

    UnitRun& run(std::size_t id) { return runs_[id]; }
    const UnitRun& run(std::size_t id) const { return runs_[id]; }
    // Run ids in unit order.
    const std::vector<std::size_t>& order() const noexcept { return order_; }
    std::size_t line_count() const noexcept { return lines_; }

    // The first `wanted` units in unit order that `pick` accepts, as whole runs (splitting the
    // last one taken); fewer when there are not so many.
    template <class Pick>
    std::vector<std::size_t> take(std::uint64_t wanted, Pick&& pick) {
        std::vector<std::size_t> taken;
        for (std::size_t i = 0; i < order_.size() && wanted > 0; ++i) {
            const std::size_t id = order_[i];
            if (!pick(runs_[id])) continue;
            if (runs_[id].count > wanted) split_at(i, wanted);
            wanted -= runs_[id].count;
            taken.push_back(id);
        }
        return taken;
    }

    // Keeps the first `first` units of the run under its id and returns the id of the rest.
    std::size_t split(std::size_t id, std::uint64_t first);

    // Units counted over the runs.
    std::uint64_t units_in(const std::vector<std::size_t>& ids) const;

private:
    void split_at(std::size_t position, std::uint64_t first);

    std::vector<UnitRun> runs_;
    std::vector<std::size_t> order_;
    std::size_t lines_ = 0;
};

// What one gift offer would give on the current units.
struct GiftEvaluation {
    std::vector<std::size_t> gifts;     // runs of the granted gift units, dearest first
    std::vector<std::size_t> triggers;  // runs of the triggers used, as many units as gifts
    std::uint64_t granted = 0;          // n, the number of gifts
    std::int64_t sum = 0;               // cents
    std::optional<std::string> notice{};
};

// A percentage or amount offer's worth on the units not consumed (of its category when it has
// one); 0 below its minimum subtotal.
std::int64_t offer_value(std::int64_t subtotal_cents, const Units& units, const PromotionDto& p);

// The gift discount of one unit at `price`: the percent of it, else the amount up to it.
std::int64_t gift_discount(const PromotionDto& gift, std::int64_t price);

// Which gift lines of the offer its triggers in the cart release. May split runs.
GiftEvaluation evaluate_gift(const PromotionDto& gift, Units& units);

// Adds shares of up to `amount` cents, weighted by unit price, to the discounts of the given
// runs' units: floor shares, the left-over cents to the largest remainders, ties to the
// earlier unit in the given order. May split runs.
void spread_discount_over_lines(Units& units, const std::vector<std::size_t>& runs,
                                std::int64_t amount);

// Each line's discount after sharing out `total` cents: first by the units' discounts, then
// what is left by the room each unit still has below its price.
std::vector<std::int64_t> allocate_to_lines(const Units& units, std::int64_t total);

}  // namespace promotions
