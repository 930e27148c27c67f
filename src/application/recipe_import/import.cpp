/*
 * Writes a checked recipes file to the database in one transaction, or does the same work and
 * rolls it back to give a preview. Materials go first, because the product and option recipes look
 * up their lines among the ids and unit costs that step leaves behind. A product or option that is
 * not found is noted in the result and the import goes on, while an exception ends the whole run
 * before commit. The two entry points differ only in where the material index comes from: read
 * inside the transaction, or read ahead and caught up there.
 */
#include "application/recipe_import/import.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "application/auth/screens.hpp"
#include "application/auth/session_user.hpp"
#include "application/common/audit.hpp"
#include "application/common/helpers.hpp"
#include "application/common/import_reader.hpp"
#include "application/purchase_import/helpers.hpp"
#include "application/purchase_import/import.hpp"
#include "application/purchase_pricing/line_cost.hpp"
#include "application/recipe_import/names.hpp"
#include "application/recipe_import/texts.hpp"
#include "core/app_error.hpp"
#include "core/text.hpp"
#include "core/time_text.hpp"
#include "domain/money.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace recipe_import {

namespace {

using purchase_import::stored_integer;

using import_reader::reject;
using texts = core::texts::recipe_import;

// Signed overflow is undefined in C++, so the builtin detects it instead of a comparison
// afterwards. The exception ends the import before anything is committed.
std::int64_t checked_sum(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out)) {
        throw core::AppError::ArithmeticOverflow(texts::kSumOverflow);
    }
    return out;
}

// The label added to a material's name when that name is already stored in another unit.
// Everything except G and ML gets the label for pieces.
std::string_view unit_label(std::string_view unit) {
    if (unit == "G") return "بالجرام";
    if (unit == "ML") return "بالمل";
    return "بالقطعة";
}

struct ProductEntry {
    std::int64_t id = 0;
    std::string name;
    std::string category_key;
    std::int64_t price_cents = 0;
};

// The active products by the key of their name, each key's in id order: read once.
using Products = std::unordered_map<std::string, std::vector<ProductEntry>>;

Products load_products(db::Connection& conn) {
    Products out;
    // The left join keeps products without a category: they match a recipe that names no category.
    // Inactive products are not loaded, so a recipe for one is reported as missing.
    auto st = conn.cached(
        "SELECT p.id, p.name, COALESCE(c.name, ''), p.selling_price_cents FROM products p LEFT "
        "JOIN categories c ON c.id = p.category_id WHERE p.is_active = 1 ORDER BY p.id");
    while (st.step()) {
        auto name = st.get_text(1);
        // The key has to be made first, as the name is moved into the entry below.
        auto key = name_key(name);
        out[std::move(key)].push_back(
            {st.get_int(0), std::move(name), name_key(st.get_text(2)), st.get_int(3)});
    }
    return out;
}

struct OptionEntry {
    std::int64_t id = 0;
    std::string group_key;
};

// Every option by the key of its name, in the order the database gives them: read once, as
// the import writes no options.
using Options = std::unordered_map<std::string, std::vector<OptionEntry>>;

Options load_options(db::Connection& conn) {
    Options out;
    auto st = conn.cached(
        "SELECT o.id, o.name, COALESCE(g.name, '') FROM modifier_options o LEFT JOIN "
        "modifier_groups g ON g.id = o.group_id");
    while (st.step()) {
        out[name_key(st.get_text(1))].push_back({st.get_int(0), name_key(st.get_text(2))});
    }
    return out;
}

// Every option whose name (and group, when the file names one) has the file's key.
std::vector<std::int64_t> matching_options(const Options& options, const OptionRecipeInput& in) {
    // Without a group the recipe goes to each option of that name: "Large" in three groups gives
    // three ids, and naming the group narrows them.
    const auto group = in.group ? std::optional(name_key(*in.group)) : std::nullopt;
    std::vector<std::int64_t> out;
    const auto it = options.find(name_key(in.option));
    if (it == options.end()) return out;
    for (const auto& o : it->second) {
        if (group && o.group_key != *group) continue;
        out.push_back(o.id);
    }
    return out;
}

// The state of one import. The calls must come in the order materials, recipes, option_recipes,
// finish, and finish moves the result out, so a Run serves once. The connection and the file are
// held by reference and must outlive it.
class Run {
public:
    Run(db::Connection& conn, const RecipesImportFile& file, bool dry_run, MaterialIndex materials)
        : conn_(conn),
          file_(file),
          time_(time_text::now_utc_sql()),
          materials_(std::move(materials)) {
        result_.dry_run = dry_run;
    }

