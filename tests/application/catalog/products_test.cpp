/*
 * Checks creating, editing and switching products, together with the traces these leave in the
 * stock ledger, the audit table and the log. Most tests start from one valid record, change a few
 * fields and compare the stored row or the exact refusal text. An edit is built from a product
 * that was read back, since an update writes the full record. Triggers that spoil or refuse a
 * write force failures midway, to show that a create or a stock edit either takes effect
 * completely or leaves nothing.
 */
#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "application/catalog/catalog_fixture.hpp"
#include "application/catalog/categories.hpp"
#include "application/catalog/product_read.hpp"
#include "application/catalog/products.hpp"

namespace {

using namespace catalog;
using catalog_test::error_text;

class Products : public catalog_test::CatalogDb {
protected:
    Products() { cat = create_category(*conn, {.name = "Coffee"}, owner).id; }

    // A valid record without a barcode. It can be created repeatedly, because names need not be
    // unique and missing barcodes do not collide.
    CreateProductDto latte() const {
        return {.category_id = cat,
                .name = "Café Latte",
                .barcode = std::nullopt,
                .cost_price_cents = 1500,
                .selling_price_cents = 4500,
                .stock = 3};
    }

    // An update overwrites each of these columns, so an edit has to carry the current values for
    // whatever should stay the same. The category name and the search token are left out: the
    // first belongs to the category, and the second is rebuilt when the product is saved.
    UpdateProductDto edit_of(const ProductDto& p) const {
        return {.id = p.id,
                .category_id = p.category_id,
                .name = p.name,
                .barcode = p.barcode,
                .cost_price_cents = p.cost_price_cents,
                .selling_price_cents = p.selling_price_cents,
                .stock = p.stock,
                .track_inventory = p.track_inventory,
                .is_active = p.is_active,
                .is_available_online = p.is_available_online,
                .online_description = p.online_description,
                .online_image_url = p.online_image_url};
    }

    // The members follow the column order of the SELECT in movements(), which fills them by
    // position. Reordering one side without the other would mix up fields of the same type without
    // a compile error.
    struct Movement {
        std::int64_t product_id, delta, balance, unit_cost;
        std::string type, ref_type, ref_id, notes;
        std::int64_t user_id;
        std::string created_at;
    };
    // Sorted by id, so the first element is the oldest movement and later edits are appended after
    // it.
    std::vector<Movement> movements() {
        std::vector<Movement> out;
        auto st = conn->prepare(
            "SELECT product_id, quantity_delta, balance_after, unit_cost_cents, movement_type, "
            "reference_type, reference_id, notes, user_id, created_at FROM inventory_movements "
            "ORDER BY id");
        while (st.step()) {
            out.push_back({st.get_int(0), st.get_int(1), st.get_int(2), st.get_int(3),
                           st.get_text(4), st.get_text(5), st.get_text(6), st.get_text(7),
                           st.get_int(8), st.get_text(9)});
        }
        return out;
    }

