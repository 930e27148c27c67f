/*
 * Follows purchase invoices through their life against a migrated database: a draft is created,
 * perhaps updated, then either cancelled or received. Creating and updating price the lines and
 * write an audit entry but leave stock alone; receiving is the step that moves stock, recalculates
 * the average cost, and posts to the supplier ledger and balance. The tests read the tables back
 * after each step, and after refusals too, to show that a failed call leaves nothing half done.
 * They share one fixture with an owner, a supplier and two materials.
 */
#include "application/purchasing/invoices.hpp"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "application/purchasing/suppliers.hpp"
#include "support/fixture.hpp"
#include "support/purchasing_seed.hpp"
#include "support/stock_seed.hpp"

namespace {

using purchasing::CreatePurchaseInvoiceDto;
using purchasing::CreatePurchaseInvoiceItemDto;
using purchasing::UpdatePurchaseInvoiceDto;
using test_support::error_text;

// Members are initialised in the order written, after the base class: the owner's id must exist
// before the session user is built from it, and the connection must be ready before the seeds run.
// Milk starts with stock and a cost, beans with no stock, so a receipt can be tested both with and
// without an old average to weigh in.
class PurchaseInvoices : public test_support::MigratedFile {
protected:
    std::int64_t owner_id = add_user("boss", "OWNER");
    auth::SessionUser owner = caller(owner_id);
    std::int64_t supplier = test_support::seed_supplier(*conn, {.name = "Dairy Co"});
    // Milk in millilitres with 10 litres in stock at 15 pounds a litre (1500 milli-cents a ml).
    std::int64_t milk = test_support::seed_material(
        *conn, {.sku = "MLK", .name = "Milk", .stock_milli = 10'000'000, .cost_milli_cents = 1500});
    std::int64_t beans = test_support::seed_material(
        *conn, {.sku = "BNS", .name = "Beans", .base_unit = "G", .stock_milli = 0});

