/*
 * Turns calls about raw materials, recipes, option recipes and product cost into service calls. A
 * command function reads its arguments from the Call by name, before any connection is at hand,
 * and returns a lambda that keeps the values and runs later with a connection. Lambdas that also
 * take a user belong to rows marked CallerCheck::body, and those that take the connection alone to
 * rows marked CallerCheck::handler, so a lambda's parameters and its row change together. The
 * import differs: it returns two stages, one that prepares the file and one that writes. kRows
 * ties names, error codes and functions together, and rows() hands the table out.
 */
#include "commands/recipes.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "application/auth/session_user.hpp"
#include "application/catalog_cleanup/cleanup.hpp"
#include "application/recipe_import/file.hpp"
#include "application/recipe_import/import.hpp"
#include "application/recipes/material_stock.hpp"
#include "application/recipes/option_recipes.hpp"
#include "application/recipes/product_cost.hpp"
#include "application/recipes/product_recipes.hpp"
#include "application/recipes/raw_materials.hpp"
#include "application/recipes/records.hpp"
#include "commands/framework/args.hpp"
#include "commands/framework/frame.hpp"
#include "commands/refusal_words.hpp"
#include "core/bounds.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace commands::recipes {

namespace {

namespace svc = ::recipes;
using app::Call;
using db::Connection;
using User = auth::SessionUser;
using Screens = std::array<std::string_view, 4>;

// Unit costs, recipe costs and margins are read only by the pages that show them: the raw
// materials list is also the picker of the recipes and purchases screens.
constexpr Screens kMaterialReaders{"RAW_MATERIALS", "RECIPES", "PURCHASES"};
// One name fills the first of the four slots and the other three stay empty views. Either list can
// grow to four screens without touching Screens; a fifth name does not compile.
constexpr Screens kRecipeReaders{"RECIPES"};

// ---- raw materials ----

auto create_raw_material(Call& call) {
    auto input = call.args().required<svc::CreateRawMaterialDto>("input");
    // The lambda outlives this function, so it owns the input instead of referring to a local. Its
    // call operator is not mutable, so the service sees the input as const.
    return [input = std::move(input)](Connection& c, const User& u) {
        return svc::create_raw_material(c, input, u);
    };
}

auto update_raw_material(Call& call) {
    // No separate id is read: the DTO is the only argument, so it alone tells the service which
    // material to change.
    auto input = call.args().required<svc::UpdateRawMaterialDto>("input");
    return [input = std::move(input)](Connection& c, const User& u) {
        return svc::update_raw_material(c, input, u);
    };
}

auto get_raw_material(Call& call) {
    // Only the number is read here; whether a material has this id is for the service to find out
    // on the connection.
    const auto id = call.args().required<std::int64_t>("id", bounds::kLookedUpId);
    return [id](Connection& c) { return svc::get_raw_material(c, id); };
}

auto list_raw_materials(Call& call) {
    // The filter is required, so a caller who wants the whole list still has to send the object.
    auto filter = call.args().required<svc::RawMaterialListFilterDto>("filter");
    return
        [filter = std::move(filter)](Connection& c) { return svc::list_raw_materials(c, filter); };
}

auto adjust_raw_material_stock(Call& call) {
    auto input = call.args().required<svc::RawMaterialStockAdjustmentDto>("input");
    return [input = std::move(input)](Connection& c, const User& u) {
        // The user comes before the input here, the reverse of the create and update services.
        return svc::adjust_raw_material_stock(c, u, input);
    };
}

// No wanted state travels with the call, only the id, so a caller cannot ask for active or
// inactive outright.
auto toggle_raw_material_active(Call& call) {
    const auto id = call.args().required<std::int64_t>("id", bounds::kLookedUpId);
    return [id](Connection& c, const User& u) { return svc::toggle_raw_material_active(c, u, id); };
}

// ---- product recipes ----

auto set_product_recipe(Call& call) {
    auto input = call.args().required<svc::SetProductRecipeDto>("input");
    return [input = std::move(input)](Connection& c, const User& u) {
        return svc::set_product_recipe(c, input, u);
    };
}

// Takes the recipe's own id, where the next two reads take a product's. Both are plain 64-bit
// integers, so the compiler does not catch a mix-up.
auto get_recipe_by_id(Call& call) {
    const auto id = call.args().required<std::int64_t>("recipeId", bounds::kLookedUpId);
    return [id](Connection& c) { return svc::get_recipe(c, id); };
}

auto list_recipe_history(Call& call) {
    const auto product_id = call.args().required<std::int64_t>("productId", bounds::kLookedUpId);
    return [product_id](Connection& c) { return svc::list_recipe_history(c, product_id); };
}

// Shares the productId argument with the history read and the code GET_RECIPE_ERROR with
// get_recipe_by_id, so that code alone does not tell which of the two reads failed.
auto get_active_recipe_for_product(Call& call) {
    const auto product_id = call.args().required<std::int64_t>("productId", bounds::kLookedUpId);
    return
        [product_id](Connection& c) { return svc::get_active_recipe_for_product(c, product_id); };
}

// ---- option recipes ----

auto set_modifier_option_recipe(Call& call) {
    // The input is a const local here and is copied into the lambda; a std::move would still copy
    // while it stays const.
    const auto input = call.args().required<svc::SetModifierOptionRecipeDto>("input");
    return [input](Connection& c, const User& u) {
        return svc::set_modifier_option_recipe(c, input, u);
    };
}

auto get_modifier_option_recipes(Call& call) {
    const auto option_id =
        call.args().required<std::int64_t>("modifierOptionId", bounds::kLookedUpId);
    return [option_id](Connection& c) { return svc::get_modifier_option_recipes(c, option_id); };
}

// The service is given a pair of ids, the option's and then the material's. Both are 64-bit
// integers, so swapping them compiles and addresses another pair.
auto remove_modifier_option_recipe(Call& call) {
    const auto option_id =
        call.args().required<std::int64_t>("modifierOptionId", bounds::kLookedUpId);
    const auto material_id =
        call.args().required<std::int64_t>("rawMaterialId", bounds::kLookedUpId);
    // The lambda returns nothing, so a caller learns only that the removal succeeded or failed.
    return [option_id, material_id](Connection& c, const User& u) {
        svc::remove_modifier_option_recipe(c, option_id, material_id, u);
    };
}

// ---- cost ----

auto calculate_product_cost(Call& call) {
    const auto product_id = call.args().required<std::int64_t>("productId", bounds::kLookedUpId);
    // The list is a required argument, so leaving it out is not a way to say that no option was
    // chosen.
    auto options = call.args().required<std::vector<std::int64_t>>("selectedModifierOptionIds",
                                                                   bounds::kLookedUpId);
    // The service gets no user, so it cannot vary the cost by role; who may read it is settled by
    // kRecipeReaders in the row.
    return [product_id, options = std::move(options)](Connection& c) {
        return svc::calculate_product_cost(c, product_id, options);
    };
}

// ---- import and removal ----

auto recipes_import(Call& call) {
    // The argument is the file's text in one string, not a parsed value; making sense of it is
    // left to prepare_recipes.
    auto text = call.args().required<std::string>("json", bounds::kFileText);
    // There is no default: the caller must say outright whether this is a trial, and an omitted
    // flag is taken for neither.
    const auto dry_run = call.args().required<bool>("dryRun");
    // The file is read and checked before the database lock, and the stored materials read in
    // short holds of it: a large file or a large store holds nobody up.
    return app::PreparedFirst(
        [text = std::move(text)](const db::WithDb& with_db) {
            // This stage receives with_db in place of an open connection, so the preparation
            // itself decides when the database is taken.
            return ::recipe_import::prepare_recipes(text, with_db);
        },
        [dry_run](Connection& c, ::recipe_import::PreparedRecipes& prepared, const User& u) {
            // The prepared data arrives by non-const reference, so the import is free to change it
            // or move out of it. Only this stage knows dry_run; the preparation is the same for a
            // trial and a real import.
            return ::recipe_import::import_recipes(c, prepared, dry_run, u);
        });
}

// The id is called rawMaterialId here, while the get and toggle commands call it id. The row turns
// a refused role into the removal sentence through fixed_refusal.
auto raw_material_remove(Call& call) {
    const auto id = call.args().required<std::int64_t>("rawMaterialId", bounds::kLookedUpId);
    return [id](Connection& c, const User& u) {
        return ::catalog_cleanup::remove_raw_material(c, id, u);
    };
}

using app::CallerCheck;
using app::handler;
using app::Runs;

// The reads check the session and one of their screens in the task; the writes check the
// session in their body and their screen in the service.
constexpr std::array<app::CommandRow, 16> kRows{{
    app::screen_needed("RAW_MATERIALS", {"create_raw_material",
                                         CallerCheck::body,
                                         {"CREATE_RAW_MATERIAL_ERROR"},
                                         Runs::blocking,
                                         handler<&create_raw_material>}),
    app::screen_needed("RAW_MATERIALS", {"update_raw_material",
                                         CallerCheck::body,
                                         {"UPDATE_RAW_MATERIAL_ERROR"},
                                         Runs::blocking,
                                         handler<&update_raw_material>}),
    {"get_raw_material",
     CallerCheck::handler,
     {"GET_RAW_MATERIAL_ERROR"},
     Runs::blocking,
     handler<&get_raw_material>,
     &app::service_failure,
     kMaterialReaders},
    {"list_raw_materials",
     CallerCheck::handler,
     {"LIST_RAW_MATERIALS_ERROR"},
     Runs::blocking,
     handler<&list_raw_materials>,
     &app::service_failure,
     kMaterialReaders},
    app::screen_needed("RAW_MATERIALS", {"adjust_raw_material_stock",
                                         CallerCheck::body,
                                         {"ADJUST_RAW_MATERIAL_ERROR"},
                                         Runs::blocking,
                                         handler<&adjust_raw_material_stock>}),
    {"toggle_raw_material_active",
     CallerCheck::body,
     {"TOGGLE_RAW_MATERIAL_ERROR"},
     Runs::blocking,
     handler<&toggle_raw_material_active>},
    app::screen_needed("RECIPES", {"set_product_recipe",
                                   CallerCheck::body,
                                   {"SET_RECIPE_ERROR"},
                                   Runs::blocking,
                                   handler<&set_product_recipe>}),
    {"get_recipe_by_id",
     CallerCheck::handler,
     {"GET_RECIPE_ERROR"},
     Runs::blocking,
     handler<&get_recipe_by_id>,
     &app::service_failure,
     kRecipeReaders},
    {"list_recipe_history",
     CallerCheck::handler,
     {"LIST_RECIPE_HISTORY_ERROR"},
     Runs::blocking,
     handler<&list_recipe_history>,
     &app::service_failure,
     kRecipeReaders},
    {"get_active_recipe_for_product",
     CallerCheck::handler,
     {"GET_RECIPE_ERROR"},
     Runs::blocking,
     handler<&get_active_recipe_for_product>,
     &app::service_failure,
     kRecipeReaders},
    app::screen_needed("RECIPES", {"set_modifier_option_recipe",
                                   CallerCheck::body,
                                   {"SET_MODIFIER_RECIPE_ERROR"},
                                   Runs::blocking,
                                   handler<&set_modifier_option_recipe>}),
    {"get_modifier_option_recipes",
     CallerCheck::handler,
     {"GET_MODIFIER_RECIPES_ERROR"},
     Runs::blocking,
     handler<&get_modifier_option_recipes>,
     &app::service_failure,
     kRecipeReaders},
    {"remove_modifier_option_recipe",
     CallerCheck::body,
     {"REMOVE_MODIFIER_RECIPE_ERROR"},
     Runs::blocking,
     handler<&remove_modifier_option_recipe>},
    {"calculate_product_cost",
     CallerCheck::handler,
     {"CALCULATE_PRODUCT_COST_ERROR"},
     Runs::blocking,
     handler<&calculate_product_cost>,
     &app::service_failure,
     kRecipeReaders},
    {"recipes_import",
     CallerCheck::body,
     {"RECIPES_IMPORT_ERROR", "AUTH_FORBIDDEN"},
     Runs::blocking,
     handler<&recipes_import>,
     &commands::fixed_refusal<commands::kImportRefused>},
    {"raw_material_remove",
     CallerCheck::body,
     {"REMOVE_ERROR", "AUTH_FORBIDDEN"},
     Runs::blocking,
     handler<&raw_material_remove>,
     &commands::fixed_refusal<commands::kRemoveRefused>},
}};

}  // namespace

// The array has static storage, so the span stays valid for the whole run. Its size is part of its
// type: a new row needs the 16 raised as well, or kRows does not compile.
std::span<const app::CommandRow> rows() { return kRows; }

}  // namespace commands::recipes