    std::int64_t cat = 0;
};

TEST_F(Products, CreateStoresDefaultsTrimmedNameAndTokenAndAnswersTheRow) {
    auto in = latte();
    in.name = "  Café Latte ";
    in.barcode = "AB12";
    const auto p = create_product(*conn, in, clerk);
    EXPECT_GT(p.id, 0);
    EXPECT_EQ(p.category_id, cat);
    EXPECT_EQ(p.category_name, "Coffee");
    EXPECT_EQ(p.name, "Café Latte");
    EXPECT_EQ(p.barcode, "AB12");
    EXPECT_EQ(p.cost_price_cents, 1500);
    EXPECT_EQ(p.selling_price_cents, 4500);
    EXPECT_EQ(p.stock, 3);
    EXPECT_TRUE(p.track_inventory);
    EXPECT_TRUE(p.is_active);
    EXPECT_FALSE(p.is_available_online);
    EXPECT_EQ(p.online_description, std::nullopt);
    EXPECT_EQ(p.online_image_url, std::nullopt);
    // The token is the trimmed name in lower case, a blank, and then the barcode with its case
    // unchanged.
    EXPECT_EQ(p.search_token, "café latte AB12");
    // The input has no field for this threshold, so the 5 is a default.
    EXPECT_EQ(count("SELECT low_stock_threshold FROM products"), 5);
    EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_movements"), 0);  // creation is no movement
    EXPECT_EQ(log_summary().back(),
              (std::vector<std::string>{"INFO", "ProductService", "create",
                                        fmt::format("Created product: Café Latte (ID {})", p.id)}));
}

TEST_F(Products, CreateAndUpdateRefusalsCarryExactTexts) {
    // Takes the barcode "DUP", so that the "barcode taken" case below has something to collide
    // with.
    create_product(
        *conn,
        [&] {
            auto in = latte();
            in.barcode = "DUP";
            return in;
        }(),
        owner);
    // The product that the update half of the loop tries to edit. Its creation is logged too, so
    // the log size is taken only after it.
    const auto base = create_product(*conn, latte(), owner);
    const auto logged = log_lines().size();
    // Each case starts from a fresh valid record and changes only what its function touches, so
    // the refusal can be traced to that change.
    auto with = [&](std::function<void(CreateProductDto&)> f) {
        auto in = latte();
        f(in);
        return in;
    };
    struct Case {
        const char* what;
        CreateProductDto input;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"blank name", with([](auto& p) { p.name = " \n "; }),
         "Database error: Product name cannot be empty"},
        {"selling 0", with([](auto& p) { p.selling_price_cents = 0; }),
         "Financial amount cannot be negative"},
        {"cost -1", with([](auto& p) { p.cost_price_cents = -1; }),
         "Financial amount cannot be negative"},
        {"stock -1", with([](auto& p) { p.stock = -1; }), "Financial amount cannot be negative"},
        {"selling above cap", with([](auto& p) { p.selling_price_cents = 100'000'001; }),
         catalog_test::kPriceTooHigh},
        {"cost above cap", with([](auto& p) { p.cost_price_cents = 100'000'001; }),
         catalog_test::kPriceTooHigh},
        {"name error wins over price", with([](auto& p) {
             p.name = "";
             p.selling_price_cents = 200'000'000;
         }),
         "Database error: Product name cannot be empty"},
        {"price error wins over category", with([](auto& p) {
             p.category_id = 999;
             p.cost_price_cents = 100'000'001;
         }),
         catalog_test::kPriceTooHigh},
        {"unknown category", with([](auto& p) { p.category_id = 999; }),
         "Category 999 is inactive"},
        {"barcode taken", with([](auto& p) { p.barcode = "DUP"; }),
         "Database error: UNIQUE constraint failed: products.barcode"},
        {"plain http picture", with([](auto& p) { p.online_image_url = "http://x.test/a.png"; }),
         "رابط الصورة يجب أن يبدأ بـ https://"},
        {"other scheme", with([](auto& p) { p.online_image_url = "javascript:alert(1)"; }),
         "رابط الصورة يجب أن يبدأ بـ https://"},
        {"scheme only", with([](auto& p) { p.online_image_url = "https://"; }),
         "رابط الصورة يجب أن يبدأ بـ https://"},
        {"empty picture", with([](auto& p) { p.online_image_url = ""; }),
         "رابط الصورة يجب أن يبدأ بـ https://"},
        {"leading blank", with([](auto& p) { p.online_image_url = " https://x.test/a.png"; }),
         "رابط الصورة يجب أن يبدأ بـ https://"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_text([&] { create_product(*conn, c.input, owner); }), c.text) << c.what;
        // The same record as an edit of an existing product, where the check applies.
        if (c.input.category_id == cat && c.input.barcode != std::optional<std::string>("DUP")) {
            // Cases with another category or the taken barcode do not get here. For an unknown
            // category an update reports a foreign key failure instead of the text expected from
            // create, and neither field is copied into the edit.
            UpdateProductDto up = edit_of(base);
            up.name = c.input.name;
            up.selling_price_cents = c.input.selling_price_cents;
            up.cost_price_cents = c.input.cost_price_cents;
            up.stock = c.input.stock;
            up.online_image_url = c.input.online_image_url;
            EXPECT_EQ(error_text([&] { update_product(*conn, up, owner); }), c.text)
                << "update: " << c.what;
        }
    }
    EXPECT_EQ(error_text([&] { create_product(*conn, latte(), cashier); }),
              catalog_test::kScreenDenied);
    EXPECT_EQ(error_text([&] { update_product(*conn, edit_of(base), cashier); }),
              catalog_test::kScreenDenied);
    EXPECT_EQ(error_text([&] { set_product_active(*conn, base.id, false, cashier); }),
              catalog_test::kScreenDenied);
    // The two rows are the "DUP" product and the base product; refused calls added none.
    EXPECT_EQ(count("SELECT COUNT(*) FROM products"), 2);
    EXPECT_EQ(log_lines().size(), logged);
}