    // Finds or creates each material of the file, then sets its price where the file gives one. A
    // created material has no cost yet, so its price is taken; a stored cost other than zero stays
    // unless the row asks to replace it.
    void materials() {
        for (const auto& m : file_.raw_materials) {
            const auto id = material_for(m);
            // Keyed by the name the file uses, which can differ from the stored name when
            // material_for adds a unit label. Recipe lines use the file's name and reach the right
            // material through this map.
            file_map_.emplace(name_key(m.name), id);
            if (!m.price_per_unit_egp) continue;
            // Pounds a kilogram or a litre are priced per gram or millilitre, a piece as it is.
            const double per_base_unit = text::to_upper(m.unit) == "PCS" ? 1 : 1000;
            // One pound is 100,000 milli-cents. A kilogram at 250 pounds gives 250 * 100000 / 1000
            // = 25,000 per gram, and a piece at 3.5 pounds gives 350,000.
            const auto cost = stored_integer(*m.price_per_unit_egp * 100000 / per_base_unit);
            const auto set =
                db::run(conn_,
                        "UPDATE raw_materials SET cost_per_base_unit_milli_cents = ?1, updated_at "
                        "= ?2 WHERE id = ?3 AND (cost_per_base_unit_milli_cents = 0 OR ?4 = 1)",
                        cost, time_, id, m.replace_price);
            // product_recipe takes costs from the index, so it must follow the table. When the
            // stored price was kept, no row changed and the index rightly keeps the old cost.
            if (set > 0) materials_.set_unit_cost(id, cost);
            result_.prices_set += static_cast<std::uint32_t>(set);
        }
    }

    void recipes() {
        if (file_.recipes.empty()) return;
        const auto products = load_products(conn_);
        for (const auto& recipe : file_.recipes) product_recipe(recipe, products);
    }

    void option_recipes() {
        if (file_.option_recipes.empty()) return;
        const auto stored = load_options(conn_);
        for (const auto& recipe : file_.option_recipes) {
            const auto options = matching_options(stored, recipe);
            if (options.empty()) {
                result_.missing_options.push_back(recipe.option);
                continue;
            }
            for (const auto option : options) {
                // Every line is switched off first and the file's lines are switched on again
                // below. If coffee and milk are stored and the file names only milk, coffee stays
                // as an inactive row and milk is active with the new quantity.
                db::run(conn_,
                        "UPDATE modifier_option_recipes SET is_active = 0 WHERE modifier_option_id "
                        "= ?1",
                        option);
                for (const auto& line : recipe.items) {
                    const auto m = resolve_raw_material(line.raw_material, file_map_, materials_);
                    db::run(conn_,
                            "INSERT INTO modifier_option_recipes (modifier_option_id, "
                            "raw_material_id, quantity_milli, is_active, created_at) VALUES (?1, "
                            "?2, ?3, 1, ?4) ON CONFLICT (modifier_option_id, raw_material_id) DO "
                            "UPDATE SET quantity_milli = excluded.quantity_milli, is_active = 1",
                            option, m.id, stored_integer(line.quantity * 1000), time_);
                }
                // Counts options and not file recipes: one recipe that matches three options adds
                // three.
                ++result_.option_recipes_set;
            }
        }
    }

