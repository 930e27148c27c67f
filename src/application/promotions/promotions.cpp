/*
 * Keeps the shop's promotions: it checks and stores them, lists them with what they have given so
 * far, and removes them. A save passes the screen permission and the bounds check, then validate
 * turns the input into the values to store or throws, save_tx writes them in one transaction, and
 * the result is read back through query_promotions. That same query feeds the owner's list and the
 * list of promotions valid at a given moment. Coupon codes are stored and compared in the form
 * coupon_key gives them, so both sides of a comparison must go through it.
 */
#include "application/promotions/promotions.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "application/auth/screens.hpp"
#include "application/auth/session_user.hpp"
#include "application/common/helpers.hpp"
#include "application/common/kept.hpp"
#include "application/common/sums.hpp"
#include "application/promotions/texts.hpp"
#include "application/promotions/validity.hpp"
#include "core/app_error.hpp"
#include "core/bounds.hpp"
#include "core/text.hpp"
#include "core/time_text.hpp"
#include "infrastructure/persistence/columns.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace promotions {

namespace {

constexpr std::string_view kScreen = "PROMOTIONS";

// Marked as never returning, so a function may end in a refusal without a return value after it.
[[noreturn]] void refuse(const core::Said<core::ErrorKind::Validation, 0>& text) {
    throw core::AppError::Validation(text);
}

// The null test comes first so that an absent percent, amount or category stays apart from a
// stored 0.
std::optional<std::int64_t> opt_int(const db::Statement& st, int col) {
    if (st.is_null(col)) return std::nullopt;
    return db::column_int64(st, col);
}

// The stored day list: pieces that are no number from 0 to 255 are skipped.
std::vector<std::uint8_t> parse_days(std::string_view stored) {
    // An example: "1, 5,x,300" gives 1 and 5. An empty text is one empty piece, which is skipped,
    // so the list comes back empty.
    std::vector<std::uint8_t> days;
    while (true) {
        const auto comma = stored.find(',');
        const std::string_view piece = helpers::trim_white_space(stored.substr(0, comma));
        // The three-character cap keeps std::stoi within range whatever the column holds: "300" is
        // parsed and then dropped for being over 255, while "1000" never gets that far.
        if (!piece.empty() && piece.size() <= 3 &&
            std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            const int v = std::stoi(std::string(piece));
            if (v <= 255) days.push_back(static_cast<std::uint8_t>(v));
        }
        if (comma == std::string_view::npos) break;
        stored.remove_prefix(comma + 1);
    }
    return days;
}

std::vector<PromotionItemDto> read_items(db::Connection& conn, std::int64_t promotion_id,
                                         std::string_view role) {
    // The left join keeps an item whose product row is gone, with an empty name, so the promotion
    // still shows everything it is made of.
    auto st = conn.cached(
        "SELECT pi.product_id, COALESCE(pr.name, ''), pi.quantity FROM promotion_items pi "
        "LEFT JOIN products pr ON pr.id = pi.product_id "
        "WHERE pi.promotion_id = ?1 AND pi.role = ?2 ORDER BY pi.product_id");
    st.bind_all(promotion_id, role);
    std::vector<PromotionItemDto> items;
    while (st.step()) {
        items.push_back({db::column_int64(st, 0), db::column_text(st, 1), db::column_int64(st, 2)});
    }
    return items;
}

// ---- save ----

struct Normalised {
    std::string name;
    std::string kind;
    // After validate exactly one of these three is set: percent for PERCENT, amount_cents for
    // AMOUNT, combo_price_cents for COMBO, and for GIFT either percent or amount_cents.
    std::optional<std::int64_t> percent;
    std::optional<std::int64_t> amount_cents;
    std::optional<std::int64_t> combo_price_cents;
    // Held in coupon_key form, and only for PERCENT and AMOUNT.
    std::optional<std::string> coupon_code;
    std::optional<std::int64_t> category_id;
    // Distinct day numbers from 0 to 6 in rising order, joined by commas such as "1,3,5"; empty
    // when no day was picked.
    std::string days;
    // The two times are set together or not at all, while either date may stand alone.
    std::optional<std::string> start_time, end_time, valid_from, valid_to;
    std::int64_t min_subtotal_cents = 0;
    bool is_active = true;
    // Can be true only for GIFT.
    bool stacks = false;
};

std::optional<std::int64_t> product_category(db::Connection& conn, std::int64_t product_id) {
    return db::query_value<std::int64_t>(conn, "SELECT category_id FROM products WHERE id = ?1",
                                         product_id);
}

void validate_combo(const SavePromotionDto& in, const std::vector<PromotionItemDto>& items) {
    if (items.empty()) refuse(core::texts::promotions::kComboTooFew);
    // Quantities are checked one by one before they are added, so the sum cannot overflow
    // and the database's own quantity check is never what the owner reads.
    std::int64_t sum = 0;
    // The items may name one product or several: one line with quantity 2 passes, as do two lines
    // with quantity 1, but a single line with quantity 1 ends at a sum of 1 and is refused.
    for (const auto& item : items) {
        if (item.quantity < 1) refuse(core::texts::promotions::kComboTooFew);
        if (__builtin_add_overflow(sum, item.quantity, &sum)) {
            throw core::AppError::ArithmeticOverflow(
                core::texts::promotions::kComboQuantitiesOverflow);
        }
    }
    if (sum < 2) refuse(core::texts::promotions::kComboTooFew);
    // A price of 0 is accepted; only a missing or negative one is refused.
    if (!in.combo_price_cents || *in.combo_price_cents < 0)
        refuse(core::texts::promotions::kComboPriceMissing);
}

void validate_gift(db::Connection& conn, const SavePromotionDto& in,
                   const std::vector<PromotionItemDto>& triggers,
                   const std::vector<PromotionItemDto>& gifts) {
    if (gifts.empty()) refuse(core::texts::promotions::kGiftItemsMissing);
    // A gift is set off either by listed products or by a category, so at least one of the two
    // must be there. The category check below relies on this.
    if (!in.category_id && triggers.empty()) refuse(core::texts::promotions::kGiftTriggerMissing);
    for (const auto& g : gifts) {
        for (const auto& t : triggers) {
            if (g.product_id == t.product_id) refuse(core::texts::promotions::kGiftItemIsTrigger);
        }
    }
    // The category matters only when no trigger products are listed, because validate drops it
    // otherwise. A gift from that category is then allowed.
    if (triggers.empty()) {
        for (const auto& g : gifts) {
            // The category is known to be set here, so a product for which no category is found
            // compares unequal and passes.
            if (product_category(conn, g.product_id) == in.category_id) {
                refuse(core::texts::promotions::kGiftInOwnCategory);
            }
        }
    }
    // A given percent decides alone: percent 0 with an amount of 500 is refused, it does not fall
    // back to the amount. The values stored by validate follow the same precedence.
    const bool valued = in.percent ? (*in.percent >= 1 && *in.percent <= 100)
                                   : (in.amount_cents && *in.amount_cents > 0);
    if (!valued) refuse(core::texts::promotions::kGiftValueMissing);
}

std::optional<std::string> trimmed_text(const std::optional<std::string>& v) {
    return helpers::trimmed_non_empty(v);
}

// A validity date must name a real day written YYYY-MM-DD, so that the text comparison with
// the local date means what the owner typed.
void validate_dates(const std::optional<std::string>& from, const std::optional<std::string>& to) {
    std::optional<long> first, last;
    // The assignment inside the condition keeps the parsed day for the order check below, which
    // runs only when both ends are given. The same day at both ends is a valid one-day range.
    if (from && !(first = time_text::parse_iso_date(*from)))
        refuse(core::texts::promotions::kBadDate);
    if (to && !(last = time_text::parse_iso_date(*to))) refuse(core::texts::promotions::kBadDate);
    if (first && last && *first > *last) refuse(core::texts::promotions::kDatesReversed);
}

// The checks in the order the owner hears about them, then the values to store.
Normalised validate(db::Connection& conn, const SavePromotionDto& in) {
    Normalised n;
    n.name = std::string(helpers::trim_white_space(in.name.value_or("")));
    if (n.name.empty()) refuse(core::texts::promotions::kNameMissing);
    // Trimmed and upper-cased before it is compared, so " combo " is taken as COMBO. The stored
    // kind is this form, which the later comparisons and the item reading depend on.
    n.kind = text::to_upper(helpers::trim_white_space(in.kind.value_or("")));
    const auto& items = in.items;
    const auto& gifts = in.gift_items;
    if (n.kind == "PERCENT") {
        if (!in.percent || *in.percent < 1 || *in.percent > 100) {
            refuse(core::texts::promotions::kPercentOutOfRange);
        }
    } else if (n.kind == "AMOUNT") {
        if (!in.amount_cents || *in.amount_cents <= 0)
            refuse(core::texts::promotions::kAmountMissing);
    } else if (n.kind == "COMBO") {
        validate_combo(in, items);
    } else if (n.kind == "GIFT") {
        validate_gift(conn, in, items, gifts);
    } else {
        refuse(core::texts::promotions::kUnknownKind);
    }

    // A code of blanks counts as no code, so it neither trips the two refusals below nor takes
    // part in the uniqueness check.
    if (auto code = helpers::trimmed_non_empty(in.coupon_code)) {
        n.coupon_code = coupon_key(*code);
    }
    if (n.coupon_code && n.kind == "GIFT") refuse(core::texts::promotions::kGiftWithCoupon);
    if (n.coupon_code && n.kind == "COMBO") refuse(core::texts::promotions::kComboWithCoupon);

    n.start_time = trimmed_text(in.start_time);
    n.end_time = trimmed_text(in.end_time);
    // Unset times are skipped here; the pairing of the two is checked next, so a malformed time is
    // reported before a missing one.
    for (const auto& t : {n.start_time, n.end_time}) {
        if (t && !parse_hhmm(*t)) throw bounds::refusal(bounds::kClockTime);
    }
    if (n.start_time.has_value() != n.end_time.has_value()) {
        refuse(core::texts::promotions::kHoursHalfGiven);
    }
    std::vector<std::uint8_t> days = in.days;
    // The days are unsigned, so the upper limit is the only one to test.
    for (auto d : days) {
        if (d > 6) refuse(core::texts::promotions::kUnknownDay);
    }
    n.valid_from = trimmed_text(in.valid_from);
    n.valid_to = trimmed_text(in.valid_to);
    validate_dates(n.valid_from, n.valid_to);

    // Sorting must come before unique, which removes only neighbouring repeats: 5, 1, 5 becomes 1,
    // 5, 5 and is stored as "1,5".
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    for (std::size_t i = 0; i < days.size(); ++i) {
        if (i) n.days += ',';
        n.days += std::to_string(days[i]);
    }
    // A missing or negative minimum is stored as 0 rather than refused.
    n.min_subtotal_cents = std::max<std::int64_t>(in.min_subtotal_cents.value_or(0), 0);
    // This default holds for an edit too: the update writes every value, so an input without the
    // flag switches the promotion on.
    n.is_active = in.is_active.value_or(true);
    const bool gift = n.kind == "GIFT";
    n.stacks = gift && in.stacks.value_or(false);
    // A combo, and a gift with trigger products, are defined by their items, so a category sent
    // along is dropped. PERCENT, AMOUNT and a gift without triggers keep theirs.
    if (n.kind == "COMBO" || (gift && !items.empty())) {
        n.category_id = std::nullopt;
    } else {
        n.category_id = in.category_id;
    }
    // Only the value belonging to the kind is copied. An amount left over in the input of a
    // PERCENT promotion is therefore stored as null.
    if (n.kind == "PERCENT") n.percent = in.percent;
    if (n.kind == "AMOUNT") n.amount_cents = in.amount_cents;
    if (n.kind == "COMBO") n.combo_price_cents = in.combo_price_cents;
    if (gift) {
        // With both given the percent wins: percent 50 and amount 300 stores 50 and no amount.
        if (in.percent) {
            n.percent = in.percent;
        } else {
            n.amount_cents = in.amount_cents;
        }
    }
    if (n.kind != "PERCENT" && n.kind != "AMOUNT") n.coupon_code = std::nullopt;
    return n;
}

std::int64_t save_tx(db::Connection& conn, const SavePromotionDto& in, const Normalised& n,
                     const auth::SessionUser& caller, const std::string& now) {
    db::Transaction tx(conn);
    // The promotion's own id is passed as the exception, so an edit may keep its code; a new
    // promotion has no id and is compared with every stored code.
    if (n.coupon_code) {
        if (find_promotion_by_coupon(conn, *n.coupon_code, in.id))
            refuse(core::texts::promotions::kCouponTaken);
    }
    std::int64_t id = 0;
    if (in.id) {
        // Every editable column is written, nulls included, so changing the kind clears what the
        // former kind had stored. The creator and creation time are left alone.
        const int changed =
            db::run(conn,
                    "UPDATE promotions SET name = ?1, kind = ?2, percent = ?3, amount_cents = ?4, "
                    "combo_price_cents = ?5, coupon_code = ?6, category_id = ?7, days = ?8, "
                    "start_time = ?9, end_time = ?10, valid_from = ?11, valid_to = ?12, "
                    "min_subtotal_cents = ?13, is_active = ?14, stacks = ?15, updated_at = ?16 "
                    "WHERE id = ?17",
                    n.name, n.kind, n.percent, n.amount_cents, n.combo_price_cents, n.coupon_code,
                    n.category_id, n.days, n.start_time, n.end_time, n.valid_from, n.valid_to,
                    n.min_subtotal_cents, n.is_active, n.stacks, now, *in.id);
        // No row changed means the id names no promotion; throwing here ends the save before any
        // item is touched.
        if (changed == 0) refuse(core::texts::promotions::kNotFound);
        id = *in.id;
    } else {
        db::run(conn,
                "INSERT INTO promotions (name, kind, percent, amount_cents, combo_price_cents, "
                "coupon_code, category_id, days, start_time, end_time, valid_from, valid_to, "
                "min_subtotal_cents, is_active, stacks, created_by, created_at, updated_at) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, "
                "?17, ?17)",
                n.name, n.kind, n.percent, n.amount_cents, n.combo_price_cents, n.coupon_code,
                n.category_id, n.days, n.start_time, n.end_time, n.valid_from, n.valid_to,
                n.min_subtotal_cents, n.is_active, n.stacks, caller.user_id, now);
        // Read before the items are inserted, since each insert into promotion_items may move the
        // connection's last row id.
        id = conn.last_insert_rowid();
    }
    // Items are replaced, not merged. This runs for every kind, so a combo turned into a PERCENT
    // promotion keeps none of its old items.
    db::run(conn, "DELETE FROM promotion_items WHERE promotion_id = ?1", id);
    if (n.kind == "COMBO") {
        // Lines of one product are one line: their quantities are added here, and the sum keeps
        // the bound a line sent alone keeps.
        std::vector<std::pair<std::int64_t, std::int64_t>> lines;
        // Lines for product 7 with quantities 1 and 2 become one line with quantity 3, in the
        // place where product 7 first appeared.
        for (const auto& item : in.items) {
            const auto same = std::find_if(lines.begin(), lines.end(), [&](const auto& line) {
                return line.first == item.product_id;
            });
            if (same == lines.end()) {
                lines.emplace_back(item.product_id, item.quantity);
                continue;
            }
            // Each term lies within the bound, so the sum cannot leave 64 bits before it is held.
            same->second += item.quantity;
            bounds::check(bounds::kCount, same->second);
        }
        for (const auto& [product_id, quantity] : lines) {
            // No role is given, so the column's default applies; query_promotions reads these rows
            // back under the role ITEM.
            db::run(conn,
                    "INSERT INTO promotion_items (promotion_id, product_id, quantity) "
                    "VALUES (?1, ?2, ?3)",
                    id, product_id, quantity);
        }
    } else if (n.kind == "GIFT") {
        // Triggers and gifts are stored with quantity 1 whatever the input says. OR IGNORE lets a
        // row that breaks a uniqueness constraint be skipped instead of ending the save.
        const auto put = [&](const std::vector<PromotionItemDto>& list, std::string_view role) {
            for (const auto& item : list) {
                db::run(conn,
                        "INSERT OR IGNORE INTO promotion_items (promotion_id, product_id, "
                        "quantity, role) VALUES (?1, ?2, 1, ?3)",
                        id, item.product_id, role);
            }
        };
        put(in.items, "TRIGGER");
        put(in.gift_items, "GIFT");
    }
    // The audit row records the input as it was sent, not the normalised values. It is written
    // before the commit and its failure is not caught, so a promotion is not saved without it.
    nlohmann::ordered_json details;
    core::to_json(details, in);
    db::run(conn,
            "INSERT INTO audit_logs (user_id, action, entity, entity_id, details_json, "
            "created_at) VALUES (?1, 'PROMOTION_SAVED', 'promotion', ?2, ?3, ?4)",
            caller.user_id, std::to_string(id), details.dump(), now);
    tx.commit();
    return id;
}

}  // namespace

