/*
 * Prices promotions on runs of equal units and turns the resulting discounts into whole cents per
 * cart line. Lines are added first and sorted by price; the offer functions then read the runs in
 * that order, splitting one where only its first units are affected, and the discounts left on the
 * runs weight the final sharing over the lines. Run ids stay usable across splits, but a split can
 * move the stored runs, so a reference to a run must not be kept over one. Sums and products are
 * formed in 128 bits and the large totals are range-checked before they are narrowed to 64.
 */
#include "application/promotions/units.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "application/promotions/texts.hpp"
#include "core/app_error.hpp"

namespace promotions {

namespace {

using i128 = __int128;

// Units of equal weight side by side; `count` of them.
struct Group {
    std::int64_t weight;
    std::uint64_t count;
};

// Each unit of a group gets `each`; its first `extra` units one cent more.
struct Share {
    std::int64_t each = 0;
    std::uint64_t extra = 0;
};

// Largest-remainder allocation of `amount` over the units of the groups, in their order: the
// same shares, unit for unit, as sharing over one weight per unit. Nothing when the amount is
// negative or above the weights' total.
std::optional<std::vector<Share>> allocate(const std::vector<Group>& groups, std::int64_t amount) {
    if (amount < 0) return std::nullopt;
    i128 total = 0;
    for (const auto& g : groups) total += i128{g.weight} * g.count;
    std::vector<Share> shares(groups.size());
    // Weights that total zero answer all-zero shares, even for a positive amount, and never reach
    // the division below.
    if (amount == 0 || total <= 0) return shares;
    if (amount > total) return std::nullopt;
    std::vector<i128> remainder(groups.size());
    i128 placed = 0;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        // Three units of weight 100 sharing 100 cents: 10000 / 300 gives 33 each with remainder
        // 100, so 99 cents are placed and one is left over.
        const i128 product = i128{groups[i].weight} * amount;
        const i128 each = product / total;
        shares[i].each = static_cast<std::int64_t>(each);
        remainder[i] = product - each * total;
        placed += each * groups[i].count;
    }
    std::vector<std::size_t> by_remainder(groups.size());
    std::iota(by_remainder.begin(), by_remainder.end(), std::size_t{0});
    // Stability gives ties to the earlier group, as sharing unit by unit would.
    std::stable_sort(by_remainder.begin(), by_remainder.end(),
                     [&](std::size_t a, std::size_t b) { return remainder[a] > remainder[b]; });
    // Units of one group are neighbours, so a group takes its extra cents on its first units.
    i128 leftover = i128{amount} - placed;
    for (std::size_t i : by_remainder) {
        if (leftover <= 0) break;
        // With non-negative weights the left-over cents are fewer than the units with a remainder,
        // so no unit needs a second extra cent and units of weight zero get none.
        const auto extra = static_cast<std::uint64_t>(std::min<i128>(leftover, groups[i].count));
        shares[i].extra = extra;
        leftover -= extra;
    }
    return shares;
}

// Narrows a 128-bit result, throwing the caller's own overflow text instead of wrapping.
std::int64_t checked_i64(i128 v, const core::Said<core::ErrorKind::ArithmeticOverflow, 0>& what) {
    if (v > INT64_MAX || v < INT64_MIN) throw core::AppError::ArithmeticOverflow(what);
    return static_cast<std::int64_t>(v);
}

bool has_product(const std::vector<PromotionItemDto>& items, std::int64_t product_id) {
    return std::any_of(items.begin(), items.end(),
                       [&](const PromotionItemDto& i) { return i.product_id == product_id; });
}

// The first `wanted` units of the runs, in the given order, as whole runs.
std::vector<std::size_t> first_units(Units& units, const std::vector<std::size_t>& runs,
                                     std::uint64_t wanted) {
    std::vector<std::size_t> taken;
    for (std::size_t id : runs) {
        if (wanted == 0) break;
        // The split leaves exactly `wanted` units under this id, so the count read next brings
        // `wanted` to zero and ends the loop.
        if (units.run(id).count > wanted) units.split(id, wanted);
        wanted -= units.run(id).count;
        taken.push_back(id);
    }
    return taken;
}

}  // namespace

void Units::add_line(std::size_t line, std::int64_t product_id,
                     std::optional<std::int64_t> category,
                     std::optional<std::int64_t> gift_promotion_id, std::int64_t price,
                     std::uint64_t quantity) {
    // Counted before the zero check, so a line without units still gets its own entry, a zero, in
    // the per-line result.
    lines_ = std::max(lines_, line + 1);
    if (quantity == 0) return;
    UnitRun r;
    r.line = line;
    r.product_id = product_id;
    r.category = category;
    r.gift_promotion_id = gift_promotion_id;
    r.price = price;
    r.count = quantity;
    // The id is the run's index in the storage. Sorting and splitting rearrange only the order
    // list, which is what keeps ids valid.
    order_.push_back(runs_.size());
    runs_.push_back(std::move(r));
}

