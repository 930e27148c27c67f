// The import and removal commands through the router: the session before the file, the file
// before the screen, and each command's own sentence for a refused role.

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "application/common/import_reader.hpp"
#include "support/command_calls.hpp"
#include "support/stock_seed.hpp"

namespace {

using nlohmann::json;

class ImportCommands : public test_support::CommandCalls {};

// One import command with the answers expected from it at each stage, so that a single loop can
// put the three through the same checks.
struct Command {
    const char* name;
    const char* flag;  // the boolean argument
    std::string good;  // a file that passes its checks
    // Just the start of the message for a file that does not parse; what follows it is left open.
    std::string bad_lead;
    // The code for a bad file. A refused role answers AUTH_FORBIDDEN instead, with the sentence in
    // refusal.
    std::string code;
    std::string refusal;
};

const std::vector<Command>& commands() {
    // Built once, on the first call, so the returned reference stays valid for the loops that use
    // it.
    static const std::vector<Command> all{
        {"catalog_import_menu", "replaceExisting",
         R"({"format":"talvik-menu/v1","categories":[{"name":"Hot"}]})",
         "ملف المنيو غير صالح: ", "MENU_IMPORT_ERROR", "استيراد المنيو متاح لحساب المدير فقط."},
        {"recipes_import", "dryRun",
         R"({"format":"talvik-recipes/v1","optionRecipes":[{"option":"X","items":[]}]})",
         "الملف مش مظبوط: ", "RECIPES_IMPORT_ERROR", "الاستيراد متاح للمالك والمدير فقط."},
        {"purchases_import", "dryRun",
         R"({"format":"talvik-purchases/v1","suppliers":[{"name":"Nour"}]})",
         "الملف غير صالح (JSON): ", "PURCHASES_IMPORT_ERROR", "الاستيراد متاح للمالك والمدير فقط."},
    };
    return all;
}

TEST_F(ImportCommands, SessionThenFileThenScreen) {
    const auto cashier = h.session("CASHIER");
    const auto owner = h.session("OWNER");
    for (const auto& c : commands()) {
        // The flag is true throughout, which means a replacing import for the menu and a dry run
        // for the other two.
        const auto args = [&](const std::string& token, const std::string& text) {
            return json{{"sessionToken", token}, {"json", text}, {c.flag, true}};
        };
        // Token and file are both bad here, so the code that comes back shows which is checked
        // first: the session.
        EXPECT_EQ(error(c.name, args("expired", "not json"))["code"], "AUTH_ERROR") << c.name;
        // Now the role and the file are both wrong, and the file's error wins. Only with a good
        // file does the cashier get the refusal for the role.
        const auto bad = error(c.name, args(cashier, "not json"));
        EXPECT_EQ(bad["code"], c.code) << c.name;
        // rfind with position 0 matches at the start of the text or not at all, so this is a
        // prefix test.
        EXPECT_EQ(std::string(bad["message"]).rfind(c.bad_lead, 0), 0u) << bad.dump();
        EXPECT_EQ(error(c.name, args(cashier, c.good)),
                  json({{"code", "AUTH_FORBIDDEN"}, {"message", c.refusal}}))
            << c.name;
        EXPECT_EQ(error(c.name, args(owner, ""))["code"], c.code)
            << "an empty text reaches the body";
        EXPECT_EQ(call(c.name, args(owner, c.good))["success"], true) << c.name;

        // The flag left out, null or a text rejects the call before its body.
        std::vector<json> refused_flags(3, args(owner, c.good));
        refused_flags[0].erase(c.flag);
        refused_flags[1][c.flag] = nullptr;
        // The text "true" is not converted to a boolean.
        refused_flags[2][c.flag] = "true";
        for (const auto& a : refused_flags) {
            const auto r = h.call(c.name, a);
            EXPECT_TRUE(r.rejected) << c.name << " " << a.dump();
            EXPECT_NE(r.body.find("invalid args"), std::string::npos) << r.body;
        }
    }
}

// Each import reads and checks its file before it takes the database lock: a command through
// the router completes while a file past the bound is being read, and the file is refused.
TEST_F(ImportCommands, AFilePastItsBoundIsReadBeforeTheLock) {
    const auto owner = h.session("OWNER");
    json products = json::array();
    // One more than the 2000 allowed; the suppliers below go to 5001 for their bound of 5000.
    for (int i = 0; i < 2001; ++i)
        products.push_back({{"name", fmt::format("P{}", i)}, {"priceCents", 100}});
    json materials = json::array();
    for (int i = 0; i < 2001; ++i)
        materials.push_back({{"name", fmt::format("M{}", i)}, {"unit", "G"}});
    json suppliers = json::array();
    for (int i = 0; i < 5001; ++i) suppliers.push_back({{"name", fmt::format("S{}", i)}});
    struct Case {
        const char* name;
        const char* flag;
        json file;
        std::string refusal;
    };
    const std::vector<Case> cases{
        {"catalog_import_menu",
         "replaceExisting",
         {{"format", "talvik-menu/v1"},
          {"categories", {{{"name", "Hot"}, {"products", products}}}}},
         "عدد الأصناف أكبر من الحد المسموح (2000)."},
        {"recipes_import",
         "dryRun",
         {{"format", "talvik-recipes/v1"}, {"rawMaterials", materials}},
         "الملف كبير أوي (أكتر من 2000 سطر)."},
        {"purchases_import",
         "dryRun",
         {{"format", "talvik-purchases/v1"}, {"suppliers", suppliers}},
         "الملف كبير أوي (أكتر من 5000 سطر)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // These four are shared with the import's thread through the hook, which holds references
        // to them. The import must therefore be finished and the hook cleared before this pass of
        // the loop ends.
        std::mutex m;
        std::condition_variable cv;
        bool reading = false;
        bool go = false;
        // Parks the import in the middle of its reading: it reports that it got there, then waits
        // for go. Both directions use one condition variable, and the predicates keep a wake-up
        // meant for the other side from letting anyone through.
        import_reader::set_read_hook([&] {
            std::unique_lock g(m);
            reading = true;
            cv.notify_all();
            cv.wait(g, [&] { return go; });
        });
        // The flag is false, so this is a real import and not a dry run that might have less need
        // of the lock.
        auto import =
            h.start(c.name, {{"sessionToken", owner}, {"json", c.file.dump()}, {c.flag, false}});
        {
            // Without this wait the category could be written before the import had begun to read,
            // and the test would prove nothing.
            std::unique_lock g(m);
            cv.wait(g, [&] { return reading; });
        }
        // Runs while the import is parked. If the import already held the database lock, this call
        // could not finish, and go would never be set. The command's name in the category keeps
        // the three names distinct.
        const auto written = h.call(
            "create_category",
            {{"sessionToken", owner}, {"input", {{"name", std::string("while ") + c.name}}}});
        {
            std::lock_guard g(m);
            go = true;
        }
        cv.notify_all();
        // The results are checked after the import has ended and the hook is gone, because a
        // failing ASSERT leaves the test at once and would otherwise strand the parked thread.
        const auto refused = test_support::FileRouter::wait(import);
        import_reader::set_read_hook({});
        EXPECT_FALSE(written.rejected) << written.body;
        EXPECT_EQ(json::parse(written.body)["success"], true) << written.body;
        ASSERT_FALSE(refused.rejected) << refused.body;
        EXPECT_EQ(json::parse(refused.body)["error"]["message"], c.refusal);
    }
    // One category per case; the count shows that the writes were kept, not just answered with
    // success.
    EXPECT_EQ(h.count("SELECT COUNT(*) FROM categories WHERE name LIKE 'while %'"), 3);
}

TEST_F(ImportCommands, ThePurchasesDryRunAnswersAndKeepsNothing) {
    const auto owner = h.session("OWNER");
    const std::string text =
        R"({"format":"talvik-purchases/v1","invoices":[{"supplier":"Nour","ref":"A","date":"2026-11-04",
            "items":[{"rawMaterial":"Milk","quantity":3,"unitPriceEgp":440,"packSize":700}]}]})";
    const auto dry =
        data("purchases_import", {{"sessionToken", owner}, {"json", text}, {"dryRun", true}});
    EXPECT_EQ(dry["dryRun"], true);
    EXPECT_EQ(dry["invoicesCreated"], 1);
    // The dry run counted one invoice as created, yet the table is still empty.
    EXPECT_EQ(h.count("purchase_invoices"), 0);
    const auto real =
        data("purchases_import", {{"sessionToken", owner}, {"json", text}, {"dryRun", false}});
    // Three packs at 440 EGP each, whatever the pack holds.
    const std::int64_t total_cents = 3 * 440 * 100;
    // 3 * 440 * 100 is 132000 cents. Counting the pack size of 700 as well would give 92400000.
    EXPECT_EQ(dry["invoices"][0]["totalCents"], total_cents);
    EXPECT_EQ(real["invoices"][0]["totalCents"], total_cents);
    // The identical text a second time: the invoice is still listed in the answer, marked as
    // skipped.
    const auto again =
        data("purchases_import", {{"sessionToken", owner}, {"json", text}, {"dryRun", false}});
    EXPECT_EQ(again["invoicesSkipped"], 1);
    EXPECT_EQ(again["invoices"][0]["skipped"], true);
}