std::vector<PromotionDto> query_promotions(db::Connection& conn, bool active_only) {
    // What each promotion gave, as the orders' rows hold it, for naming the row to correct.
    constexpr sums::Rows kGiven{
        "order_promotions", "discount_cents",
        "promotion_id IN (SELECT id FROM promotions WHERE ?1 = 0 OR is_active = 1)"};
    std::vector<PromotionDto> list;
    sums::naming_rows(
        conn, {kGiven}, "Promotion discounts total exceeds i64 bounds",
        [&] {
            // Uses and discounts are counted in subqueries, one promotion at a time, so a
            // promotion that was never used still appears, with 0 for both. The category name is
            // null when there is no category.
            auto st = conn.cached(
                "SELECT p.id, p.name, p.kind, p.percent, p.amount_cents, p.combo_price_cents, "
                "p.coupon_code, p.category_id, c.name, p.days, p.start_time, p.end_time, "
                "p.valid_from, p.valid_to, p.min_subtotal_cents, p.is_active, p.stacks, "
                "(SELECT COUNT(*) FROM order_promotions op WHERE op.promotion_id = p.id), "
                "(SELECT COALESCE(SUM(op.discount_cents), 0) FROM order_promotions op "
                "WHERE op.promotion_id = p.id) "
                "FROM promotions p LEFT JOIN categories c ON c.id = p.category_id "
                "WHERE (?1 = 0 OR p.is_active = 1) ORDER BY p.is_active DESC, p.id DESC");
            st.bind(1, active_only);
            while (st.step()) {
                PromotionDto p;
                p.id = db::column_int64(st, 0);
                p.name = db::column_text(st, 1);
                p.kind = db::column_text(st, 2);
                p.percent = opt_int(st, 3);
                p.amount_cents = opt_int(st, 4);
                p.combo_price_cents = opt_int(st, 5);
                p.coupon_code = db::column_opt_text(st, 6);
                p.category_id = opt_int(st, 7);
                p.category_name = db::column_opt_text(st, 8);
                p.days = parse_days(db::column_text(st, 9));
                p.start_time = db::column_opt_text(st, 10);
                p.end_time = db::column_opt_text(st, 11);
                p.valid_from = db::column_opt_text(st, 12);
                p.valid_to = db::column_opt_text(st, 13);
                p.min_subtotal_cents = db::column_int64(st, 14);
                p.is_active = db::column_flag(st, 15);
                p.stacks = db::column_flag(st, 16);
                p.times_used = db::column_int64(st, 17);
                p.total_discount_cents = sums::total(st, 18);
                list.push_back(std::move(p));
            }
        },
        active_only ? 1 : 0);
    // The items are fetched once the listing is complete. PERCENT and AMOUNT promotions have none,
    // so their lists stay empty.
    for (auto& p : list) {
        if (p.kind == "COMBO") {
            p.items = read_items(conn, p.id, "ITEM");
        } else if (p.kind == "GIFT") {
            // For a gift, items holds the triggers, the same meaning the field has in the input to
            // a save. An empty list means the category sets the gift off.
            p.items = read_items(conn, p.id, "TRIGGER");
            p.gift_items = read_items(conn, p.id, "GIFT");
        }
    }
    return list;
}