TEST_F(Products, PriceCapAllowsTheBoundItself) {
    auto in = latte();
    // Both prices sit exactly on the cap, which is allowed; 100'000'001 is refused in the test
    // above. The stock is a plain large value that must also pass.
    in.selling_price_cents = 100'000'000;
    in.cost_price_cents = 100'000'000;
    in.stock = 5'000'000;
    const auto p = create_product(*conn, in, owner);
    EXPECT_EQ(p.selling_price_cents, 100'000'000);
    auto up = edit_of(p);
    // Zero is a valid cost, unlike a zero selling price.
    up.cost_price_cents = 0;
    update_product(*conn, up, owner);
    EXPECT_EQ(get_product(*conn, p.id).cost_price_cents, 0);
}

TEST_F(Products, OptionalFieldsAndAcceptedPictureAddresses) {
    auto in = latte();
    in.track_inventory = false;
    in.is_available_online = true;
    // The description keeps its surrounding blanks, while the name is trimmed.
    in.online_description = "  كريمي ";
    // The scheme is accepted in capitals, and the address is stored as given, not lowered.
    in.online_image_url = "HTTPS://cdn.test/latte.png";
    in.barcode = "";  // not from the page: stored as given, adds nothing to the token
    const auto p = create_product(*conn, in, owner);
    EXPECT_FALSE(p.track_inventory);
    EXPECT_TRUE(p.is_available_online);
    EXPECT_EQ(p.online_description, "  كريمي ");
    EXPECT_EQ(p.online_image_url, "HTTPS://cdn.test/latte.png");
    EXPECT_EQ(p.barcode, "");
    EXPECT_EQ(p.search_token, "café latte");
    // An empty barcode is a real value to the UNIQUE constraint, so a second one collides. NULL
    // barcodes do not collide in SQLite, which is why the two products created after this can
    // coexist.
    EXPECT_EQ(error_text([&] {
                  auto again = latte();
                  again.barcode = "";
                  create_product(*conn, again, owner);
              }),
              "Database error: UNIQUE constraint failed: products.barcode");
    // Two products without a barcode, same name, coexist.
    create_product(*conn, latte(), owner);
    create_product(*conn, latte(), owner);
    // An inactive category still takes products.
    const auto off = create_category(*conn, {.name = "Off"}, owner);
    update_category(*conn, {.id = off.id, .name = "Off", .is_active = false}, owner);
    auto in_off = latte();
    in_off.category_id = off.id;
    EXPECT_EQ(create_product(*conn, in_off, owner).category_name, "Off");
}