void Units::sort_by_price() {
    std::stable_sort(order_.begin(), order_.end(),
                     [&](std::size_t a, std::size_t b) { return runs_[a].price < runs_[b].price; });
}

void Units::split_at(std::size_t position, std::uint64_t first) {
    const std::size_t id = order_[position];
    // A full copy, so the rest keeps the price, flags and discount of the run. `first` must lie
    // between 1 and the count less one: zero would leave an empty run, and more than the count
    // would wrap the unsigned subtraction.
    UnitRun rest = runs_[id];
    rest.count = runs_[id].count - first;
    runs_[id].count = first;
    runs_.push_back(std::move(rest));
    // A run of 5 split at 2 becomes 2 units under the old id and 3 under the new one directly
    // behind it, so unit order does not change.
    order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(position) + 1, runs_.size() - 1);
}

std::size_t Units::split(std::size_t id, std::uint64_t first) {
    // The id must be one this object handed out; adding a line and splitting both enter their run
    // in the order list, so the search finds it.
    const auto it = std::find(order_.begin(), order_.end(), id);
    split_at(static_cast<std::size_t>(it - order_.begin()), first);
    return runs_.size() - 1;
}

std::uint64_t Units::units_in(const std::vector<std::size_t>& ids) const {
    std::uint64_t n = 0;
    for (std::size_t id : ids) n += runs_[id].count;
    return n;
}

std::int64_t offer_value(std::int64_t subtotal_cents, const Units& units, const PromotionDto& p) {
    // The minimum is held against the subtotal passed in, not against the base built below, which
    // leaves out consumed units and other categories.
    if (subtotal_cents < p.min_subtotal_cents) return 0;
    i128 base = 0;
    for (std::size_t id : units.order()) {
        const UnitRun& r = units.run(id);
        if (r.consumed) continue;
        if (p.category_id && r.category != p.category_id) continue;
        base += i128{r.price} * r.count;
    }
    if (p.kind == "AMOUNT") {
        return checked_i64(std::min<i128>(base, p.amount_cents.value_or(0)),
                           core::texts::promotions::kOfferValueOverflow);
    }
    if (p.kind == "PERCENT") {
        // The percent is taken once on the whole base and the fraction of a cent dropped: 15
        // percent of 999 is 149.
        return checked_i64(base * p.percent.value_or(0) / 100,
                           core::texts::promotions::kOfferValueOverflow);
    }
    return 0;
}

std::int64_t gift_discount(const PromotionDto& gift, std::int64_t price) {
    // A percent wins over an amount when both are set. Rounding down happens per unit: 25 percent
    // of 199 is 49, so three such gifts give 147, not the 149 of their joint price.
    if (gift.percent) return static_cast<std::int64_t>(i128{price} * *gift.percent / 100);
    if (gift.amount_cents) return std::min(price, *gift.amount_cents);
    return 0;
}

GiftEvaluation evaluate_gift(const PromotionDto& gift, Units& units) {
    GiftEvaluation ev;
    std::vector<std::size_t> candidates, triggers;
    for (std::size_t id : units.order()) {
        const UnitRun& r = units.run(id);
        if (r.consumed) continue;
        // A unit marked for this offer whose product is not among the gift items is no candidate,
        // and the next test keeps it from being a trigger too.
        if (r.gift_promotion_id == gift.id && has_product(gift.gift_items, r.product_id)) {
            candidates.push_back(id);
        }
        if (r.gift_promotion_id || r.trigger_used) continue;
        // A trigger list, when there is one, decides alone; the category counts only without it,
        // and an offer with neither has no triggers.
        const bool triggers_it = !gift.items.empty()
                                     ? has_product(gift.items, r.product_id)
                                     : (gift.category_id && r.category == gift.category_id);
        if (triggers_it) triggers.push_back(id);
    }
    if (candidates.empty()) return ev;
    // The order arrives cheapest first; turning it round grants the dearest gifts when triggers
    // are short.
    std::stable_sort(candidates.begin(), candidates.end(), [&](std::size_t a, std::size_t b) {
        return units.run(a).price > units.run(b).price;
    });
    const std::uint64_t wanted = units.units_in(candidates);
    const std::uint64_t available = units.units_in(triggers);
    // One trigger unit releases one gift unit: 3 gifts asked for with 2 triggers grant 2, and the
    // notice tells of the rest.
    ev.granted = std::min(wanted, available);
    // Candidates carry a gift promotion id and triggers do not, so the two lists share no run and
    // splitting one leaves the other's counts right.
    ev.gifts = first_units(units, candidates, ev.granted);
    ev.triggers = first_units(units, triggers, ev.granted);
    if (available < wanted) {
        ev.notice = available == 0
                        ? fmt::format("هدية «{}» محتاجة صنف من العرض في الطلب.", gift.name)
                        : fmt::format("«{}»: {} هدية بس على الأصناف اللي في الطلب، والباقي بسعره.",
                                      gift.name, ev.granted);
    }
    i128 sum = 0;
    for (std::size_t id : ev.gifts) {
        sum += i128{gift_discount(gift, units.run(id).price)} * units.run(id).count;
    }
    ev.sum = checked_i64(sum, core::texts::promotions::kGiftDiscountOverflow);
    return ev;
}