std::vector<PromotionDto> list_promotions(db::Connection& conn, const auth::SessionUser& caller) {
    permissions::require_screen(caller, kScreen);
    return query_promotions(conn, false);
}

std::vector<PromotionDto> list_active_now(db::Connection& conn,
                                          const time_text::LocalDateTime& now) {
    // The query settles only the active flag; days, hours and dates are left to is_valid_now,
    // judged against the moment the caller passes in.
    auto list = query_promotions(conn, true);
    std::erase_if(list, [&](const PromotionDto& p) { return !is_valid_now(p, now); });
    return list;
}

PromotionDto save_promotion(db::Connection& conn, const SavePromotionDto& input,
                            const auth::SessionUser& caller) {
    permissions::require_screen(caller, kScreen);
    // A new promotion (no id; no row has id 0) keeps every bound as it stands.
    kept::hold(conn, input, input.id.value_or(0));
    // Done before the transaction is opened, so a refusal here has written nothing.
    const Normalised n = validate(conn, input);
    const std::string now = time_text::now_utc_rfc3339();
    const std::int64_t id = save_tx(conn, input, n, caller, now);
    // Inactive promotions are included because the one just saved may be switched off. The match
    // is moved out of the list, which is fine as the loop ends there.
    for (auto& p : query_promotions(conn, false)) {
        if (p.id == id) return std::move(p);
    }
    refuse(core::texts::promotions::kNotFound);
}

