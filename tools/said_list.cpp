// Prints every text an error can show, as JSON: the error kinds with their display templates,
// and each declared text under the kind it is raised as, with its whole display text (the
// kind's template with the text in its place), whether it is technical, and where it is
// declared. The page's refusal catalogue is tested against this list. A group listed in
// core/text_groups.inc whose header is not included here does not build, so the list holds
// every group.
//
//   talvik_said_list > said.json

#include <cstdio>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/said.hpp"

// clang-format off
#include "core/texts.hpp"
#include "core/bounds_texts.hpp"
#include "domain/texts.hpp"
#include "application/auth/texts.hpp"
#include "application/backup/texts.hpp"
#include "application/balance/texts.hpp"
#include "application/bar_queue/texts.hpp"
#include "application/catalog/texts.hpp"
#include "application/catalog_cleanup/texts.hpp"
#include "application/checkout/texts.hpp"
#include "application/common/texts.hpp"
#include "application/connector/texts.hpp"
#include "application/customers/texts.hpp"
#include "application/displays/texts.hpp"
#include "application/drawer_supplier/texts.hpp"
#include "application/expenses/texts.hpp"
#include "application/held_orders/texts.hpp"
#include "application/hr/texts.hpp"
#include "application/inventory/texts.hpp"
#include "application/menu_import/texts.hpp"
#include "application/orders/texts.hpp"
#include "application/printing/texts.hpp"
#include "application/promotions/texts.hpp"
#include "application/purchase_import/texts.hpp"
#include "application/purchase_pricing/texts.hpp"
#include "application/purchasing/texts.hpp"
#include "application/recipe_import/texts.hpp"
#include "application/recipes/texts.hpp"
#include "application/reports/texts.hpp"
#include "application/reset/texts.hpp"
#include "application/returns/texts.hpp"
#include "application/shift_counts/texts.hpp"
#include "application/shift_report/texts.hpp"
#include "application/shifts/texts.hpp"
#include "application/stock_corrections/texts.hpp"
#include "application/store_settings/texts.hpp"
#include "infrastructure/persistence/texts.hpp"
#include "infrastructure/platform/vault/texts.hpp"
#include "infrastructure/platform/printing/texts.hpp"
#include "infrastructure/connector/texts.hpp"
#include "infrastructure/cloud/gdrive/texts.hpp"
#include "commands/texts.hpp"
// clang-format on

namespace {

struct KindInfo {
    std::string_view name;
    std::string_view tmpl;
};

constexpr KindInfo kKinds[] = {
#define X(name, hidden, tmpl) {#name, tmpl},
#include "core/app_error_kinds.inc"
#undef X
};

}  // namespace

int main() {
    nlohmann::ordered_json kinds = nlohmann::ordered_json::array();
    for (const auto& k : kKinds) kinds.push_back({{"kind", k.name}, {"template", k.tmpl}});

    nlohmann::ordered_json texts = nlohmann::ordered_json::array();
    const auto add = [&](std::string_view group) {
        return [&texts, group](const char* name, core::AnySaid said) {
            const KindInfo& kind = kKinds[static_cast<std::size_t>(said.kind())];
            std::string whole(kind.tmpl);
            whole.replace(whole.find("{}"), 2, said.text());
            texts.push_back(
                {{"kind", kind.name},
                 {"text", whole},
                 {"technical", said.technical()},
                 {"where", nlohmann::ordered_json::array({std::string(group) + "::" + name})}});
        };
    };
#define GROUP(name) core::texts::name::each(add(#name));
#define TEST_GROUP(name)
#include "core/text_groups.inc"
#undef GROUP
#undef TEST_GROUP

    const nlohmann::ordered_json out = {{"kinds", kinds}, {"texts", texts}};
    const std::string written = out.dump(1) + "\n";
    return std::fwrite(written.data(), 1, written.size(), stdout) == written.size() ? 0 : 1;
}