    CreatePurchaseInvoiceDto draft(std::vector<CreatePurchaseInvoiceItemDto> items) {
        return {.supplier_id = supplier, .invoice_date = "2026-03-02", .items = std::move(items)};
    }
    purchasing::PurchaseInvoiceDto create(const CreatePurchaseInvoiceDto& in) {
        return purchasing::create_purchase_invoice(*conn, in, owner);
    }
    std::string refusal(const CreatePurchaseInvoiceDto& in) {
        return error_text([&] { create(in); });
    }
    // Reads the stored column directly, so the check does not depend on what the purchasing calls
    // return.
    std::int64_t stock(std::int64_t id) {
        return value("SELECT current_stock_milli FROM raw_materials WHERE id = " +
                     std::to_string(id));
    }
    std::int64_t cost(std::int64_t id) {
        return value("SELECT cost_per_base_unit_milli_cents FROM raw_materials WHERE id = " +
                     std::to_string(id));
    }
};

TEST_F(PurchaseInvoices, ADraftIsPricedNumberedAndAudited) {
    // An item holds material, quantity, unit cost, notes and discount percent. Quantities are
    // thousandths of the base unit, so 20'000'000 is 20,000 ml, and at 160 milli-cents a ml the
    // line is worth 3200 cents.
    auto in = draft({{milk, 20'000'000, 160, " fresh ", 10.0}, {beans, 1'000'000, 40'000}});
    in.supplier_invoice_ref = "  INV-7 ";
    in.tax_cents = -500;
    in.discount_amount_cents = 100;
    const auto inv = create(in);
    EXPECT_EQ(inv.status, "DRAFT");
    EXPECT_EQ(inv.payment_status, "UNPAID");
    EXPECT_EQ(inv.supplier_name, "Dairy Co");
    EXPECT_EQ(inv.supplier_invoice_ref, "INV-7");
    EXPECT_EQ(inv.tax_cents, 0) << "a negative tax counts as none";
    // Milk 3200 less 10 % is 2880, beans 40000; the 100 cents are spread 7 and 93.
    EXPECT_EQ(inv.subtotal_cents, 43200);
    // 320 from the milk line's 10 % plus the fixed 100.
    EXPECT_EQ(inv.discount_cents, 420);
    EXPECT_EQ(inv.total_cost_cents, 42780);
    ASSERT_EQ(inv.items.size(), 2u);
    // Line totals are stored after both discounts: 2880 − 7 here, and together with the 39907 of
    // the beans they add up to the invoice total of 42780.
    EXPECT_EQ(inv.items[0].line_total_cents, 2873);
    EXPECT_EQ(inv.items[0].discount_percent, 10.0);
    EXPECT_EQ(inv.items[0].notes, "fresh");
    EXPECT_EQ(inv.items[1].line_total_cents, 39907);
    EXPECT_EQ(inv.invoice_number.substr(0, 3), "PO-");
    // The prefix is followed by 15 characters. The number is made while the test runs, so its
    // length is checked and the audit text below is built from the returned value.
    EXPECT_EQ(inv.invoice_number.size(), 18u) << inv.invoice_number;
    EXPECT_EQ(audits().back().details,
              R"({"invoice_number":")" + inv.invoice_number + R"(","total_cents":42780})");
    EXPECT_EQ(stock(milk), 10'000'000) << "a draft moves no stock";
}

TEST_F(PurchaseInvoices, CreationRefusalsWriteNothing) {
    const auto inactive = test_support::seed_supplier(*conn, {.name = "Gone", .is_active = false});
    const auto old_material =
        test_support::seed_material(*conn, {.sku = "OLD", .name = "Old", .is_active = false});
    auto with_ref = draft({{milk, 1000, 10}});
    with_ref.supplier_invoice_ref = "R1";
    // This call has to succeed: it uses up the reference R1 for the supplier, and the same input
    // is sent again in the table.
    create(with_ref);
    // Counted after the one valid invoice, so the comparison after the loop detects a row written
    // by a refused call.
    const auto before = count("purchase_invoices");
    struct Case {
        const char* what;
        CreatePurchaseInvoiceDto in;
        std::string text;
    };
    auto other_supplier = draft({{milk, 1000, 10}});
    other_supplier.supplier_id = inactive;
    auto missing_supplier = draft({{milk, 1000, 10}});
    missing_supplier.supplier_id = 999;
    // 1000 milli-units at 1000 milli-cents come to exactly one cent, so a discount of 2 is the
    // smallest that exceeds the value.
    auto big_discount = draft({{milk, 1000, 1000}});
    big_discount.discount_amount_cents = 2;
    auto huge_tax = draft({{milk, 1000, 1000}});  // a line worth one cent
    // The tax fits by itself; adding the one cent of the line is what leaves the range.
    huge_tax.tax_cents = std::numeric_limits<std::int64_t>::max();
    // Two faults in one input fix the order of the checks: the material is looked up before the
    // total is added up.
    auto huge_tax_unknown = huge_tax;
    huge_tax_unknown.items[0].raw_material_id = 4242;
    const std::vector<Case> cases{
        {"no lines", draft({}), "Purchase invoice must contain at least one item"},
        {"quantity 0", draft({{milk, 0, 10}}), "Financial amount cannot be negative"},
        {"same material twice", draft({{milk, 1, 1}, {milk, 2, 2}}),
         fmt::format("Duplicate raw material ID {} in purchase invoice items", milk)},
        {"unknown supplier", missing_supplier, "Supplier with ID 999 was not found"},
        {"inactive supplier", other_supplier,
         fmt::format("Supplier with ID {} is inactive", inactive)},
        {"reference used", with_ref,
         "Supplier invoice reference 'R1' already exists for this supplier"},
        {"discount above value", big_discount, "خصم الفاتورة أكبر من قيمتها."},
        {"unknown material", draft({{4242, 1000, 10}}), "Raw material with ID 4242 was not found"},
        {"inactive material", draft({{old_material, 1000, 10}}),
         fmt::format("Raw material '{}' is inactive", old_material)},
        {"a total that cannot be held", huge_tax,
         "Arithmetic calculation overflow: Total cost overflow"},
        {"an unknown material before the total", huge_tax_unknown,
         "Raw material with ID 4242 was not found"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal(c.in), c.text) << c.what;
    EXPECT_EQ(count("purchase_invoices"), before);
    // The draft has no lines and would be refused anyway, so getting the access text shows that
    // permission is checked before the content.
    const auto cashier = caller_with_screens(add_user("c", "CASHIER"), {"POS"});
    EXPECT_EQ(error_text([&] { purchasing::create_purchase_invoice(*conn, draft({}), cashier); }),
              "Access denied: الشاشة دي مش مفتوحة لدورك. المالك يقدر يفتحها من «المستخدمين ← "
              "الصلاحيات».");
}

TEST_F(PurchaseInvoices, AnUpdateReplacesTheLinesAndKeepsABlankDate) {
    const auto inv = create(draft({{milk, 1000, 100}, {beans, 2000, 100}}));
    // 5000 × 200 is 1,000,000, which makes exactly one cent. Milk is left out of the new lines and
    // has to disappear from the invoice.
    UpdatePurchaseInvoiceDto up{.id = inv.id, .invoice_date = "  ", .items = {{beans, 5000, 200}}};
    up.notes = "  ";
    const auto after = purchasing::update_purchase_invoice(*conn, up, owner);
    EXPECT_EQ(after.invoice_date, "2026-03-02") << "a blank date keeps the stored one";
    EXPECT_EQ(after.notes, "") << "blank notes are stored as the empty text";
    ASSERT_EQ(after.items.size(), 1u);
    EXPECT_EQ(after.items[0].raw_material_id, beans);
    EXPECT_EQ(after.total_cost_cents, 1);
    // The table holds the lines of this one invoice, so a count of 1 proves that both old rows
    // were deleted and not merely hidden from the result.
    EXPECT_EQ(count("purchase_invoice_items"), 1);
    EXPECT_EQ(audits().back().details, R"({"total_cents":1})");

    // Without a reason the audit entry keeps the key with a JSON null. Cancelling is final: the
    // update, second cancel and receipt that follow are refused, and the text names the attempted
    // step, with DRAFT_UPDATE standing for an edit.
    purchasing::cancel_purchase_invoice(*conn, inv.id, std::nullopt, owner);
    EXPECT_EQ(audits().back().details, R"({"reason":null})");
    EXPECT_EQ(error_text([&] { purchasing::update_purchase_invoice(*conn, up, owner); }),
              "Invalid purchase invoice state transition: from 'CANCELLED' to 'DRAFT_UPDATE'");
    EXPECT_EQ(error_text([&] { purchasing::cancel_purchase_invoice(*conn, inv.id, "x", owner); }),
              "Invalid purchase invoice state transition: from 'CANCELLED' to 'CANCELLED'");
    EXPECT_EQ(error_text([&] { purchasing::receive_purchase_invoice(*conn, inv.id, owner); }),
              "Invalid purchase invoice state transition: from 'CANCELLED' to 'RECEIVED'");
    EXPECT_EQ(error_text([&] { purchasing::receive_purchase_invoice(*conn, 777, owner); }),
              "Purchase invoice with ID 777 was not found");
}

TEST_F(PurchaseInvoices, ReceivingPostsStockCostLedgerAndBalanceExactlyOnce) {
    // 20 litres at 18 pounds a litre: 36000 cents.
    const auto inv = create(draft({{milk, 20'000'000, 1800}}));
    // Receiving uses the cost stored with the draft, so only the id and the user are passed. The
    // stock goes from 10 to 30 litres, and the returned invoice carries who received it and when.
    const auto got = purchasing::receive_purchase_invoice(*conn, inv.id, owner);
    EXPECT_EQ(got.status, "RECEIVED");
    EXPECT_EQ(got.received_by_user_id, owner_id);
    EXPECT_TRUE(got.received_at.has_value());
    EXPECT_EQ(stock(milk), 30'000'000);
    EXPECT_EQ(cost(milk), 1700) << "(10 l × 1500 + 20 l × 1800) / 30 l";
    // The query joins the columns into one string, so a single comparison covers type, quantity
    // change, new stock level, cost and note. The ledger is checked the same way below.
    EXPECT_EQ(text("SELECT movement_type || ' ' || quantity_delta_milli || ' ' || "
                   "balance_after_milli || ' ' || total_cost_cents || ' ' || notes FROM "
                   "raw_material_movements"),
              "PURCHASE 20000000 30000000 36000 Purchase #" + inv.invoice_number + " (Milk)");
    EXPECT_EQ(text("SELECT entry_type || ' ' || amount_cents || ' ' || balance_after_cents || "
                   "' ' || notes FROM supplier_ledger"),
              "INVOICE 36000 36000 Purchase Invoice #" + inv.invoice_number);
    EXPECT_EQ(purchasing::get_supplier(*conn, supplier).current_balance_cents, 36000);

    EXPECT_EQ(error_text([&] { purchasing::receive_purchase_invoice(*conn, inv.id, owner); }),
              fmt::format("Purchase invoice {} has already been received", inv.id));
    // The two partial unique indexes refuse a second posting even past the status guard.
    const auto dup_ledger = error_text([&] {
        // Inserting by hand goes around the status check of the receiving call. The supplier, user
        // and reference are real ones, which leaves the repeated reference as the reason for the
        // refusal.
        db::run(*conn,
                "INSERT INTO supplier_ledger (supplier_id, entry_type, amount_cents, "
                "balance_after_cents, reference_type, reference_id, user_id) VALUES (?1, "
                "'INVOICE', 1, 1, 'PURCHASE_INVOICE', ?2, ?3)",
                supplier, std::to_string(inv.id), owner_id);
    });
    // SQLite adds the column names to this message, so only its fixed part is searched for.
    EXPECT_NE(dup_ledger.find("UNIQUE constraint failed"), std::string::npos) << dup_ledger;
    const auto dup_move = error_text([&] {
        db::run(*conn,
                "INSERT INTO raw_material_movements (raw_material_id, movement_type, "
                "quantity_delta_milli, balance_after_milli, unit_cost_milli_cents, "
                "total_cost_cents, reference_type, reference_id, user_id) VALUES (?1, "
                "'PURCHASE', 1, 1, 1, 1, 'PURCHASE_INVOICE', ?2, ?3)",
                milk, std::to_string(inv.id), owner_id);
    });
    EXPECT_NE(dup_move.find("UNIQUE constraint failed"), std::string::npos) << dup_move;
    // Still one row each, so neither the second receipt nor the manual inserts left anything
    // behind.
    EXPECT_EQ(count("supplier_ledger"), 1);
    EXPECT_EQ(count("raw_material_movements"), 1);

    // A second receipt: 10 more litres at 20 pounds.
    const auto second = create(draft({{milk, 10'000'000, 2000}}));
    purchasing::receive_purchase_invoice(*conn, second.id, owner);
    EXPECT_EQ(stock(milk), 40'000'000);
    // The second receipt weighs in the already averaged 1700 and not the original 1500, and the
    // supplier balance grows by 20000 to 56000.
    EXPECT_EQ(cost(milk), 1775) << "(30 l × 1700 + 10 l × 2000) / 40 l";
    EXPECT_EQ(purchasing::get_supplier(*conn, supplier).current_balance_cents, 56000);
}

TEST_F(PurchaseInvoices, AZeroTotalInvoiceIsReceivedWithoutALedgerRow) {
    // A 100 % line discount takes the full 40000 cents off, so the net cost is 0 although a unit
    // cost was entered.
    auto in = draft({{beans, 1'000'000, 40'000, std::nullopt, 100.0}});
    const auto inv = create(in);
    ASSERT_EQ(inv.total_cost_cents, 0);
    const auto got = purchasing::receive_purchase_invoice(*conn, inv.id, owner);
    EXPECT_EQ(got.status, "RECEIVED");
    // Goods that cost nothing still count as stock; just the supplier side has nothing to post.
    EXPECT_EQ(stock(beans), 1'000'000);
    // With no earlier stock the received cost is taken over as it is, and that is the net 0, not
    // the entered 40,000.
    EXPECT_EQ(cost(beans), 0) << "posted at cost 0";
    EXPECT_EQ(count("supplier_ledger"), 0);
    EXPECT_EQ(purchasing::get_supplier(*conn, supplier).current_balance_cents, 0);
}

TEST_F(PurchaseInvoices, ABalanceBeyondTheRangeRollsTheReceiptBack) {
    const auto inv = create(draft({{milk, 1000, 1'000'000}}));
    // Puts the balance at the 64-bit maximum after the draft exists, so that adding the invoice's
    // 1000 cents cannot be held.
    db::run(*conn, "UPDATE suppliers SET current_balance_cents = ?1 WHERE id = ?2", INT64_MAX,
            supplier);
    EXPECT_EQ(error_text([&] { purchasing::receive_purchase_invoice(*conn, inv.id, owner); }),
              "Arithmetic calculation overflow: Supplier balance overflow");
    // Stock, movements and status must all be as before; a receipt kept in part would leave goods
    // counted without the matching debt, or block a later attempt through its status.
    EXPECT_EQ(stock(milk), 10'000'000);
    EXPECT_EQ(count("raw_material_movements"), 0);
    EXPECT_EQ(text("SELECT status FROM purchase_invoices"), "DRAFT");
}

TEST_F(PurchaseInvoices, ListingFiltersAndNewestFirst) {
    const auto a = create(draft({{milk, 1000, 100}}));
    const auto b = create(draft({{milk, 1000, 100}, {beans, 1000, 100}}));
    purchasing::receive_purchase_invoice(*conn, b.id, owner);
    const auto all = purchasing::list_purchase_invoices(*conn, {});
    ASSERT_EQ(all.size(), 2u);
    // Both invoices carry the same date, so the date alone cannot put the later one first.
    EXPECT_EQ(all[0].id, b.id);
    // The two lines are counted into one row; the size of 2 above shows that they do not make the
    // invoice appear twice.
    EXPECT_EQ(all[0].item_count, 2u);
    EXPECT_EQ(purchasing::list_purchase_invoices(*conn, {.status = "DRAFT"}).at(0).id, a.id);
    // The status filter is matched by exact case, and a value that fits nothing gives an empty
    // list instead of a refusal.
    EXPECT_TRUE(purchasing::list_purchase_invoices(*conn, {.status = "draft"}).empty());
    // Both ends of the date range are inclusive, so a range of a single day finds the invoices of
    // that day.
    EXPECT_EQ(purchasing::list_purchase_invoices(
                  *conn, {.from_date = "2026-03-02", .to_date = "2026-03-02"})
                  .size(),
              2u);
}

}  // namespace
