/*
 * Runs whole purchases files through parsing and import against a migrated database, then checks
 * both the returned summary and the rows left in the tables. The fixture's run goes from json
 * through text and the parser, so a body meets the file checks first and the checks against stored
 * data second. Much of what is tested is about leaving nothing behind: a refused file or a dry run
 * must keep the table counts as they were. The last test compares materials read ahead of the
 * transaction with a plain read inside it.
 */
#include "application/purchase_import/import.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "application/common/helpers.hpp"
#include "application/purchase_import/file.hpp"
#include "infrastructure/persistence/sqlite.hpp"
#include "support/fixture.hpp"
#include "support/purchasing_seed.hpp"
#include "support/read_ahead.hpp"
#include "support/stock_seed.hpp"

namespace {

using nlohmann::json;
using purchase_import::PurchasesImportResultDto;
using test_support::error_text;

// The extra keys are merged over the three required ones, mostly to give a line its own packSize.
json line(const char* material, double quantity, double price, json extra = json::object()) {
    json l{{"rawMaterial", material}, {"quantity", quantity}, {"unitPriceEgp", price}};
    l.update(extra);
    return l;
}

json invoice(const char* supplier, json items, json extra = json::object()) {
    json i{{"supplier", supplier}, {"date", "2026-11-04"}, {"items", std::move(items)}};
    i.update(extra);
    return i;
}

// Tests act as an owner, whose rights the import accepts; the audit test brings in a cashier to
// see one refused.
class PurchasesImport : public test_support::MigratedFile {
protected:
    // Must stay declared before owner, because members are initialised in order of declaration and
    // owner is built from this id.
    std::int64_t owner_id = add_user("boss", "OWNER");
    auth::SessionUser owner = caller(owner_id);

