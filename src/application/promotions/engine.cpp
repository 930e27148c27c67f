/*
 * Works out what promotions, a coupon and a loyalty reward take off one cart. The lines become
 * runs of units, and Evaluation::run passes over them in a fixed order: combos, stacking gifts,
 * the reward, then the single best of the remaining offers. Units given away are marked consumed
 * on their run, which is how one pass tells the next to leave them alone. The total is then cut to
 * what the manual discount leaves and shared among the lines. Where a lenient evaluation leaves a
 * message, a strict one often throws.
 */
#include "application/promotions/engine.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "application/common/helpers.hpp"
#include "application/promotions/promotions.hpp"
#include "application/promotions/texts.hpp"
#include "application/promotions/units.hpp"
#include "application/promotions/validity.hpp"
#include "core/app_error.hpp"
#include "core/text.hpp"
#include "domain/money.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace promotions {

namespace {

using i128 = __int128;

constexpr std::string_view kLoyaltyName = "مكافأة الولاء (صنف مجاني)";
// settle_gift_notices looks for this piece of text in the first notice, so a notice must keep it
// word for word to be refused in a strict evaluation.
constexpr std::string_view kNeedsItem = "محتاجة صنف";

std::int64_t add_checked(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out)) {
        throw core::AppError::ArithmeticOverflow(core::texts::promotions::kDiscountOverflow);
    }
    return out;
}

// Sums of price times quantity are built in 128 bits and narrowed here, so only the final figure
// has to fit.
std::int64_t to_i64(i128 v) {
    if (v > std::numeric_limits<std::int64_t>::max() ||
        v < std::numeric_limits<std::int64_t>::min()) {
        throw core::AppError::ArithmeticOverflow(core::texts::promotions::kDiscountOverflow);
    }
    return static_cast<std::int64_t>(v);
}

// "{name} × {n}" from the second application on.
std::string times_name(const std::string& name, std::uint64_t n) {
    return n >= 2 ? fmt::format("{} × {}", name, n) : name;
}

// The best percentage, amount, gift or coupon offer so far.
struct Best {
    const PromotionDto* promotion = nullptr;
    std::int64_t value = 0;
    std::uint64_t gifts = 0;  // n, for a gift
};

// Good for one run: the unit marks and the outcome build up in the members, and run moves the
// outcome out. Extras and time are held by reference and have to outlive it.
class Evaluation {
public:
    Evaluation(db::Connection& conn, std::int64_t subtotal, std::int64_t manual,
               const CartExtras& extras, const time_text::LocalDateTime& now, bool strict)
        : conn_(conn),
          subtotal_(subtotal),
          manual_(manual),
          extras_(extras),
          now_(now),
          strict_(strict) {}

