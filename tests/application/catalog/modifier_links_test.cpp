/*
 * Covers attaching modifier groups to products, detaching them and reading them back with their
 * options. The fixture prepares two products and three groups, and the tests then link them in
 * different orders and compare the answer, the row count in the link table and the number of log
 * lines. Linking writes a log line while unlinking does not, so the tests note the log size before
 * the calls they measure.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "application/catalog/catalog_fixture.hpp"
#include "application/catalog/categories.hpp"
#include "application/catalog/modifier_links.hpp"
#include "application/catalog/modifiers.hpp"
#include "application/catalog/products.hpp"
#include "application/catalog/records.hpp"

namespace {

using namespace catalog;
using catalog_test::error_text;

class Links : public catalog_test::CatalogDb {
protected:
    Links() {
        const auto cat = create_category(*conn, {.name = "Coffee"}, owner).id;
        auto make = [&](const char* name) {
            return create_product(*conn,
                                  {.category_id = cat,
                                   .name = name,
                                   .cost_price_cents = 0,
                                   .selling_price_cents = 100,
                                   .stock = 0},
                                  owner)
                .id;
        };
        latte = make("Latte");
        mocha = make("Mocha");
        // The three groups share the name "G", so only their ids tell them apart. They are created
        // in the order g1, g2, g3, which the tests rely on when they expect ascending ids.
        for (auto* g : {&g1, &g2, &g3})
            *g = create_modifier_group(*conn, {"G", false, false}, owner);
    }

    std::vector<std::int64_t> group_ids(std::int64_t product) {
        std::vector<std::int64_t> out;
        for (const auto& g : get_product_modifiers(*conn, product)) out.push_back(g.id);
        return out;
    }

    std::int64_t latte = 0, mocha = 0, g1 = 0, g2 = 0, g3 = 0;
};

TEST_F(Links, AttachInAnyOrderAnswersGroupsByIdWithTheirOptions) {
    // "B" is created before "A", so the expected text below shows that options come in creation
    // order and not by name.
    const auto o_b = create_modifier_option(*conn, {g3, "B", 200}, owner);
    const auto o_a = create_modifier_option(*conn, {g3, "A", 100}, owner);
    // A flag reads as true only when it is exactly 1, so the 2 stored in allow_multiple must come
    // out as false.
    db::run(
        *conn,
        "UPDATE modifier_groups SET name = 'Size', is_required = 1, allow_multiple = 2 WHERE id = ?1",
        g3);
    // g3 is linked first and g2 last. The answer must still be sorted by id, while the last log
    // line must name g2.
    for (auto g : {g3, g1, g2}) link_product_modifier(*conn, latte, g, clerk);
    EXPECT_EQ(group_ids(latte), (std::vector<std::int64_t>{g1, g2, g3}));
    const auto groups = get_product_modifiers(*conn, latte);
    EXPECT_TRUE(groups[0].options.empty());  // a group without options is still answered
    // Index 2 is g3, since groups are answered by ascending id. The ordered JSON type keeps keys
    // in the order they were written, so the whole dump can be compared as text.
    nlohmann::ordered_json j = groups[2];
    EXPECT_EQ(
        j.dump(),
        fmt::format(R"({{"id":{0},"name":"Size","isRequired":true,"allowMultiple":false,)"
                    R"("options":[{{"id":{1},"groupId":{0},"name":"B","priceDeltaCents":200}},)"
                    R"({{"id":{2},"groupId":{0},"name":"A","priceDeltaCents":100}}]}})",
                    g3, o_b, o_a));
    const auto lines = log_summary();
    EXPECT_EQ(lines.back(),
              (std::vector<std::string>{"INFO", "ModifierService", "link",
                                        fmt::format("Linked product {} to group {}", latte, g2)}));
}

TEST_F(Links, LinkingTwiceKeepsOneRowAndLogsBoth) {
    link_product_modifier(*conn, latte, g1, owner);
    // Taken after the first link, so the difference below counts the second call alone.
    const auto logged = log_lines().size();
    link_product_modifier(*conn, latte, g1, owner);
    EXPECT_EQ(count("SELECT COUNT(*) FROM product_modifier_links"), 1);
    EXPECT_EQ(log_lines().size(), logged + 1);
}

TEST_F(Links, DetachAffectsOnlyThatProduct) {
    const auto o = create_modifier_option(*conn, {g1, "Oat", 50}, owner);
    link_product_modifier(*conn, latte, g1, owner);
    link_product_modifier(*conn, mocha, g1, owner);
    const auto logged = log_lines().size();
    unlink_product_modifier(*conn, latte, g1, clerk);
    unlink_product_modifier(*conn, latte, g1, clerk);  // not linked any more: still fine
    EXPECT_TRUE(get_product_modifiers(*conn, latte).empty());
    // Unlinking removes only the one link: the group, its option and the other product's link must
    // still be there.
    const auto mocha_groups = get_product_modifiers(*conn, mocha);
    ASSERT_EQ(mocha_groups.size(), 1u);
    ASSERT_EQ(mocha_groups[0].options.size(), 1u);
    EXPECT_EQ(mocha_groups[0].options[0].id, o);
    EXPECT_EQ(log_lines().size(), logged);  // unlinking logs nothing
}

TEST_F(Links, RefusalsAndUnknownProducts) {
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string text;
    };
    // Unknown ids surface as the database's own foreign key text behind the usual prefix, while a
    // missing screen permission has its own text.
    const std::vector<Case> cases = {
        {"unknown product", [&] { link_product_modifier(*conn, 999, g1, owner); },
         "Database error: FOREIGN KEY constraint failed"},
        {"unknown group", [&] { link_product_modifier(*conn, latte, 999, owner); },
         "Database error: FOREIGN KEY constraint failed"},
        {"link without screen", [&] { link_product_modifier(*conn, latte, g1, cashier); },
         catalog_test::kScreenDenied},
        {"unlink without screen", [&] { unlink_product_modifier(*conn, latte, g1, cashier); },
         catalog_test::kScreenDenied},
    };
    const auto logged = log_lines().size();
    for (const auto& c : cases) EXPECT_EQ(error_text(c.call), c.text) << c.what;
    // A refused call must leave neither a link nor a log line.
    EXPECT_EQ(count("SELECT COUNT(*) FROM product_modifier_links"), 0);
    EXPECT_EQ(log_lines().size(), logged);
    // Reading an unknown product gives an empty list, unlike linking one, which fails.
    EXPECT_TRUE(get_product_modifiers(*conn, 999).empty());
    set_product_active(*conn, mocha, false, owner);
    link_product_modifier(*conn, mocha, g2, owner);  // inactive products can be linked
    EXPECT_EQ(group_ids(mocha), std::vector<std::int64_t>{g2});
}

}  // namespace