    // Takes the body by value, since the format key is added to it and callers reuse theirs for a
    // second run. An error from the parser and one from the import both leave through here alike.
    PurchasesImportResultDto run(json body, bool dry_run = false) {
        body["format"] = "talvik-purchases/v1";
        const auto file = purchase_import::parse_purchases_file(body.dump());
        return purchase_import::import_purchases(*conn, file, dry_run, owner);
    }
    // Makes a real run, not a dry one, so a footprint compared afterwards shows that the refusal
    // itself undid the writes.
    std::string failure(json body) {
        return error_text([&] { run(std::move(body)); });
    }
    // Every row the import can leave behind, table by table.
    std::vector<std::int64_t> footprint() {
        std::vector<std::int64_t> out;
        for (const auto* t : {"suppliers", "raw_materials", "purchase_invoices",
                              "purchase_invoice_items", "audit_logs"}) {
            out.push_back(count(t));
        }
        // Counts alone would miss a material deleted and replaced by another; the largest id would
        // show it. COALESCE gives 0 for an empty table, where MAX is null.
        out.push_back(value("SELECT COALESCE(MAX(id), 0) FROM raw_materials"));
        return out;
    }
    // A run can warn about other things too, such as a high price, so the warnings are picked by
    // the phrase for the computed total and kept in their order.
    std::vector<std::string> stated_total_warnings(const PurchasesImportResultDto& r) {
        std::vector<std::string> out;
        for (const auto& w : r.warnings) {
            if (w.find("الإجمالي المحسوب") != std::string::npos) out.push_back(w);
        }
        return out;
    }
};

// Quantities are stored in thousandths of the base unit and costs in thousandths of a cent. Three
// packs of 700 at 440 pounds give 3 × 700 × 1000 = 2100000, and 44000 cents / 700 = 62.857 cents,
// stored as 62857. In invoice B the line's own pack size of 1000 wins over the material's 700:
// 3000000 and 44000.
TEST_F(PurchasesImport, PackSizesConvertLinesAndNewMaterialsTakeTheDefaults) {
    const auto r =
        run({{"rawMaterials",
              {{{"name", "Syrup"}, {"unit", " ml "}, {"packSize", 700}, {"category", " dairy "}}}},
             {"invoices",
              {invoice("Nour", {line("Syrup", 3, 440)}, {{"ref", "A"}}),
               invoice("Nour", {line("Syrup", 3, 440, {{"packSize", 1000}}), line("Cups", 2, 5)},
                       {{"ref", "B"}})}}});
    EXPECT_EQ(r.suppliers_created, 1u);
    EXPECT_EQ(r.raw_materials_created, 2u);
    EXPECT_EQ(r.invoices_created, 2u);
    const auto lines = [&](std::int64_t invoice_id) {
        std::vector<std::string> out;
        auto st = conn->prepare(
            "SELECT m.name, i.quantity_milli, i.unit_cost_milli_cents FROM purchase_invoice_items i "
            "JOIN raw_materials m ON m.id = i.raw_material_id WHERE i.purchase_invoice_id = ?1 "
            "ORDER BY i.id");
        st.bind(1, invoice_id);
        while (st.step()) {
            out.push_back(st.get_text(0) + " " + std::to_string(st.get_int(1)) + " " +
                          std::to_string(st.get_int(2)));
        }
        return out;
    };
    // The id is an optional, and dereferencing it relies on this having been a real run that
    // created the invoice.
    EXPECT_EQ(lines(*r.invoices[0].invoice_id), std::vector<std::string>{"Syrup 2100000 62857"});
    EXPECT_EQ(lines(*r.invoices[1].invoice_id),
              (std::vector<std::string>{"Syrup 3000000 44000", "Cups 2000 500000"}));
    EXPECT_EQ(text("SELECT category || ' ' || base_unit FROM raw_materials WHERE name = 'Syrup'"),
              "DAIRY ML");
    // Cups appears just in an invoice line, so the import creates it with default category, unit
    // and threshold. Stock and cost stay 0 although two were bought, because the invoice is a
    // draft and its goods aren't received yet.
    EXPECT_EQ(text("SELECT sku || ' ' || category || ' ' || base_unit || ' ' || "
                   "minimum_threshold_milli || ' ' || current_stock_milli || ' ' || "
                   "cost_per_base_unit_milli_cents FROM raw_materials WHERE name = 'Cups'"),
              "RM-0002 FINISHED_GOODS PCS 0 0 0");
    EXPECT_EQ(text("SELECT status FROM purchase_invoices WHERE supplier_invoice_ref = 'A'"),
              "DRAFT");
    EXPECT_EQ(r.invoices[0].supplier, "Nour");
    EXPECT_EQ(r.invoices[0].items, 1u);
    // The total is in cents and goes by packs, not base units: 3 × 440 pounds = 1320.00, or
    // 132000.
    EXPECT_EQ(r.invoices[0].total_cents, 132000);
    EXPECT_EQ(r.invoices[0].invoice_number->rfind("PO-", 0), 0u);
}

// More than one pound between the paper's total and the computed one is worth a look.
TEST_F(PurchasesImport, StatedTotalsFarFromTheComputedOneWarn) {
    // A gap of exactly 1.00 stays silent and 1.01 warns. The sign is stated minus computed, so
    // 2078.60 against 2081.10 reads -2.50, and a gap in either direction counts. An invoice
    // without a ref is named by its date.
    const auto r =
        run({{"invoices",
              {invoice("S", {line("M", 1, 100)}, {{"ref", "near"}, {"statedTotalEgp", 101}}),
               invoice("S", {line("M", 1, 100)}, {{"ref", "far"}, {"statedTotalEgp", 101.01}}),
               invoice("S", {line("N", 1, 2081.1)}, {{"statedTotalEgp", 2078.6}})}}});
    EXPECT_EQ(
        stated_total_warnings(r),
        (std::vector<std::string>{
            "الفاتورة «far» (S): الإجمالي المحسوب 100.00 ج.م والمكتوب على الورقة 101.01 ج.م "
            "(فرق 1.01). راجع الأسعار والكميات قبل الاستلام.",
            "الفاتورة بتاريخ 2026-11-04 (S): الإجمالي المحسوب 2081.10 ج.م والمكتوب على الورقة "
            "2078.60 ج.م (فرق -2.50). راجع الأسعار والكميات قبل الاستلام."}));
    // No total is stated here, so the single warning comes from the unit price of 6000 itself.
    const auto priced = run({{"invoices", {invoice("S", {line("Gold", 1, 6000)})}}});
    ASSERT_EQ(priced.warnings.size(), 1u);
    EXPECT_EQ(priced.warnings[0].rfind("الفاتورة بتاريخ 2026-11-04 (S): «Gold»: 6000.00", 0), 0u)
        << priced.warnings[0];
}

TEST_F(PurchasesImport, ARunAgainSkipsEveryReferencedInvoice) {
    const json body{{"suppliers", {{{"name", "Nour"}, {"phone", "0100"}}}},
                    {"rawMaterials", {{{"name", "Milk"}, {"unit", "ML"}, {"minimumStock", 2}}}},
                    {"invoices",
                     {invoice("Nour", {line("Milk", 2, 30)}, {{"ref", "A-1"}, {"taxEgp", 1.5}}),
                      invoice("Nour", {line("Milk", 1, 30)})}}};
    const auto first = run(body);
    EXPECT_EQ(first.invoices_created, 2u);
    // A cancelled invoice still holds its reference: the second run must skip A-1, not book it
    // afresh.
    db::run(*conn,
            "UPDATE purchase_invoices SET status = 'CANCELLED' WHERE supplier_invoice_ref = 'A-1'");
    const auto again = run(body);
    // Supplier and material are found again with the same values, and writing nothing new counts
    // as no update.
    EXPECT_EQ(again.suppliers_created + again.suppliers_updated + again.raw_materials_created +
                  again.raw_materials_updated,
              0u);
    EXPECT_EQ(again.invoices_skipped, 1u);
    EXPECT_EQ(again.invoices_created, 1u) << "an invoice without reference is created again";
    ASSERT_EQ(again.invoices.size(), 2u);
    EXPECT_TRUE(again.invoices[0].skipped);
    EXPECT_EQ(again.invoices[0].invoice_id, first.invoices[0].invoice_id);
    EXPECT_EQ(again.invoices[0].invoice_number, first.invoices[0].invoice_number);
    // A skipped invoice reports the stored invoice's total: 2 × 30 + 1.5 tax = 61.50 pounds.
    EXPECT_EQ(again.invoices[0].total_cents, 6150);
    EXPECT_EQ(again.invoices[0].reference, "A-1");
    EXPECT_FALSE(again.invoices[1].skipped);
    EXPECT_EQ(count("purchase_invoices"), 3);
}

// Being inactive blocks a supplier or material from new invoices, but not a supplier from having
// its contact fields changed. The refusal quotes the file's spelling, OLD CO, although the stored
// name is Old Co.
TEST_F(PurchasesImport, InactiveSuppliersAndMaterialsAreNamed) {
    test_support::seed_supplier(*conn, {.name = "Old Co", .is_active = false});
    test_support::seed_material(*conn, {.sku = "RM-X", .name = "Cream", .is_active = false});
    const auto r = run({{"suppliers", {{{"name", "old co"}, {"address", "Giza"}}}}});
    EXPECT_EQ(r.suppliers_updated, 1u) << "an inactive supplier's contact fields may change";
    EXPECT_EQ(failure({{"invoices", {invoice("OLD CO", {line("Milk", 1, 1)}, {{"ref", "9"}})}}}),
              "المورد «OLD CO» موقوف — فعّله الأول أو صحح الاسم في الفاتورة «9».");
    EXPECT_EQ(failure({{"invoices", {invoice("New", {line("Cream", 1, 1)})}}}),
              "الخامة «Cream» موقوفة — فعّلها الأول (الفاتورة بتاريخ 2026-11-04).");
    // The supplier New was acceptable and the fault lies in its line, so this shows that no
    // supplier survives the refused file.
    EXPECT_EQ(count("SELECT COUNT(*) FROM suppliers WHERE name = 'New'"), 0);
    test_support::seed_material(*conn, {.sku = "RM-Y", .name = "Milk", .base_unit = "ML"});
    // Stored quantities are counted in the base unit, so a file may not change it; the same unit
    // in lower case is no change.
    EXPECT_EQ(
        failure({{"rawMaterials", {{{"name", "Milk"}, {"unit", "G"}}}}}),
        "الخامة «Milk» متسجلة بوحدة ML والملف بيقول G. تغيير الوحدة بيبوظ المخزون — صحح الملف.");
    EXPECT_EQ(run({{"rawMaterials", {{{"name", "Milk"}, {"unit", "ml"}, {"category", "dairy"}}}}})
                  .raw_materials_updated,
              0u)
        << "the stored category is already DAIRY";
}

// The dry run goes first: had the real run come before it, the reference A would make the dry one
// skip the invoice and the two answers would differ.
TEST_F(PurchasesImport, ADryRunAnswersTheRealRunAndLeavesNothing) {
    const json body{
        {"suppliers", {{{"name", "Nour"}}}},
        {"rawMaterials", {{{"name", "Milk"}, {"unit", "ML"}, {"packSize", 1000}}}},
        {"invoices",
         {invoice("Nour", {line("Milk", 2, 40), line("Sugar", 1, 9000)}, {{"ref", "A"}})}}};
    const auto before = footprint();
    auto dry = run(body, true);
    EXPECT_EQ(footprint(), before);
    EXPECT_TRUE(dry.dry_run);
    auto real = run(body);
    EXPECT_FALSE(real.dry_run);
    // Works on a copy and clears what may differ between the two runs, namely the flag, the
    // invoice id and the invoice number. What is left, warnings and totals included, must be
    // equal.
    const auto without_ids = [](PurchasesImportResultDto r) {
        r.dry_run = false;
        for (auto& i : r.invoices) i.invoice_id.reset(), i.invoice_number.reset();
        return json(r);
    };
    EXPECT_EQ(without_ids(dry), without_ids(real));
    // Guards the comparison above, which two empty lists of warnings would also pass.
    EXPECT_FALSE(real.warnings.empty()) << "the dry run's warnings are the real run's";
}

TEST_F(PurchasesImport, AFailingLastInvoiceUndoesEverything) {
    const auto before = footprint();
    // Dust passes the file check, since 0.0005 alone rounds to one thousandth. Only with its pack
    // size is it too small: 0.0005 × 0.5 = 0.00025, a quarter of a thousandth, which rounds to 0.
    // The fault thus surfaces in the second invoice, after a first one with nothing wrong in it.
    EXPECT_EQ(failure({{"suppliers", {{{"name", "Nour"}}}},
                       {"invoices",
                        {invoice("Nour", {line("Milk", 1, 10)}, {{"ref", "1"}}),
                         invoice("Other", {line("Dust", 0.0005, 10, {{"packSize", 0.5}})},
                                 {{"ref", "2"}})}}}),
              "الفاتورة «2»: كمية «Dust» صغيرة أوي على حجم العبوة (0.0005 × 0.5 أقل من 0.001 "
              "من الوحدة). صحح الكمية أو حجم العبوة.");
    EXPECT_EQ(footprint(), before);
}

// The code decides which row a listed material is, and the file's name then stands for that row in
// the invoice lines. The stored name isn't overwritten, and no second material appears.
TEST_F(PurchasesImport, AMaterialFoundByItsCodeServesTheInvoiceLinesOfItsFileName) {
    const auto stored = test_support::seed_material(*conn, {.sku = "RM-9", .name = "Whole milk"});
    const auto r = run({{"rawMaterials", {{{"name", "Milk 3%"}, {"sku", "RM-9"}}}},
                        {"invoices", {invoice("Nour", {line("Milk 3%", 1, 30)})}}});
    EXPECT_EQ(r.raw_materials_created, 0u);
    EXPECT_EQ(value("SELECT raw_material_id FROM purchase_invoice_items"), stored);
    EXPECT_EQ(text("SELECT name FROM raw_materials WHERE id = " + std::to_string(stored)),
              "Whole milk");
    EXPECT_EQ(count("raw_materials"), 1);
}

// Two materials of one code would be booked on one row: the file check refuses the code, and
// lines that still meet on one material in an invoice are refused by name, in Arabic.
TEST_F(PurchasesImport, TwoMaterialsOfOneCodeAreRefusedAndNothingIsWritten) {
    const json cups = {{"name", "Cups"}, {"sku", "RM-0009"}, {"category", "PACKAGING"}};
    // The blanks around the code show that it is trimmed before codes are compared.
    const json milk = {{"name", "Milk"}, {"sku", " RM-0009 "}, {"category", "DAIRY"}};
    const json two_invoices =
        json::array({invoice("Nour", {line("Cups", 50, 2)}, {{"ref", "A-1"}}),
                     invoice("Nour", {line("Milk", 20, 30)}, {{"ref", "A-2"}})});
    // json::array states the list outright, because braces around a single json value may be taken
    // as that value instead of a list of one.
    const json one_invoice = json::array(
        {invoice("Nour", {line("Cups", 50, 2), line("Milk", 20, 30)}, {{"ref", "A-1"}})});
    const std::string same_code =
        "الكود (SKU) «RM-0009» مكرر في الملف: للخامة «Cups» وللخامة «Milk».";
    struct Case {
        const char* what;
        json body;
        std::string refusal;
    };
    // The units differ as well, yet the refusal is still the one about the code, so the file check
    // answers before units matter.
    const json milk_ml{{"name", "Milk"}, {"sku", "RM-0009"}, {"unit", "ML"}};
    const std::vector<Case> cases{
        {"in two invoices",
         json{{"rawMaterials", json::array({cups, milk})}, {"invoices", two_invoices}}, same_code},
        {"in one invoice",
         json{{"rawMaterials", json::array({cups, milk})}, {"invoices", one_invoice}}, same_code},
        {"with other units",
         json{{"rawMaterials", json::array({cups, milk_ml})}, {"invoices", two_invoices}},
         same_code},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = footprint();
        // Both modes must refuse with the same words, so that a dry run is a true preview; the
        // footprint is compared after each.
        for (const bool dry : {true, false}) {
            EXPECT_EQ(error_text([&] { run(c.body, dry); }), c.refusal) << "dry run " << dry;
            EXPECT_EQ(footprint(), before);
        }
    }

    // Letter case tells codes apart, as the stored codes do.
    const auto r = run({{"rawMaterials", {cups, json{{"name", "Milk"}, {"sku", "rm-0009"}}}},
                        {"invoices", two_invoices}});
    EXPECT_EQ(r.raw_materials_created, 2u);

    // A file material found by its code under a stored name, and a line naming that stored
    // name: both lines would be one material.
    conn->exec("DELETE FROM purchase_invoice_items; DELETE FROM purchase_invoices");
    const auto before = footprint();
    // The file check can't see this clash, as the two names differ. Paper cups reaches the stored
    // row by its code and Cups reaches the same row by its name, so the import must compare the
    // lines after resolving them.
    EXPECT_EQ(failure({{"rawMaterials", {{{"name", "Paper cups"}, {"sku", "RM-0009"}}}},
                       {"invoices",
                        {invoice("Nour", {line("Paper cups", 50, 2), line("Cups", 10, 2)},
                                 {{"ref", "B-1"}})}}}),
              "الفاتورة «B-1»: «Paper cups» و«Cups» نفس الخامة — اجمع الكمية في سطر واحد.");
    EXPECT_EQ(footprint(), before);
    // The unit refusal names what the file says beside what is stored under the code.
    EXPECT_EQ(
        failure({{"rawMaterials", {{{"name", "Milk2"}, {"sku", "RM-0009"}, {"unit", "ML"}}}}}),
        "الكود (SKU) «RM-0009» متسجل للخامة «Cups» بوحدة PCS، والملف بيقول «Milk2» بوحدة "
        "ML. تغيير الوحدة بيبوظ المخزون — صحح الملف.");
    EXPECT_EQ(footprint(), before);
}

// A code made up for one material skips the codes the file gives others, so that each keeps its
// own lines, whichever comes first and whether the lines sit in one invoice.
TEST_F(PurchasesImport, AMadeUpCodeNeverTakesOneTheFileGives) {
    const json cups = {{"name", "Cups"}};
    const json milk = {{"name", "Milk"}, {"sku", "RM-0004"}};
    for (const auto& materials : {json::array({cups, milk}), json::array({milk, cups})}) {
        SCOPED_TRACE(materials.dump());
        // Clearing the sqlite_sequence entry restarts the ids at 1, so both rounds begin from the
        // same state. The three seeded materials then take ids 1 to 3, and the next made-up code
        // would be RM-0004.
        conn->exec(
            "DELETE FROM purchase_invoice_items; DELETE FROM purchase_invoices; DELETE FROM "
            "raw_materials; DELETE FROM sqlite_sequence WHERE name = 'raw_materials'");
        for (const char* sku : {"RM-0001", "RM-0002", "RM-0003"})
            test_support::seed_material(*conn, {.sku = sku, .name = sku});
        const auto r =
            run({{"rawMaterials", materials},
                 {"invoices", {invoice("Nour", {line("Cups", 50, 2), line("Milk", 3, 30)})}}});
        EXPECT_EQ(r.raw_materials_created, 2u);
        // With Cups first, the candidate RM-0004 is promised to Milk, so the search moves on to
        // RM-0005. With Milk first, Milk is the fourth row and the candidate is RM-0005 at once.
        // Both orders must end the same.
        EXPECT_EQ(text("SELECT sku FROM raw_materials WHERE name = 'Cups'"), "RM-0005");
        EXPECT_EQ(text("SELECT sku FROM raw_materials WHERE name = 'Milk'"), "RM-0004");
        // Joining through the material id shows where the lines were booked: had both materials
        // shared a row, one name would stand twice.
        EXPECT_EQ(text("SELECT group_concat(booked, ',') FROM (SELECT m.name || '=' || "
                       "i.quantity_milli AS booked FROM purchase_invoice_items i JOIN "
                       "raw_materials m ON m.id = i.raw_material_id ORDER BY i.id)"),
                  "Cups=50000,Milk=3000");
    }
}

// The supplier is matched without regard to case and keeps its stored spelling, while the phone is
// trimmed. The search token is built from name and phone, so it has to be rewritten with the
// phone, or a search by the new number would miss the supplier.
TEST_F(PurchasesImport, APhoneSetByTheImportRewritesTheSearchKey) {
    test_support::seed_supplier(*conn, {.name = "NOUR FOODS"});
    const auto r =
        run({{"suppliers", {{{"name", "Nour Foods"}, {"phone", " 0100 "}, {"address", "Cairo"}}}}});
    EXPECT_EQ(r.suppliers_updated, 1u);
    EXPECT_EQ(text("SELECT name || '|' || phone || '|' || search_token FROM suppliers"),
              "NOUR FOODS|0100|" + helpers::search_token("NOUR FOODS", "0100"));
    // Leaving the address out of the file doesn't count as a change, so nothing is updated.
    EXPECT_EQ(run({{"suppliers", {{{"name", "Nour Foods"}, {"phone", "0100"}}}}}).suppliers_updated,
              0u);
}

TEST_F(PurchasesImport, TheAuditRowCountsWhatWasCreatedAndSkipped) {
    // Puts Nour, Milk and the reference "old" in place, so that the second run has something to
    // skip and to find again.
    run({{"invoices", {invoice("Nour", {line("Milk", 1, 1)}, {{"ref", "old"}})}}});
    mark_log();
    const auto before = audits().size();
    run({{"rawMaterials", {{{"name", "Tea"}}, {{"name", "Cups"}, {"sku", "C-1"}}}},
         {"invoices",
          {invoice("Nour", {line("Milk", 1, 1)}, {{"ref", "old"}}),
           invoice("Fresh", {line("Tea", 1, 1), line("Sugar", 1, 1)}),
           invoice("Nour", {line("Cups", 1, 1)}, {{"ref", "new"}})}}});
    const auto rows = audits();
    ASSERT_GT(rows.size(), before);
    // The three materials are Tea and Cups from the list and Sugar from a line, and the one
    // supplier is Fresh. The summary must be the last row, after those written for single records.
    EXPECT_EQ(
        rows.back(),
        (test_support::AuditRow{
            owner_id, "PURCHASES_IMPORTED", "purchases", "import",
            R"({"invoicesCreated":2,"invoicesSkipped":1,"rawMaterialsCreated":3,"suppliersCreated":1})"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE details_json = "
                    "'{\"name\":\"Cups\",\"sku\":\"C-1\",\"source\":\"import\"}'"),
              1);
    // Even a dry run, which would leave nothing behind, is refused to a user without the rights.
    const auto cashier = caller_with_screens(add_user("c", "CASHIER"), {"POS"});
    const auto file = purchase_import::parse_purchases_file(
        R"({"format":"talvik-purchases/v1","suppliers":[{"name":"X"}]})");
    EXPECT_EQ(test_support::error_kind(
                  [&] { purchase_import::import_purchases(*conn, file, true, cashier); }),
              core::AppError::Kind::AccessDenied);
}

// The stored materials read ahead of the transaction in pieces, with writes falling between the
// pieces and after the last (a rename, an activation, a material added and one removed): the
// import answers as a read inside its transaction would, the dry run and the real one alike.
TEST_F(PurchasesImport, MaterialsReadAheadAnswerAsAReadInsideTheTransaction) {
    // Holds the ids in order of creation, so stored[i] is the material first named "Stored i".
    std::vector<std::int64_t> stored;
    {
        // One transaction around 1200 inserts spares SQLite a commit for each row.
        db::Transaction tx(*conn);
        for (int i = 0; i < 1200; ++i) {
            stored.push_back(
                test_support::seed_material(*conn, {.sku = "ST-" + std::to_string(i),
                                                    .name = "Stored " + std::to_string(i),
                                                    .base_unit = "G",
                                                    .is_active = i != 20}));
        }
        tx.commit();
    }
    const auto change = [&](const std::string& sql, std::int64_t id) { db::run(*conn, sql, id); };
    // These writes land while the read is under way, so they can touch rows already read and rows
    // still to come. The import has to notice them all the same.
    const auto between_pieces = [&] {
        change("UPDATE raw_materials SET name = 'Renamed' WHERE id = ?1", stored[10]);
        change("UPDATE raw_materials SET is_active = 1 WHERE id = ?1", stored[20]);
        change("DELETE FROM raw_materials WHERE id = ?1", stored[50]);
        test_support::seed_material(*conn, {.sku = "NEW", .name = "Fresh", .base_unit = "G"});
    };
    const auto after_the_last = [&] {
        change("UPDATE raw_materials SET name = 'Late name' WHERE id = ?1", stored[1100]);
    };
    // After the writes, Renamed is stored[10], Stored 20 is active, Fresh exists and Late name is
    // stored[1100]. Stored 50 was deleted and no row is called Stored 10 any longer, so those two
    // are created anew. Renamed also gets a minimum stock of 5, the single update.
    const json body{
        {"format", "talvik-purchases/v1"},
        {"rawMaterials", {{{"name", "Renamed"}, {"unit", "G"}, {"minimumStock", 5}}}},
        {"invoices",
         {invoice("Nour", {line("Renamed", 1, 10), line("Stored 20", 2, 10),
                           line("Stored 50", 3, 10), line("Fresh", 4, 10), line("Late name", 5, 10),
                           line("Stored 1199", 6, 10), line("Stored 10", 7, 10)})}}};
    const auto text = body.dump();

    // Reading happens in prepare_purchases, through with_db and outside a transaction;
    // import_purchases then has to reconcile what was read with the table as it stands after the
    // later writes.
    const auto read_ahead = [&](bool dry_run) {
        auto prepared = test_support::read_ahead_with_writes(
            *conn,
            [&](const db::WithDb& with_db) {
                return purchase_import::prepare_purchases(text, with_db);
            },
            between_pieces, after_the_last);
        return purchase_import::import_purchases(*conn, prepared, dry_run, owner);
    };
    // Each run draws its invoice a number of its own.
    const auto numbers_left_out = [](PurchasesImportResultDto r) {
        // The flag is set alike on both sides, so that a real run can be compared with a dry one.
        // The invoice ids stay in the comparison.
        r.dry_run = true;
        for (auto& i : r.invoices) i.invoice_number.reset();
        return json(r);
    };
    // This has to come first, because its writes bring the table into the state that the plain
    // import below reads for reference.
    const auto dry = read_ahead(true);
    const auto file = purchase_import::parse_purchases_file(text);
    const auto inside =
        numbers_left_out(purchase_import::import_purchases(*conn, file, true, owner));
    EXPECT_EQ(numbers_left_out(dry), inside);
    EXPECT_EQ(dry.raw_materials_created, 2u) << json(dry).dump();
    EXPECT_EQ(dry.raw_materials_updated, 1u) << json(dry).dump();

    // Put back, then the same for real.
    change("UPDATE raw_materials SET name = 'Stored 10' WHERE id = ?1", stored[10]);
    change("UPDATE raw_materials SET is_active = 0 WHERE id = ?1", stored[20]);
    change("UPDATE raw_materials SET name = 'Stored 1100' WHERE id = ?1", stored[1100]);
    db::run(*conn, "DELETE FROM raw_materials WHERE sku = 'NEW'");
    // The real run comes last, as it is the one import here that leaves rows behind and would
    // alter a later answer.
    EXPECT_EQ(numbers_left_out(read_ahead(false)), inside);
}

}  // namespace