TEST_F(Products, FailedReadBackLeavesNoProductBehind) {
    // A row the reader refuses (its name stored as a blob) makes the read-back fail.
    conn->exec(
        "CREATE TRIGGER spoil AFTER INSERT ON products BEGIN "
        "UPDATE products SET name = CAST(name AS BLOB) WHERE id = NEW.id; END");
    // Taken before the failing call, to show that a create whose read-back fails writes no log
    // line either.
    const auto logged = log_lines().size();
    const auto text = error_text([&] { create_product(*conn, latte(), owner); });
    EXPECT_TRUE(text.starts_with("Database error: ")) << text;
    // The insert itself succeeded, so a count of 0 means it was rolled back when reading the row
    // failed.
    EXPECT_EQ(count("SELECT COUNT(*) FROM products"), 0);
    EXPECT_EQ(log_lines().size(), logged);
    conn->exec("DROP TRIGGER spoil");
    // The same call works once the trigger is gone, so the failure did not leave the connection
    // stuck in a half-finished transaction.
    EXPECT_EQ(create_product(*conn, latte(), owner).name, "Café Latte");
}

TEST_F(Products, StockEditWritesOneLedgerRowAndAuditRowTogether) {
    const auto p = create_product(*conn, latte(), clerk);  // stock 3
    auto up = edit_of(p);
    // Going from 3 to 5 must give a delta of 2 and a balance of 5.
    up.stock = 5;
    up.cost_price_cents = 1700;
    update_product(*conn, up, clerk);
    auto m = movements();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].product_id, p.id);
    EXPECT_EQ(m[0].type, "ADJUSTMENT");
    EXPECT_EQ(m[0].delta, 2);
    EXPECT_EQ(m[0].balance, 5);
    // The movement carries the cost from this same edit, 1700, not the 1500 stored before it.
    EXPECT_EQ(m[0].unit_cost, 1700);
    EXPECT_EQ(m[0].ref_type, "PRODUCT_EDIT");
    EXPECT_EQ(m[0].ref_id, std::to_string(p.id));
    EXPECT_EQ(m[0].notes, "تعديل المخزون من شاشة الصنف");
    EXPECT_EQ(m[0].user_id, clerk.user_id);
    // Four digits for the year, five two-digit fields and five separators make 19 characters.
    // Index 10 is the blank between date and time.
    ASSERT_EQ(m[0].created_at.size(), 19u);  // "%Y-%m-%d %H:%M:%S"
    EXPECT_EQ(m[0].created_at[10], ' ');

    auto audit = conn->prepare(
        "SELECT user_id, action, entity, entity_id, details_json, created_at FROM audit_logs");
    ASSERT_TRUE(audit.step());
    EXPECT_EQ(audit.get_int(0), clerk.user_id);
    EXPECT_EQ(audit.get_text(1), "STOCK_EDITED");
    EXPECT_EQ(audit.get_text(2), "product");
    EXPECT_EQ(audit.get_text(3), std::to_string(p.id));
    EXPECT_EQ(audit.get_text(4), R"({"after":5,"before":3})");
    // The ledger row and the audit row must carry the same time text. Reading the clock separately
    // for each could put them a second apart.
    EXPECT_EQ(audit.get_text(5), m[0].created_at);
    // No second row: one stock edit leaves exactly one audit entry.
    EXPECT_FALSE(audit.step());

    // The edit still says 5 from the previous round and now goes to 0. The delta of -5 is measured
    // from the stored stock, not from the 3 the product was created with.
    up.stock = 0;
    update_product(*conn, up, clerk);
    m = movements();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[1].delta, -5);
    EXPECT_EQ(m[1].balance, 0);
    EXPECT_EQ(get_product(*conn, p.id).stock, 0);
    EXPECT_EQ(log_summary().back(),
              (std::vector<std::string>{"INFO", "ProductService", "update",
                                        fmt::format("Updated product ID {}", p.id)}));
}