    PromotionOutcome run(const std::vector<PromotionLine>& lines) {
        load_units(lines);
        promotions_ = query_promotions(conn_, true);
        // Combos go first and in the order of the query, so an earlier one can use up the units a
        // later one needs.
        for (const auto& p : promotions_) {
            if (p.kind == "COMBO" && is_valid_now(p, now_) && !p.items.empty()) apply_combo(p);
        }
        // Listed once for all gift passes; a gift whose minimum the subtotal does not reach counts
        // as not running.
        for (const auto& p : promotions_) {
            if (p.kind == "GIFT" && is_valid_now(p, now_) && p.min_subtotal_cents <= subtotal_) {
                gift_list_.push_back(&p);
            }
        }
        apply_stacking_gifts();
        note_orphan_gift_lines();
        apply_loyalty();
        // From here on offers compete: each weigh step replaces `best` only with a larger value,
        // and only the winner's discount is written to the units.
        Best best = best_automatic_offer();
        weigh_non_stacking_gifts(best);
        weigh_coupon(best);
        if (best.promotion) apply_best(best);
        settle_gift_notices();
        // Before the sharing, so that the lines divide the capped amount.
        cap();
        out_.line_discounts =
            allocate_to_lines(units_, add_checked(out_.promotion_discount, out_.loyalty_discount));
        return std::move(out_);
    }

private:
    void load_units(const std::vector<PromotionLine>& lines) {
        i128 total = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const auto& line = lines[i];
            // A single product of price and quantity can pass 64 bits, so the total is built in
            // i128. It serves only the check below: the offers work from the subtotal the caller
            // gave.
            total += i128{line.unit_price_cents} * line.quantity;
            units_.add_line(i, line.product_id, line.category_id, line.gift_promotion_id,
                            line.unit_price_cents, line.quantity);
        }
        if (total > std::numeric_limits<std::int64_t>::max()) {
            throw core::AppError::ArithmeticOverflow(core::texts::promotions::kSubtotalOverflow);
        }
        units_.sort_by_price();
    }

    void add_promotion(std::optional<std::int64_t> id, std::string kind, std::string name,
                       std::int64_t discount) {
        out_.applied.push_back({id, std::move(kind), std::move(name), discount});
    }

    // What a lenient evaluation tells the cashier, a strict one refuses.
    template <std::size_t N, class... A>
    void refuse_or_note(const core::Said<core::ErrorKind::Validation, N>& text, A&&... values) {
        // A later note replaces an earlier one, so a coupon's note wins over one about the reward.
        core::AppError refusal = core::AppError::Validation(text, std::forward<A>(values)...);
        if (strict_) throw refusal;
        out_.message = std::string(refusal.message());
    }

    // ---- combos ----

    // The first not consumed run of the product, if any.
    std::optional<std::size_t> first_run_of(std::int64_t product_id) const {
        for (std::size_t id : units_.order()) {
            const UnitRun& r = units_.run(id);
            if (!r.consumed && r.product_id == product_id) return id;
        }
        return std::nullopt;
    }

    // How many applications in a row take their units from the same runs (each item's first
    // run holding whole applications); 1 when any item's units reach over into another run.
    std::uint64_t applications_alike(const PromotionDto& combo) const {
        // With 2 of A from a run of 7 and 1 of B from a run of 5, the quotients are 3 and 5, and
        // three applications are alike.
        std::uint64_t alike = std::numeric_limits<std::uint64_t>::max();
        for (const auto& item : combo.items) {
            const auto id = first_run_of(item.product_id);
            if (!id) return 1;
            alike =
                std::min(alike, units_.run(*id).count / static_cast<std::uint64_t>(item.quantity));
        }
        // A quotient of 0 means that the first run is too short; 1 sends the caller to the path
        // that takes units across runs.
        return std::max<std::uint64_t>(alike, 1);
    }

    // `alike` applications at once. Each gives every unit of an item the same share and the
    // left-over cents to its first units; across the applications those extra cents are
    // written to the first units of the consumed stretch. A consumed unit takes part in
    // nothing but the final sharing, which sees each line's units as a whole, so the outcome
    // is that of applying them one by one.
    bool apply_combo_batch(const PromotionDto& combo, std::uint64_t alike, std::int64_t price,
                           std::uint64_t& applications, i128& total) {
        i128 sum = 0;
        for (const auto& item : combo.items) {
            sum += i128{units_.run(*first_run_of(item.product_id)).price} * item.quantity;
        }
        if (sum <= price) return false;
        std::vector<std::size_t> one;
        std::vector<std::size_t> stretches;
        for (const auto& item : combo.items) {
            const std::size_t id = *first_run_of(item.product_id);
            const auto q = static_cast<std::uint64_t>(item.quantity);
            if (units_.run(id).count > alike * q) units_.split(id, alike * q);
            stretches.push_back(id);
        }
        // One application's shares, on units of the same runs.
        Units probe;
        // The item's index serves as the line number, so the probe's runs can be traced back to
        // their item after the spreading.
        for (std::size_t i = 0; i < combo.items.size(); ++i) {
            probe.add_line(i, combo.items[i].product_id, std::nullopt, std::nullopt,
                           units_.run(stretches[i]).price,
                           static_cast<std::uint64_t>(combo.items[i].quantity));
            one.push_back(i);
        }
        spread_discount_over_lines(probe, one, to_i64(sum - price));
        // The smallest share in the probe is what each unit gets, and units above it get one cent
        // more. Three units at 100 for 290 leave 10 to share as 4, 3, 3; for two applications,
        // each is 3 and plus_one is 1, so 2 of the 6 units get 4 and 4 get 3, together 20.
        for (std::size_t i = 0; i < stretches.size(); ++i) {
            std::uint64_t plus_one = 0;
            std::int64_t each = std::numeric_limits<std::int64_t>::max();
            for (std::size_t id : probe.order()) {
                const UnitRun& r = probe.run(id);
                if (r.line != i) continue;
                each = std::min(each, r.discount);
            }
            for (std::size_t id : probe.order()) {
                const UnitRun& r = probe.run(id);
                if (r.line == i && r.discount > each) plus_one += r.count;
            }
            const std::size_t id = stretches[i];
            // Mark and share go to the whole stretch first; the extra cent then goes to its first
            // plus_one × alike units only.
            units_.run(id).consumed = true;
            units_.run(id).discount += each;
            if (plus_one > 0) {
                if (plus_one * alike < units_.run(id).count) units_.split(id, plus_one * alike);
                units_.run(id).discount += 1;
            }
        }
        applications += alike;
        total += (sum - price) * alike;
        return true;
    }

    // Applies the combo until an item runs short or the units picked would cost no more than the
    // combo price. Each round consumes units, so the loop ends. Batches are taken while the first
    // runs allow it, single applications where an item's units reach over into another run.
    void apply_combo(const PromotionDto& combo) {
        const std::int64_t price = combo.combo_price_cents.value_or(0);
        std::uint64_t applications = 0;
        i128 total = 0;
        while (true) {
            const std::uint64_t alike = applications_alike(combo);
            if (alike >= 2) {
                if (!apply_combo_batch(combo, alike, price, applications, total)) break;
                continue;
            }
            std::vector<std::size_t> picked;
            bool complete = true;
            for (const auto& item : combo.items) {
                const auto q = static_cast<std::uint64_t>(item.quantity);
                auto ids = units_.take(q, [&](const UnitRun& r) {
                    return !r.consumed && r.product_id == item.product_id;
                });
                // Nothing has been marked yet, so an incomplete set leaves its units free for
                // other offers.
                if (units_.units_in(ids) < q) {
                    complete = false;
                    break;
                }
                picked.insert(picked.end(), ids.begin(), ids.end());
            }
            if (!complete) break;
            i128 sum = 0;
            for (std::size_t id : picked) sum += i128{units_.run(id).price} * units_.run(id).count;
            if (sum <= price) break;
            for (std::size_t id : picked) units_.run(id).consumed = true;
            spread_discount_over_lines(units_, picked, to_i64(sum - price));
            ++applications;
            total += sum - price;
        }
        if (total > 0) {
            const std::int64_t value = to_i64(total);
            add_promotion(combo.id, "COMBO", times_name(combo.name, applications), value);
            out_.promotion_discount = add_checked(out_.promotion_discount, value);
        }
    }

    // ---- gifts ----

    void push_notice(const std::optional<std::string>& notice) {
        if (notice) notices_.push_back(*notice);
    }

    // Each gift is evaluated on the units as the gifts before it left them, so the order of the
    // list matters. A notice is kept even when the gift gives nothing.
    void apply_stacking_gifts() {
        for (const PromotionDto* g : gift_list_) {
            if (!g->stacks) continue;
            GiftEvaluation ev = evaluate_gift(*g, units_);
            push_notice(ev.notice);
            if (ev.sum <= 0) continue;
            for (std::size_t id : ev.gifts) {
                units_.run(id).consumed = true;
                units_.run(id).discount += gift_discount(*g, units_.run(id).price);
            }
            // Triggers get a mark of their own and are not consumed here, so the reward and the
            // best offer can still use them.
            for (std::size_t id : ev.triggers) units_.run(id).trigger_used = true;
            add_promotion(g->id, "GIFT", times_name(g->name, ev.granted), ev.sum);
            out_.promotion_discount = add_checked(out_.promotion_discount, ev.sum);
        }
    }

    // A cart line can name a gift promotion that is not valid now or whose minimum is not reached;
    // gift_list_ holds neither. One notice covers all such lines.
    void note_orphan_gift_lines() {
        for (std::size_t id : units_.order()) {
            const auto& gift_id = units_.run(id).gift_promotion_id;
            if (!gift_id) continue;
            const bool running =
                std::any_of(gift_list_.begin(), gift_list_.end(),
                            [&](const PromotionDto* g) { return g->id == *gift_id; });
            if (!running) {
                notices_.emplace_back("فيه هدية لعرض مش شغال دلوقتي، وهتتحسب بسعرها.");
                return;
            }
        }
    }

    void weigh_non_stacking_gifts(Best& best) {
        for (const PromotionDto* g : gift_list_) {
            if (g->stacks) continue;
            const GiftEvaluation ev = evaluate_gift(*g, units_);
            push_notice(ev.notice);
            if (ev.sum <= 0) continue;
            // A tie stays with the offer found earlier: at 500 against 500 the gift is charged and
            // the notice says so.
            if (best.promotion && ev.sum <= best.value) {
                notices_.push_back(
                    fmt::format("فيه عرض أحسن من «{}» اتطبق بداله، والهدية بسعرها.", g->name));
            } else {
                best = {g, ev.sum, ev.granted};
            }
        }
    }

    void settle_gift_notices() {
        if (notices_.empty()) return;
        // Only the first notice counts, and it gives way to a message that the reward or the
        // coupon has already left.
        const std::string& first = notices_.front();
        if (strict_ && first.find(kNeedsItem) != std::string::npos) {
            throw core::AppError::Validation(core::texts::promotions::kGiftNeedsItem, first);
        }
        if (!out_.message) out_.message = first;
    }

    // ---- loyalty ----

    void apply_loyalty() {
        // Without a customer no stamps are counted, and a lenient evaluation drops the reward
        // request without a message.
        if (!extras_.customer) {
            if (strict_ && extras_.redeem_reward) {
                throw core::AppError::Validation(core::texts::promotions::kLoyaltyNeedsCustomer);
            }
            return;
        }
        const StampState& s = *extras_.customer;
        if (!s.enabled) {
            if (extras_.redeem_reward) refuse_or_note(core::texts::promotions::kLoyaltyOff);
            return;
        }
        // An empty category list lets every unit qualify; with a list, a unit without a category
        // does not.
        const auto qualifies = [&](const UnitRun& r) {
            return s.category_ids.empty() ||
                   (r.category && std::find(s.category_ids.begin(), s.category_ids.end(),
                                            *r.category) != s.category_ids.end());
        };
        // Counts consumed units as well, so items in combos and gifts still earn stamps.
        i128 earned = 0;
        for (std::size_t id : units_.order()) {
            if (qualifies(units_.run(id))) earned += units_.run(id).count;
        }
        if (extras_.redeem_reward) {
            if (s.stamps < s.reward_after) {
                refuse_or_note(core::texts::promotions::kRewardNotEarned, s.stamps, s.reward_after);
            } else {
                const auto reward =
                    units_.take(1, [&](const UnitRun& r) { return !r.consumed && qualifies(r); });
                if (reward.empty()) {
                    refuse_or_note(core::texts::promotions::kNoRewardItem);
                } else {
                    UnitRun& r = units_.run(reward.front());
                    r.consumed = true;
                    r.discount += r.price;
                    out_.loyalty_discount = r.price;
                    out_.stamps_redeemed = s.reward_after;
                    // The free unit earns no stamp: with five qualifying units, four are counted.
                    earned -= 1;
                    add_promotion(std::nullopt, "LOYALTY", std::string(kLoyaltyName), r.price);
                }
            }
        }
        out_.stamps_earned = to_i64(std::max<i128>(earned, 0));
    }

    // ---- the one best offer ----

    Best best_automatic_offer() const {
        Best best;
        for (const auto& p : promotions_) {
            if (p.kind != "PERCENT" && p.kind != "AMOUNT") continue;
            // Coupon promotions are left to weigh_coupon, since they need a code. Among the
            // others, a tie stays with the first in query order.
            if (p.coupon_code || !is_valid_now(p, now_) || p.min_subtotal_cents > subtotal_) {
                continue;
            }
            const std::int64_t value = offer_value(subtotal_, units_, p);
            if (value > 0 && (!best.promotion || value > best.value)) best = {&p, value, 0};
        }
        return best;
    }

    void weigh_coupon(Best& best) {
        if (!extras_.coupon_code) return;
        // Both sides go through coupon_key, so the entered and the stored code are compared in the
        // same form; a key that comes out empty is treated as no coupon.
        const std::string code = coupon_key(*extras_.coupon_code);
        if (code.empty()) return;
        const auto it =
            std::find_if(promotions_.begin(), promotions_.end(), [&](const PromotionDto& p) {
                return p.coupon_code && coupon_key(*p.coupon_code) == code;
            });
        if (it == promotions_.end()) {
            // A code that is not in the loaded list but is known to the database is reported as
            // stopped, not as unknown.
            if (find_promotion_by_coupon(conn_, code)) {
                refuse_or_note(core::texts::promotions::kCouponStopped);
            } else {
                refuse_or_note(core::texts::promotions::kCouponNotFound);
            }
            return;
        }
        const PromotionDto& coupon = *it;
        if (!is_valid_now(coupon, now_)) {
            refuse_or_note(core::texts::promotions::kCouponOutOfHours);
            return;
        }
        if (subtotal_ < coupon.min_subtotal_cents) {
            refuse_or_note(core::texts::promotions::kCouponMinimum,
                           money::format_cents(coupon.min_subtotal_cents));
            return;
        }
        const std::int64_t value = offer_value(subtotal_, units_, coupon);
        if (value == 0) {
            refuse_or_note(core::texts::promotions::kCouponNoItems);
            return;
        }
        // The coupon has to give more, not the same: at 500 against 500 it stays unused and
        // coupon_applied is not set. This leaves a message even in a strict evaluation and does
        // not throw.
        if (best.promotion && best.value >= value) {
            out_.message = "فيه عرض أحسن من الكوبون اتطبق بداله.";
            return;
        }
        best = {&coupon, value, 0};
        out_.coupon_applied = true;
    }

    void apply_best(const Best& best) {
        const PromotionDto& p = *best.promotion;
        std::string name = p.name;
        if (p.kind == "GIFT") {
            // Best holds only the number of gifts, so the gift is evaluated again to get the runs
            // to discount.
            const GiftEvaluation ev = evaluate_gift(p, units_);
            for (std::size_t id : ev.gifts) {
                units_.run(id).discount += gift_discount(p, units_.run(id).price);
            }
            name = times_name(p.name, best.gifts);
        } else {
            std::vector<std::size_t> reached;
            for (std::size_t id : units_.order()) {
                const UnitRun& r = units_.run(id);
                if (!r.consumed && (!p.category_id || r.category == p.category_id)) {
                    reached.push_back(id);
                }
            }
            spread_discount_over_lines(units_, reached, best.value);
        }
        add_promotion(p.id, p.kind, std::move(name), best.value);
        out_.promotion_discount = add_checked(out_.promotion_discount, best.value);
    }

    // ---- what the manual discount leaves ----

    void cap() {
        // Excess comes off promotions first and the reward after. With subtotal 1000, manual 300,
        // promotions 50 and reward 900, the room is 700 and the excess 250: promotions lose 50 and
        // the reward 200.
        const std::int64_t room = std::max<std::int64_t>(subtotal_ - manual_, 0);
        const std::int64_t given = add_checked(out_.promotion_discount, out_.loyalty_discount);
        if (given <= room) return;
        const std::int64_t excess = given - room;
        const std::int64_t cut = std::min(out_.promotion_discount, excess);
        out_.promotion_discount -= cut;
        out_.loyalty_discount -= excess - cut;
        std::int64_t left = cut;
        // The entries are cut from the last applied backwards by the same amount as
        // promotion_discount; the reward's entry is set on its own below.
        for (auto it = out_.applied.rbegin(); it != out_.applied.rend() && left > 0; ++it) {
            if (it->kind == "LOYALTY") continue;
            const std::int64_t take = std::min(it->discount_cents, left);
            it->discount_cents -= take;
            left -= take;
        }
        for (auto& a : out_.applied) {
            if (a.kind == "LOYALTY") a.discount_cents = out_.loyalty_discount;
        }
        std::erase_if(out_.applied,
                      [](const AppliedPromotionDto& a) { return a.discount_cents <= 0; });
    }

    db::Connection& conn_;
    std::int64_t subtotal_;
    std::int64_t manual_;
    const CartExtras& extras_;
    const time_text::LocalDateTime& now_;
    bool strict_;

    Units units_;
    std::vector<PromotionDto> promotions_;
    // Pointers into promotions_, as in Best, so that vector must not change once run has filled
    // it.
    std::vector<const PromotionDto*> gift_list_;
    std::vector<std::string> notices_;
    PromotionOutcome out_;
};

}  // namespace

PromotionOutcome evaluate_cart(db::Connection& conn, const std::vector<PromotionLine>& lines,
                               std::int64_t subtotal_cents, std::int64_t manual_discount_cents,
                               const CartExtras& extras, const time_text::LocalDateTime& now,
                               bool strict) {
    return Evaluation(conn, subtotal_cents, manual_discount_cents, extras, now, strict).run(lines);
}

}  // namespace promotions
