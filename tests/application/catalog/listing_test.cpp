/*
 * Checks which products list_products and search_products answer, and in what order. Each test
 * builds its rows through the real create calls and compares the returned ids with the ids it
 * noted at creation. Where those calls cannot produce the state needed, a direct UPDATE changes
 * the row behind their back. Searching is checked along two paths: a match on the stored search
 * token and an exact match on the barcode.
 */
#include <gtest/gtest.h>

#include "application/catalog/catalog_fixture.hpp"
#include "application/catalog/categories.hpp"
#include "application/catalog/listing.hpp"
#include "application/catalog/products.hpp"

namespace {

using namespace catalog;

class Listing : public catalog_test::CatalogDb {
protected:
    Listing() {
        hot = create_category(*conn, {.name = "Hot"}, owner).id;
        cold = create_category(*conn, {.name = "Cold"}, owner).id;
    }

    // Products start out active, so an inactive one takes a second call after the insert. The
    // price is 100 because creation refuses a selling price of 0.
    std::int64_t add(std::int64_t category, const std::string& name,
                     std::optional<std::string> barcode = std::nullopt, bool active = true) {
        const auto p = create_product(*conn,
                                      {.category_id = category,
                                       .name = name,
                                       .barcode = std::move(barcode),
                                       .cost_price_cents = 0,
                                       .selling_price_cents = 100,
                                       .stock = 0},
                                      owner);
        if (!active) set_product_active(*conn, p.id, false, owner);
        return p.id;
    }

    // Keeps the order of the answer, so comparing the result checks the sort order as well as the
    // membership.
    static std::vector<std::int64_t> ids(const std::vector<ProductDto>& v) {
        std::vector<std::int64_t> out;
        for (const auto& p : v) out.push_back(p.id);
        return out;
    }

    std::int64_t hot = 0, cold = 0;
};

TEST_F(Listing, FourListingsByCategoryAndActiveFlag) {
    const auto a = add(hot, "A");
    const auto b = add(cold, "B");
    const auto c = add(hot, "C", std::nullopt, false);
    using V = std::vector<std::int64_t>;
    EXPECT_EQ(ids(list_products(*conn, std::nullopt, false)), (V{a, b, c}));
    EXPECT_EQ(ids(list_products(*conn, std::nullopt, true)), (V{a, b}));
    EXPECT_EQ(ids(list_products(*conn, hot, false)), (V{a, c}));
    EXPECT_EQ(ids(list_products(*conn, hot, true)), (V{a}));
    // An unknown category gives an empty list, not an error.
    EXPECT_EQ(ids(list_products(*conn, 999, false)), V{});
}

TEST_F(Listing, SearchMatchesArabicLetterFormsLatinCaseAndBarcode) {
    const auto hamza = add(hot, "أيس كريم");     // alef with hamza above
    const auto marbuta = add(hot, "قهوة تركي");  // ends a word in teh marbuta
    const auto maksura = add(cold, "شاى بلبن");  // alef maksura
    const auto latin = add(cold, "Iced LATTE", "LT-900");
    const auto digits = add(cold, "Water", "12345");
    // Its name contains "Latte" and its barcode is "OLD1", so the "latte" and "OLD1" queries below
    // would return it if inactive rows were not filtered out.
    const auto hidden = add(hot, "Old Latte", "OLD1", false);
    const auto padded = add(cold, "Juice", " 777 ");
    (void)hidden;
    using V = std::vector<std::int64_t>;
    struct Case {
        const char* query;
        V expected;
    };
    const std::vector<Case> cases = {
        {"ايس", {hamza}},             // bare alef finds hamza form
        {"إيس", {hamza}},             // hamza below, normalised alike
        {"قهوه", {marbuta}},          // heh finds teh marbuta
        {"شاي", {maksura}},           // yeh finds alef maksura
        {"قـهـوة", {marbuta}},        // tatweel dropped
        {"latte", {latin}},           // lower finds upper
        {"ICED", {latin}},            // upper finds mixed
        {"  iced latte  ", {latin}},  // surrounding blanks ignored
        {"LT-900", {latin}},          // barcode part of the token
        {"lt-900", {latin}},          // LIKE folds ASCII case, barcode part too
        {"OLD1", V{}},                // inactive: not even by exact barcode
        {"١٢٣٤٥", V{}},               // digits are not mapped
        {"777", {padded}},            // trimmed barcode is in the token
        {"345", {digits}},
        {"nothing", V{}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ids(search_products(*conn, c.query)), c.expected) << c.query;
    }
}

TEST_F(Listing, ExactBarcodeFindsWhateverTheToken) {
    const auto p = add(hot, "Espresso", "Zx-1");
    // With the token overwritten, a hit can only come from comparing the barcode itself.
    db::run(*conn, "UPDATE products SET search_token = 'unrelated' WHERE id = ?1", p);
    EXPECT_EQ(ids(search_products(*conn, " Zx-1 ")), std::vector<std::int64_t>{p});
    // The barcode comparison is case-sensitive. The "lt-900" query in the test above succeeds only
    // because the token matches there.
    EXPECT_TRUE(search_products(*conn, "zx-1").empty());
}

TEST_F(Listing, ResultCapAndBlankQueries) {
    std::vector<std::int64_t> all;
    // Alternating categories and unpadded numbers make the order telling: "Item 10" sorts before
    // "Item 2" as text, so a list sorted by name or by category would differ from creation order.
    for (int i = 0; i < 60; ++i) all.push_back(add(i % 2 ? hot : cold, fmt::format("Item {}", i)));
    add(hot, "Gone", std::nullopt, false);
    const std::vector<std::int64_t> first50(all.begin(), all.begin() + 50);
    EXPECT_EQ(ids(search_products(*conn, "item")), first50);
    // No name contains a percent sign or an underscore, so these hits show that both reach LIKE as
    // wildcards. The cap of 50 still applies to them.
    EXPECT_EQ(ids(search_products(*conn, "%")), first50);
    EXPECT_EQ(ids(search_products(*conn, "_")), first50);
    // A blank key lists every active product, beyond the cap.
    EXPECT_EQ(ids(search_products(*conn, "   ")), all);
    // The query is a tatweel and a fatha. Normalising drops both, which leaves a blank key.
    EXPECT_EQ(ids(search_products(*conn, "\u0640\u064E")), all);
    EXPECT_EQ(ids(search_products(*conn, "")), all);
}

TEST_F(Listing, UnreadableRowFailsTheWholeList) {
    add(hot, "A");
    add(hot, "B");
    // SQLite keeps text that does not look like a number as text, even in an integer column, so
    // the reader meets a value it cannot take as an integer.
    db::run(*conn, "UPDATE products SET stock = 'many' WHERE name = 'B'");
    EXPECT_TRUE(catalog_test::error_text([&] {
                    list_products(*conn, std::nullopt, false);
                }).starts_with("Database error: "));
    EXPECT_TRUE(catalog_test::error_text([&] {
                    search_products(*conn, "b");
                }).starts_with("Database error: "));
    EXPECT_EQ(search_products(*conn, "a").size(), 1u);  // the damaged row is not among these
}

}  // namespace