void delete_promotion(db::Connection& conn, std::int64_t promotion_id,
                      const auth::SessionUser& caller) {
    permissions::require_screen(caller, kScreen);
    // One transaction, so that a failure half-way never leaves a promotion without its items.
    db::Transaction tx(conn);
    // Checked first because deleting or updating a missing id would change nothing and raise no
    // error, and the owner would be told nothing.
    if (!db::query_value<std::int64_t>(conn, "SELECT id FROM promotions WHERE id = ?1",
                                       promotion_id)) {
        refuse(core::texts::promotions::kNotFound);
    }
    // One recorded use is enough to keep the row: with a count of 0 the promotion is deleted, with
    // 1 or more it stays together with its items.
    const auto used = db::query_value<std::int64_t>(
        conn, "SELECT COUNT(*) FROM order_promotions WHERE promotion_id = ?1", promotion_id);
    if (used.value_or(0) == 0) {
        // Items go before the promotion they refer to, so no item row is left pointing at a
        // promotion that is gone.
        db::run(conn, "DELETE FROM promotion_items WHERE promotion_id = ?1", promotion_id);
        db::run(conn, "DELETE FROM promotions WHERE id = ?1", promotion_id);
    } else {
        // Its sales keep naming it, so it stays, switched off.
        db::run(conn, "UPDATE promotions SET is_active = 0, updated_at = ?2 WHERE id = ?1",
                promotion_id, time_text::now_utc_rfc3339());
    }
    try {
        db::run(conn,
                "INSERT INTO audit_logs (user_id, action, entity, entity_id, details_json, "
                "created_at) VALUES (?1, 'PROMOTION_REMOVED', 'promotion', ?2, '{}', "
                "datetime('now'))",
                caller.user_id, std::to_string(promotion_id));
    } catch (const core::AppError&) {
        // The audit row is best-effort: a removal the owner asked for is not undone for it.
    }
    // Placed after the catch, so the removal is committed whether or not the audit row went in.
    tx.commit();
}

// " promo5 " becomes "PROMO5". Changing these steps changes what counts as the same code, both for
// the uniqueness check and for codes already stored.
std::string coupon_key(std::string_view typed) {
    return text::latin_digits(text::to_upper(helpers::trim_white_space(typed)));
}

// Compared by key rather than in SQL: a code saved before keys were made may hold other digits.
std::optional<std::int64_t> find_promotion_by_coupon(db::Connection& conn, std::string_view code,
                                                     std::optional<std::int64_t> except) {
    const std::string key = coupon_key(code);
    // Switched-off promotions are read as well, so a code stays taken until its promotion is
    // deleted or loses it.
    auto st = conn.cached("SELECT id, coupon_code FROM promotions WHERE coupon_code IS NOT NULL");
    while (st.step()) {
        const std::int64_t id = db::column_int64(st, 0);
        // With no exception given, the first test holds for every id, as a number never equals an
        // empty optional.
        if (id != except && coupon_key(db::column_text(st, 1)) == key) return id;
    }
    return std::nullopt;
}

}  // namespace promotions