TEST_F(ImportCommands, RemovalsAnswerTheirOutcomeOrTheirOwnRefusal) {
    const auto cashier = h.session("CASHIER");
    const auto owner = h.session("OWNER");
    const json refused{{"code", "AUTH_FORBIDDEN"}, {"message", "المسح للمالك أو المدير بس."}};
    // Material 5 does not exist, as the owner's call below shows, so the refusal proves that the
    // role is checked before the row is looked up.
    EXPECT_EQ(error("raw_material_remove", {{"sessionToken", cashier}, {"rawMaterialId", 5}}),
              refused);
    EXPECT_EQ(error("supplier_remove", {{"sessionToken", cashier}, {"supplierId", 5}}), refused);
    EXPECT_EQ(
        error("raw_material_remove", {{"sessionToken", owner}, {"rawMaterialId", 5}}),
        json({{"code", "REMOVE_ERROR"}, {"message", "Raw material with ID 5 was not found"}}));
    // Seeded straight through the connection, as no command is needed to create it. Nothing in
    // this test uses the material, and its removal answers DELETED.
    const auto id = test_support::seed_material(*h.conn, {.sku = "RM-1", .name = "Milk"});
    EXPECT_EQ(data("raw_material_remove", {{"sessionToken", owner}, {"rawMaterialId", id}}),
              json({{"outcome", "DELETED"}, {"message", "اتمسحت «Milk»."}}));
    // A fractional id is rejected as an argument, not cut down to 1.
    EXPECT_TRUE(
        h.call("raw_material_remove", {{"sessionToken", owner}, {"rawMaterialId", 1.5}}).rejected);
}

}  // namespace