    // A dry run leaves no audit row, yet its counts and warnings come from statements that really
    // ran. In a real import the audit row is written before commit, so it is stored only together
    // with the changes.
    RecipesImportResultDto finish(const auth::SessionUser& user) {
        if (result_.dry_run) {
            // A rollback that fails does not undo the preview: the transaction's guard rolls
            // back once more on the way out.
            try {
                conn_.exec("ROLLBACK");
            } catch (const core::AppError&) {
            }
            return std::move(result_);
        }
        const nlohmann::json details{{"materials", result_.raw_materials_created},
                                     {"options", result_.option_recipes_set},
                                     {"prices", result_.prices_set},
                                     {"recipes", result_.recipes_set}};
        const auto text = helpers::compact_json(details);
        helpers::insert_audit(
            conn_, {user.user_id, "RECIPES_IMPORTED", "product_recipes", "", text, time_});
        return std::move(result_);
    }

private:
    // The stored material a file material stands for, created when there is none; a stored
    // one of another unit is left alone and the file's material goes by its name with the
    // unit's label.
    std::int64_t material_for(const RecipeRawMaterial& m) {
        const auto unit = text::to_upper(m.unit);
        // The normalised name is the text that gets stored; the key made from it serves only for
        // comparing.
        auto name = purchase_import::normalize_name(m.name);
        auto key = name_key(name);
        const MaterialEntry* found = materials_.first_with_key(key);
        if (found && found->base_unit == unit) return found->id;
        // If Milk is stored in G and the file gives it in ML, the name gets the label for
        // millilitres and is looked up again. A later import of the same file then finds that
        // labelled material instead of creating another.
        if (found) {
            const auto label = unit_label(unit);
            result_.warnings.push_back(fmt::format(
                "«{0}» متسجلة في البرنامج بوحدة {1}: الوصفات هتستخدم «{0} ({2})». اشتريها بعد كده "
                "بالوحدة دي.",
                name, found->base_unit, label));
            name = fmt::format("{} ({})", name, label);
            key = name_key(name);
            found = materials_.first_with_key(key);
            if (found && found->base_unit == unit) return found->id;
            // The labelled name is taken too, by a material of yet another unit, so there is no
            // name left to use and the file is refused.
            if (found) reject(texts::kUnitChanged, name, found->base_unit, unit);
        }
        const auto sku = purchase_import::next_raw_material_sku(conn_);
        const auto category = m.category ? text::to_upper(*m.category) : "CONSUMABLES";
        // Only a database error becomes a rejection that names the material; other kinds pass
        // through unchanged.
        try {
            const auto id =
                purchase_import::insert_material_row(conn_, sku, name, category, unit, 0, time_);
            // Indexed at once, so that a later row or recipe line with this name finds it instead
            // of creating it twice. The cost is zero until materials sets a price.
            materials_.add({key, unit, id, 0});
            ++result_.raw_materials_created;
            return id;
        } catch (const core::AppError& e) {
            if (!e.is(core::AppError::Kind::Database)) throw;
            reject(texts::kMaterialNotAdded, name, e.message());
        }
    }

    // Gives the product a new recipe version and retires the active one instead of overwriting it.
    // The cost and margin for the result are worked out from the same lines.
    void product_recipe(const ProductRecipeInput& recipe, const Products& products) {
        const auto category =
            recipe.category ? std::optional(name_key(*recipe.category)) : std::nullopt;
        // These point into products, which recipes keeps unchanged for the whole loop.
        std::vector<const ProductEntry*> matches;
        if (const auto named = products.find(name_key(recipe.product)); named != products.end()) {
            for (const auto& p : named->second) {
                if (category && p.category_key != *category) continue;
                matches.push_back(&p);
            }
        }
        if (matches.empty()) {
            result_.missing_products.push_back(recipe.product);
            return;
        }
        if (matches.size() > 1) {
            result_.warnings.push_back(
                fmt::format("«{}» موجود {} مرات: اتعمل على أول واحد. حدد category.", recipe.product,
                            matches.size()));
        }
        // The entries were loaded in id order, so the first match is the one with the lowest id.
        const ProductEntry& product = *matches.front();

        std::vector<std::pair<std::int64_t, std::int64_t>> lines;  // material, summed quantity
        RecipeImportCostDto cost;
        cost.product = product.name;
        cost.price_cents = product.price_cents;
        for (const auto& line : recipe.items) {
            const auto m = resolve_raw_material(line.raw_material, file_map_, materials_);
            const auto quantity = stored_integer(line.quantity * 1000);
            // A material named twice becomes one stored line: 0.2 and 0.3 are 200 and 300
            // milli-units, stored as 500. Lines are compared by material id, so two spellings that
            // resolve to one material are merged as well.
            auto it = std::find_if(lines.begin(), lines.end(),
                                   [&](const auto& l) { return l.first == m.id; });
            if (it != lines.end()) {
                it->second = checked_sum(it->second, quantity);
            } else {
                lines.emplace_back(m.id, quantity);
            }
            // Costed for each line of the file and not on the merged quantity, so any rounding to
            // cents happens per line.
            cost.cost_cents = checked_sum(cost.cost_cents, purchase_pricing::line_cost_cents(
                                                               quantity, m.unit_cost_milli_cents));
            // A material without a cost makes the total too low and the margin too high; listing
            // it tells the reader so.
            if (m.unit_cost_milli_cents == 0) cost.unpriced.push_back(line.raw_material);
        }

        // Stays 1 when the product has no active recipe; an active version 3 is followed by
        // version 4.
        std::int64_t version = 1;
        {
            auto st = conn_.cached(
                "SELECT id, version FROM product_recipes WHERE product_id = ?1 AND is_active = 1");
            st.bind(1, product.id);
            if (st.step()) {
                const auto old = st.get_int(0);
                version = st.get_int(1) + 1;
                // The id and version are copied out first, because the row cannot be read after
                // the reset. The reset ends this read before the same table is updated.
                st.reset();
                db::run(
                    conn_,
                    "UPDATE product_recipes SET is_active = 0, superseded_at = ?1 WHERE id = ?2",
                    time_, old);
            }
        }
        db::run(conn_,
                "INSERT INTO product_recipes (product_id, version, is_active, created_at) VALUES "
                "(?1, ?2, 1, ?3)",
                product.id, version, time_);
        // Must be read before the item inserts, each of which changes the last row id.
        const auto recipe_id = conn_.last_insert_rowid();
        for (const auto& [material, quantity] : lines) {
            db::run(conn_,
                    "INSERT INTO product_recipe_items (recipe_id, raw_material_id, quantity_milli, "
                    "is_critical, created_at) VALUES (?1, ?2, ?3, 0, ?4)",
                    recipe_id, material, quantity, time_);
        }
        ++result_.recipes_set;
        cost.margin_percent = margin_percent(product.price_cents, cost.cost_cents);
        // A product priced at zero gets no warning here, and its margin is reported as 0.
        if (product.price_cents > 0 && product.price_cents < cost.cost_cents) {
            result_.warnings.push_back(fmt::format(
                "«{}»: التكلفة {} أكبر من السعر {}. راجع الكميات والأسعار.", product.name,
                money::pounds_text(cost.cost_cents), money::pounds_text(product.price_cents)));
        }
        result_.costs.push_back(std::move(cost));
    }