void spread_discount_over_lines(Units& units, const std::vector<std::size_t>& runs,
                                std::int64_t amount) {
    std::vector<Group> groups;
    groups.reserve(runs.size());
    i128 weights = 0;
    for (std::size_t id : runs) {
        groups.push_back({units.run(id).price, units.run(id).count});
        weights += i128{units.run(id).price} * units.run(id).count;
    }
    // Capped at the units' total price, so only a negative amount makes the allocation answer
    // nothing, and then no discount changes.
    const auto spread = static_cast<std::int64_t>(std::min<i128>(amount, weights));
    const auto shares = allocate(groups, spread);
    if (!shares) return;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::size_t id = runs[i];
        // Added before the split so that both halves carry it; the extra cent then reaches the
        // first units only. For three units at 100 sharing 100 cents, all get 33, then the run
        // splits 1 and 2 and the first becomes 34.
        units.run(id).discount += (*shares)[i].each;
        const std::uint64_t extra = (*shares)[i].extra;
        if (extra == 0) continue;
        if (extra < units.run(id).count) units.split(id, extra);
        units.run(id).discount += 1;
    }
}

std::vector<std::int64_t> allocate_to_lines(const Units& units, std::int64_t total) {
    std::vector<i128> lines(units.line_count(), 0);
    std::vector<Group> by_discount;
    i128 discounts = 0;
    for (std::size_t id : units.order()) {
        const UnitRun& r = units.run(id);
        by_discount.push_back({r.discount, r.count});
        discounts += i128{r.discount} * r.count;
    }
    // When the units' discounts exceed `total` they are scaled down in proportion; otherwise each
    // unit gets exactly its own discount.
    const auto first_amount = static_cast<std::int64_t>(std::min<i128>(discounts, total));
    const auto first =
        allocate(by_discount, first_amount).value_or(std::vector<Share>(by_discount.size()));
    i128 placed = 0;
    for (std::size_t i = 0; i < first.size(); ++i) {
        const i128 given = i128{first[i].each} * by_discount[i].count + first[i].extra;
        lines[units.run(units.order()[i]).line] += given;
        placed += given;
    }
    if (placed < total) {
        // What is still owed goes where a unit's price has room left below its share.
        std::vector<Group> rooms;
        std::vector<std::size_t> line_of;
        i128 room_total = 0;
        for (std::size_t i = 0; i < first.size(); ++i) {
            const UnitRun& r = units.run(units.order()[i]);
            const std::uint64_t extra = first[i].extra;
            const std::pair<std::int64_t, std::uint64_t> parts[] = {
                {first[i].each + 1, extra}, {first[i].each, r.count - extra}};
            for (const auto& [share, count] : parts) {
                if (count == 0) continue;
                // A share above the price leaves no room, not a negative weight.
                const std::int64_t room = std::max<std::int64_t>(r.price - share, 0);
                rooms.push_back({room, count});
                line_of.push_back(r.line);
                room_total += i128{room} * count;
            }
        }
        // Capped at the room there is; cents beyond it stay unplaced. With units of 500 (discount
        // 100) and 300 (none) and a total of 300, the first pass places 100, the rooms are 400 and
        // 300, and the remaining 200 split 114 and 86, giving lines of 214 and 86.
        const auto rest = static_cast<std::int64_t>(std::min<i128>(room_total, total - placed));
        if (const auto second = allocate(rooms, rest)) {
            for (std::size_t i = 0; i < second->size(); ++i) {
                lines[line_of[i]] += i128{(*second)[i].each} * rooms[i].count + (*second)[i].extra;
            }
        }
    }
    std::vector<std::int64_t> out;
    out.reserve(lines.size());
    for (const i128 v : lines)
        out.push_back(checked_i64(v, core::texts::promotions::kLineDiscountOverflow));
    return out;
}

}  // namespace promotions
