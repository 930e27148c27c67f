/*
 * Creates, edits, switches off, searches and lists suppliers in a migrated database, checking
 * stored text, refusals and audit rows. The owner makes the changes through a short helper, and a
 * cashier without the purchasing screen is used once to show a refusal. Searches run over a
 * handful of names picked so that a pattern character read as a wildcard would return extra rows.
 */
#include "application/purchasing/suppliers.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fixture.hpp"

namespace {

using purchasing::CreateSupplierDto;
using purchasing::UpdateSupplierDto;
using test_support::error_text;

class Suppliers : public test_support::MigratedFile {
protected:
    std::int64_t owner_id = add_user("boss", "OWNER");
    auth::SessionUser owner = caller(owner_id);

    purchasing::SupplierDto create(CreateSupplierDto in) {
        return purchasing::create_supplier(*conn, in, owner);
    }
    // Keeps the order the listing returns, so the comparisons check order as well as which
    // suppliers match.
    std::vector<std::string> names(purchasing::ListSuppliersFilterDto filter) {
        std::vector<std::string> out;
        for (const auto& s : purchasing::list_suppliers(*conn, filter)) out.push_back(s.name);
        return out;
    }
};

TEST_F(Suppliers, CreateUpdateAndToggleWithTheirAuditRows) {
    // Text is trimmed on the way in. A field given as blanks ends up as empty text, while one not
    // given, such as email, stays absent.
    const auto s = create({.name = "  Dairy Co ", .phone = " 0100 ", .notes = "  "});
    EXPECT_EQ(s.name, "Dairy Co");
    EXPECT_EQ(s.phone, "0100");
    EXPECT_EQ(s.notes, "") << "all blanks are stored as the empty text";
    EXPECT_FALSE(s.email.has_value());
    EXPECT_TRUE(s.is_active);
    // Names are compared without regard to case, so this clashes with the stored "Dairy Co".
    EXPECT_EQ(error_text([&] { create({.name = "dairy co"}); }),
              "Supplier with name 'dairy co' already exists");
    EXPECT_EQ(error_text([&] { create({.name = "   "}); }),
              "Invalid inventory adjustment: Supplier name cannot be empty");

    const auto up = purchasing::update_supplier(
        *conn, UpdateSupplierDto{.id = s.id, .name = "DAIRY CO", .email = "a@b"}, owner);
    EXPECT_EQ(up.name, "DAIRY CO") << "its own name in another case passes";
    EXPECT_FALSE(up.phone.has_value()) << "an absent field clears the column";
    EXPECT_EQ(error_text([&] {
                  purchasing::update_supplier(*conn, UpdateSupplierDto{.id = 99, .name = "X"},
                                              owner);
              }),
              "Supplier with ID 99 was not found");
    const auto off = purchasing::set_supplier_active(*conn, s.id, false, owner);
    EXPECT_FALSE(off.is_active);
    const auto rows = audits();
    // One row each for the create, the update and the toggle; the refused calls in between wrote
    // none.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].details, R"({"name":"Dairy Co"})");
    EXPECT_EQ(rows[1].action, "UPDATE");
    EXPECT_EQ(rows[2].details, R"({"is_active":false})");
    const auto cashier = caller_with_screens(add_user("c", "CASHIER"), {"POS"});
    EXPECT_EQ(error_text([&] {
                  // The prefix compared is exactly 15 characters long, blank included, so the
                  // words after it are left open.
                  purchasing::create_supplier(*conn, {.name = "Y"}, cashier);
              }).substr(0, 15),
              "Access denied: ");
}

// Searching for "احمد" finds the name written with a hamza, and "555" finds the same supplier by
// phone. Read as wildcards, "s_r" would also match BeansXRXUs and "%" would match every supplier.
TEST_F(Suppliers, SearchMatchesNamesAndPhonesAndTakesWildcardsLiterally) {
    create({.name = "أحمد للألبان", .phone = "0100 555"});
    create({.name = "Beans_R_Us"});
    create({.name = "BeansXRXUs"});
    create({.name = "100% Juice"});
    create({.name = "Back\\Slash"});
    struct Case {
        std::string search;
        std::vector<std::string> found;
    };
    const std::vector<Case> cases{
        {"احمد", {"أحمد للألبان"}},
        {"555", {"أحمد للألبان"}},
        {"BEANS", {"Beans_R_Us", "BeansXRXUs"}},
        {"s_r", {"Beans_R_Us"}},
        {"100%", {"100% Juice"}},
        {"%", {"100% Juice"}},
        {"k\\s", {"Back\\Slash"}},
    };
    for (const auto& c : cases) EXPECT_EQ(names({.search = c.search}), c.found) << c.search;
    // A search of blanks does not filter, so the five suppliers come back.
    EXPECT_EQ(names({.search = "   "}).size(), 5u);
    EXPECT_TRUE(names({.is_active = false}).empty());
}

TEST_F(Suppliers, AStatementOfAnEmptyLedgerAndOfAnUnknownSupplier) {
    const auto s = create({.name = "Dairy Co"});
    const auto st = purchasing::get_supplier_statement(*conn, s.id);
    EXPECT_EQ(st.supplier_name, "Dairy Co");
    EXPECT_TRUE(st.entries.empty());
    // An unknown id is an error and not an empty statement, which keeps it apart from a supplier
    // with no entries.
    EXPECT_EQ(error_text([&] { purchasing::get_supplier_statement(*conn, 77); }),
              "Supplier with ID 77 was not found");
}

}  // namespace