TEST_F(Products, UnchangedStockWritesNoLedgerRowButRewritesEveryColumn) {
    auto in = latte();
    in.barcode = "B1";
    in.online_description = "d";
    in.online_image_url = "https://x.test/p.png";
    const auto p = create_product(*conn, in, owner);
    // The stock is copied unchanged while nearly everything else differs, so a movement or an
    // audit row could only come from treating another change as a stock edit.
    auto up = edit_of(p);
    up.name = " Flat White ";
    // An empty optional in an edit clears the column; it does not mean "leave as it is".
    up.barcode = std::nullopt;
    up.online_description = std::nullopt;
    up.online_image_url = std::nullopt;
    up.is_active = false;
    up.track_inventory = false;
    up.is_available_online = true;
    update_product(*conn, up, owner);
    EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_movements"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs"), 0);
    const auto after = get_product(*conn, p.id);
    EXPECT_EQ(after.name, "Flat White");
    EXPECT_EQ(after.barcode, std::nullopt);
    EXPECT_EQ(after.online_description, std::nullopt);
    EXPECT_EQ(after.online_image_url, std::nullopt);
    EXPECT_FALSE(after.is_active);
    EXPECT_FALSE(after.track_inventory);
    EXPECT_TRUE(after.is_available_online);
    // The token is rebuilt from the new name, and the removed barcode "B1" is gone from it.
    EXPECT_EQ(after.search_token, "flat white");
}

TEST_F(Products, StockEditIsAllOrNothing) {
    const auto p = create_product(*conn, latte(), owner);
    // The trigger makes the audit insert fail, so the edit breaks partway through its writes.
    conn->exec(
        "CREATE TRIGGER no_audit BEFORE INSERT ON audit_logs BEGIN "
        "SELECT RAISE(ABORT, 'audit refused'); END");
    auto up = edit_of(p);
    up.stock = 9;
    up.name = "Renamed";
    EXPECT_EQ(error_text([&] { update_product(*conn, up, owner); }),
              "Database error: audit refused");
    // The ledger row, the new stock and the new name must all be undone along with the refused
    // audit row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_movements"), 0);
    const auto after = get_product(*conn, p.id);
    EXPECT_EQ(after.stock, 3);
    EXPECT_EQ(after.name, "Café Latte");
}

TEST_F(Products, UpdateAndSetActiveOfMissingProductOrCategory) {
    const auto p = create_product(*conn, latte(), owner);
    // A complete, valid edit whose only fault is the id, so the refusal can only be about the
    // missing product.
    auto missing = edit_of(p);
    missing.id = 777;
    EXPECT_EQ(error_text([&] { update_product(*conn, missing, owner); }),
              "Database error: Product not found");
    EXPECT_EQ(error_text([&] { set_product_active(*conn, 777, true, owner); }),
              "Database error: Product not found");
    auto bad_cat = edit_of(p);
    bad_cat.category_id = 999;
    // The changed stock would call for a movement of 7, so the empty ledger below shows that the
    // foreign key failure undid the whole edit.
    bad_cat.stock = 10;
    EXPECT_EQ(error_text([&] { update_product(*conn, bad_cat, owner); }),
              "Database error: FOREIGN KEY constraint failed");
    EXPECT_EQ(get_product(*conn, p.id).category_id, cat);
    EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_movements"), 0);
}

TEST_F(Products, SetActiveSwitchesAndLogsEvenWhenUnchanged) {
    const auto p = create_product(*conn, latte(), owner);
    set_product_active(*conn, p.id, false, clerk);
    EXPECT_FALSE(get_product(*conn, p.id).is_active);
    // The product is already inactive. The call still succeeds and still writes its log line.
    set_product_active(*conn, p.id, false, clerk);
    set_product_active(*conn, p.id, true, owner);
    EXPECT_TRUE(get_product(*conn, p.id).is_active);
    const auto lines = log_summary();
    ASSERT_GE(lines.size(), 3u);
    // Each of the three calls above logged one line, so the third from the end belongs to the
    // first call.
    EXPECT_EQ(lines[lines.size() - 3],
              (std::vector<std::string>{"INFO", "ProductService", "set_active",
                                        fmt::format("Set active=false for product ID {}", p.id)}));
    EXPECT_EQ(lines.back()[3], fmt::format("Set active=true for product ID {}", p.id));
}

}  // namespace