    db::Connection& conn_;
    const RecipesImportFile& file_;
    // Taken once, so all the rows this import writes carry the same time.
    std::string time_;
    RecipesImportResultDto result_;
    MaterialIndex materials_;
    FileMap file_map_;
};

}  // namespace

// Percent of the price, to one decimal: a price of 4000 and a cost of 1500 give 0.625, then 625,
// then 62.5. A cost above the price gives a negative margin, and a price of zero or less gives 0
// instead of a division by zero. Converting before subtracting keeps the integers from
// overflowing.
double margin_percent(std::int64_t price_cents, std::int64_t cost_cents) noexcept {
    if (price_cents <= 0) return 0;
    const double fraction = (static_cast<double>(price_cents) - static_cast<double>(cost_cents)) /
                            static_cast<double>(price_cents);
    return std::round(fraction * 1000) / 10;
}

namespace {

// The index comes from a callback so that it is built or caught up only after the transaction has
// begun, and so matches the data the import works on.
RecipesImportResultDto run_import(db::Connection& conn, const RecipesImportFile& file, bool dry_run,
                                  const auth::SessionUser& user,
                                  const std::function<MaterialIndex()>& materials) {
    permissions::require_screen(user, "RECIPES");
    db::Transaction tx(conn);
    Run run(conn, file, dry_run, materials());
    run.materials();
    run.recipes();
    run.option_recipes();
    auto result = run.finish(user);
    // For a dry run finish has already rolled back, so there is nothing to commit.
    if (!dry_run) tx.commit();
    return result;
}

}  // namespace

RecipesImportResultDto import_recipes(db::Connection& conn, const RecipesImportFile& file,
                                      bool dry_run, const auth::SessionUser& user) {
    return run_import(conn, file, dry_run, user, [&] { return MaterialIndex(conn); });
}

// Does the parsing and the first read of the materials ahead of the import, which leaves less to
// do inside its transaction. A file that fails its checks throws before the database is read.
PreparedRecipes prepare_recipes(std::string_view text, const db::WithDb& with_db) {
    auto file = parse_recipes_file(text);
    return {std::move(file), MaterialIndex::read_ahead(with_db)};
}

// The index is moved out of prepared, so each PreparedRecipes is good for one import.
RecipesImportResultDto import_recipes(db::Connection& conn, PreparedRecipes& prepared, bool dry_run,
                                      const auth::SessionUser& user) {
    return run_import(conn, prepared.file, dry_run, user, [&] {
        // The index was read before this transaction began, so it is brought up to date before
        // names are looked up in it.
        prepared.materials.catch_up(conn);
        return std::move(prepared.materials);
    });
}

}  // namespace recipe_import
