/*
 * Checks how get_product turns a stored row into a record and how it reports failure. The fixture
 * stores one valid product, and the tests then damage that row with direct SQL. Two outcomes are
 * kept apart: a product that cannot be found has its own text, while a row that exists but holds
 * unreadable values is a database error.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "application/catalog/catalog_fixture.hpp"
#include "application/catalog/categories.hpp"
#include "application/catalog/product_read.hpp"
#include "application/catalog/products.hpp"
#include "application/catalog/records.hpp"

namespace {

using namespace catalog;
using catalog_test::error_text;

class ProductRead : public catalog_test::CatalogDb {
protected:
    ProductRead() {
        cat = create_category(*conn, {.name = "Tea"}, owner).id;
        id = create_product(*conn,
                            {.category_id = cat,
                             .name = "Mint",
                             .cost_price_cents = 1,
                             .selling_price_cents = 2,
                             .stock = 0},
                            owner)
                 .id;
    }
    std::int64_t cat = 0, id = 0;
};

TEST_F(ProductRead, RecordKeysComeInOrderWithNullsPresent) {
    nlohmann::ordered_json j = get_product(*conn, id);
    EXPECT_EQ(
        j.dump(),
        fmt::format(R"({{"id":{},"categoryId":{},"categoryName":"Tea","name":"Mint",)"
                    R"("barcode":null,"costPriceCents":1,"sellingPriceCents":2,"stock":0,)"
                    R"("trackInventory":true,"isActive":true,"isAvailableOnline":false,)"
                    R"("onlineDescription":null,"onlineImageUrl":null,"searchToken":"mint"}})",
                    id, cat));
}

TEST_F(ProductRead, FlagsAreTrueOnlyForOne) {
    // Values other than 0 and 1 show that a flag is compared with 1, not merely tested for being
    // non-zero: 2 and -1 both read as false.
    db::run(*conn,
            "UPDATE products SET track_inventory = 2, is_active = -1, is_available_online = 1");
    const auto p = get_product(*conn, id);
    EXPECT_FALSE(p.track_inventory);
    EXPECT_FALSE(p.is_active);
    EXPECT_TRUE(p.is_available_online);
}

TEST_F(ProductRead, OnlyAMissingRowIsNotFound) {
    EXPECT_EQ(error_text([&] { get_product(*conn, 4040); }), "Product with ID 4040 was not found");
    // A row whose category is gone is answered by no read.
    conn->exec("PRAGMA foreign_keys = OFF");
    db::run(*conn, "UPDATE products SET category_id = 999 WHERE id = ?1", id);
    conn->exec("PRAGMA foreign_keys = ON");
    EXPECT_EQ(error_text([&] { get_product(*conn, id); }),
              fmt::format("Product with ID {} was not found", id));
    db::run(*conn, "PRAGMA foreign_keys = OFF");
    // The category is restored first, otherwise the cases below would fail as "not found" and not
    // because of their damage.
    db::run(*conn, "UPDATE products SET category_id = ?1 WHERE id = ?2", cat, id);
    conn->exec("PRAGMA foreign_keys = ON");

    // Any other failure keeps the database kind and its own text.
    struct Case {
        const char* what;
        const char* damage;
    };
    // 4294967297 is 2^32 + 1, which would become 1 and pass as true if it were cut to 32 bits. In
    // X'C328' the byte C3 opens a two-byte UTF-8 sequence, but 28 cannot continue it.
    const std::vector<Case> cases = {
        {"real in an integer column", "UPDATE products SET stock = 1.5"},
        {"blob in a text column", "UPDATE products SET name = CAST('x' AS BLOB)"},
        {"text in an integer column", "UPDATE products SET cost_price_cents = 'free'"},
        {"flag beyond 32 bits", "UPDATE products SET is_active = 4294967297"},
        {"invalid UTF-8", "UPDATE products SET name = CAST(X'C328' AS TEXT)"},
    };
    for (const auto& c : cases) {
        // Each case damages the row inside a savepoint. ROLLBACK TO undoes the change but leaves
        // the savepoint open, so RELEASE has to follow before the next round.
        conn->exec("SAVEPOINT damage");
        // Lets the damaging UPDATE through even where a CHECK constraint on the table would refuse
        // the value.
        conn->exec("PRAGMA ignore_check_constraints = ON");
        conn->exec(c.damage);
        const auto kind = catalog_test::error_kind([&] { get_product(*conn, id); });
        EXPECT_EQ(kind, core::AppError::Kind::Database) << c.what;
        EXPECT_TRUE(error_text([&] { get_product(*conn, id); }).starts_with("Database error: "))
            << c.what;
        conn->exec("ROLLBACK TO damage");
        conn->exec("RELEASE damage");
        conn->exec("PRAGMA ignore_check_constraints = OFF");
    }
    // The row reads normally again, so no damage outlived its case.
    EXPECT_EQ(get_product(*conn, id).name, "Mint");
}

}  // namespace
