/*
 * Checks saving the store settings: who may save, which inputs are refused and with which text,
 * what lands in the table and in the audit log, and what the call returns. A test fills an input
 * record, calls the update with one of the fixture's users, then compares the settings rows, the
 * audit rows and the returned record. An optional field left unset means the stored value stays,
 * while an empty text is a value to store. The settings rows and the audit row share one time and
 * are written together or not at all.
 */
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "application/common/helpers.hpp"
#include "application/customers/whatsapp.hpp"
#include "application/store_settings/settings.hpp"
#include "core/app_error.hpp"
#include "store_settings_fixture.hpp"

namespace {

using nlohmann::json;
using store_settings::UpdateStoreSettingsDto;
using store_settings::WaTemplatesDto;
using store_settings_test::SettingsDb;

// `n` counts repetitions, not bytes. `repeat("م", 101)` is 101 characters but 202 bytes, which
// lets the tests show that length limits count characters.
std::string repeat(std::string_view unit, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += unit;
    return s;
}

// A valid input with only the required texts; every optional field stays unset. Tests change
// single fields on top of it, so it must itself pass all checks.
UpdateStoreSettingsDto base_input() {
    UpdateStoreSettingsDto in;
    in.store_name = "My Café";
    in.store_phone = "0100";
    in.store_address = "Main St";
    in.receipt_header = "Hi";
    in.receipt_footer = "Bye";
    return in;
}

// The texts differ from one another because a save drops duplicates; repeated texts could not show
// reliably that the count limit was reached.
std::vector<std::string> distinct_presets(std::size_t n) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back("note " + std::to_string(i));
    return out;
}

class StoreSettingsUpdateTest : public SettingsDb {
protected:
    // The member order matches the column order of the query in `audits()`, which fills the struct
    // by position. Change both together.
    struct Audit {
        std::int64_t user_id;
        std::string action, entity, entity_id, details_json, created_at;
    };

    // Ordered by id, so `back()` is the row of the latest save when a test saves several times.
    std::vector<Audit> audits() {
        std::vector<Audit> out;
        auto st = conn->prepare(
            "SELECT user_id, action, entity, entity_id, details_json, created_at FROM audit_logs "
            "WHERE action = 'SETTINGS_UPDATE' ORDER BY id");
        while (st.step()) {
            out.push_back({st.get_int(0), st.get_text(1), st.get_text(2), st.get_text(3),
                           st.get_text(4), st.get_text(5)});
        }
        return out;
    }
};

// `change` spoils a valid input in place and `display` is the full error text expected. The caller
// is the owner unless `as_manager` is set.
struct RefusalCase {
    const char* name;
    std::function<void(UpdateStoreSettingsDto&)> change;
    const char* display;
    bool as_manager = false;
};

TEST_F(StoreSettingsUpdateTest, RefusalsInCheckOrderWithTheirExactTextsWriteNothing) {
    const char* kOwnerOnly = "Access denied: Owner privilege required for this operation";
    const char* kName = "Database error: Store name must be between 1 and 100 characters";
    const char* kPhone = "الرقم لازم يكون أرقام بس (ممكن + أو مسافات)، ومش أطول من 30.";
    const char* kWalletOwner = "اسم صاحب المحفظة طويل (أقصى 40 حرف).";
    const char* kMode = "اختيار ملاحظات الأصناف مش معروف.";
    const char* kPresetLong = "الملاحظة الجاهزة طويلة (أقصى 30 حرف).";
    const char* kPresetCount = "أقصى عدد للملاحظات الجاهزة 24.";
    const char* kLogo = "صورة اللوجو مش سليمة. ارفعها تاني.";
    const char* kQrUrl = "لينك الـ QR طويل (أقصى 300 حرف).";
    const char* kQrLabel = "الكلام تحت الـ QR طويل (أقصى 40 حرف).";
    const char* kTemplate = "رسالة الواتساب طويلة (أقصى 600 حرف).";
    const char* kShift = "اختيار الأصناف في تقرير الوردية مش معروف.";
    const char* kType = "نوع المحل لازم يكون كافيه أو مطعم.";

    // Cases with two faults fix the order of the checks, because only the first fault is reported:
    // the role comes before the name, the name before the phone, the phone before the business
    // type. A name made of spaces, a tab and a no-break space counts as empty. Out-of-range caps
    // are echoed as plain decimals, so 1e21 appears with all its zeros and no exponent.
    const RefusalCase cases[] = {
        {"manager, every field valid", [](auto&) {}, kOwnerOnly, true},
        {"manager, invalid name: role first", [](auto& in) { in.store_name = ""; }, kOwnerOnly,
         true},
        {"empty name", [](auto& in) { in.store_name = ""; }, kName},
        {"white-space name", [](auto& in) { in.store_name = " \u00a0\t "; }, kName},
        {"101 characters", [](auto& in) { in.store_name = repeat("م", 101); }, kName},
        {"name before phone",
         [](auto& in) {
             // Both fields are bad, and the name's text has to win.
             in.store_name = "";
             in.whatsapp_number = "x";
         },
         kName},
        {"Arabic-Indic digits", [](auto& in) { in.whatsapp_number = "٠١٠٠"; }, kPhone},
        {"31 digits", [](auto& in) { in.whatsapp_number = repeat("1", 31); }, kPhone},
        {"wallet letters", [](auto& in) { in.wallet_number = "12a"; }, kPhone},
        {"phone before business type",
         [](auto& in) {
             // The wallet number is held to the phone rule and is checked ahead of the business
             // type.
             in.wallet_number = "a";
             in.business_type = "x";
         },
         kPhone},
        {"wallet owner 41", [](auto& in) { in.wallet_owner_name = repeat("ن", 41); }, kWalletOwner},
        {"cap 100.5", [](auto& in) { in.cashier_max_discount_percent = 100.5; },
         "Invalid discount: Discount percentage must be between 0 and 100, received: 100.5"},
        {"cap 150", [](auto& in) { in.cashier_max_discount_percent = 150.0; },
         "Invalid discount: Discount percentage must be between 0 and 100, received: 150"},
        {"cap -0.5", [](auto& in) { in.cashier_max_discount_percent = -0.5; },
         "Invalid discount: Discount percentage must be between 0 and 100, received: -0.5"},
        {"cap 1e21", [](auto& in) { in.cashier_max_discount_percent = 1e21; },
         "Invalid discount: Discount percentage must be between 0 and 100, received: "
         "1000000000000000000000"},
        {"mode lower case", [](auto& in) { in.item_notes_mode = "bar"; }, kMode},
        {"25 presets", [](auto& in) { in.item_note_presets = distinct_presets(25); }, kPresetCount},
        {"length before count",
         [](auto& in) {
             // 29 short presets plus one of 31 characters make 30, which breaks both the limit of
             // 24 entries and the limit of 30 characters. The length text is the one reported.
             auto p = distinct_presets(29);
             p.push_back(repeat("س", 31));
             in.item_note_presets = p;
         },
         kPresetLong},
        {"preset before logo",
         [](auto& in) {
             in.item_note_presets = std::vector<std::string>{repeat("س", 31)};
             in.receipt_logo = "bad";
         },
         kPresetLong},
        {"logo one byte short",
         [](auto& in) { in.receipt_logo = R"({"w":8,"h":2,"data":"/w=="})"; }, kLogo},
        {"logo not JSON", [](auto& in) { in.receipt_logo = "logo.png"; }, kLogo},
        {"QR link 301", [](auto& in) { in.receipt_qr_url = repeat("u", 301); }, kQrUrl},
        {"QR caption 41", [](auto& in) { in.receipt_qr_label = repeat("q", 41); }, kQrLabel},
        {"template 601",
         [](auto& in) { in.wa_templates = WaTemplatesDto{.reward = repeat("ر", 601)}; }, kTemplate},
        {"template 599 between two spaces",
         [](auto& in) {
             // 599 letters and two spaces make 601 characters, so a template is measured as sent,
             // before trimming. The store name differs: its outer spaces are removed before it is
             // counted.
             in.wa_templates = WaTemplatesDto{.balance = " " + repeat("ب", 599) + " "};
         },
         kTemplate},
        {"shift items lower case", [](auto& in) { in.shift_report_items = "items"; }, kShift},
        {"business type mixed case", [](auto& in) { in.business_type = "Devu"; }, kType},
        {"business type empty", [](auto& in) { in.business_type = " "; }, kType},
    };

    // A cap other than the default 15 makes an unwanted reset to the default visible in the
    // comparison with `before`.
    put("cashier_max_discount_percent", "12");
    const auto before = rows();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = base_input();
        c.change(in);
        try {
            store_settings::update_store_settings(*conn, in, c.as_manager ? manager : owner);
            // Unlike `FAIL()`, this does not leave the test, so the remaining cases still run.
            ADD_FAILURE() << "expected a refusal";
        } catch (const core::AppError& e) {
            EXPECT_EQ(e.fmt(), c.display);
        }
        // The comparison includes each row's `updated_at`, so rewriting a row with the same value
        // would be noticed as well.
        EXPECT_EQ(rows(), before);
        // Counts audit rows of any action: a refused save must not leave a trace of another kind
        // either.
        EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs"), 0);
    }
    try {
        store_settings::update_store_settings(*conn, base_input(), cashier);
        ADD_FAILURE() << "a cashier must be refused";
    } catch (const core::AppError& e) {
        EXPECT_EQ(e.kind(), core::AppError::Kind::AccessDenied);
    }
}

TEST_F(StoreSettingsUpdateTest, RequiredTextsOnlyWriteFiveKeysAndTheAuditRow) {
    // The three optional settings get an old stamp, so that any write to them during the save
    // would show as a newer time.
    put("cashier_max_discount_percent", "12", "2024-01-01 00:00:00");
    put("upsell_enabled", "0", "2024-01-01 00:00:00");
    put("business_type", "RESTAURANT", "2024-01-01 00:00:00");
    auto in = base_input();
    // 104 characters as sent, 100 after trimming. That is exactly the upper limit and is accepted.
    in.store_name = "  " + repeat("م", 100) + "  ";
    const auto result = store_settings::update_store_settings(*conn, in, owner);

    const auto after = rows();
    const auto audit = audits();
    ASSERT_EQ(audit.size(), 1u);
    // The audit row's time serves as the reference, since the moment of the save is not known to
    // the test in advance.
    const auto& time = audit[0].created_at;
    for (const char* key :
         {"store_name", "store_phone", "store_address", "receipt_header", "receipt_footer"}) {
        EXPECT_EQ(after.at(key).updated_at, time) << key;
    }
    EXPECT_EQ(after.at("store_name").value, repeat("م", 100));
    for (const char* key : {"cashier_max_discount_percent", "upsell_enabled", "business_type"}) {
        EXPECT_EQ(after.at(key).updated_at, "2024-01-01 00:00:00") << key;
    }
    // Five rows from the save and the three put in above: an optional field left out of the input
    // does not create a row.
    EXPECT_EQ(after.size(), 8u);
    EXPECT_EQ(audit[0].user_id, owner.user_id);
    EXPECT_EQ(audit[0].action, "SETTINGS_UPDATE");
    EXPECT_EQ(audit[0].entity, "store_settings");
    EXPECT_EQ(audit[0].entity_id, "1");
    // Optional fields that were not sent are logged as null, even though the table holds a cap and
    // a business type. The log shows what was sent, not the resulting state.
    EXPECT_EQ(audit[0].details_json,
              R"({"address":"Main St","businessType":null,"cashierMaxDiscountPercent":null,)"
              R"("phone":"0100","storeName":")" +
                  repeat("م", 100) + R"("})");
    // The read-back: stored values, untouched keys and the last row's stamp.
    EXPECT_EQ(result.cashier_max_discount_percent, 12.0);
    EXPECT_FALSE(result.upsell_enabled);
    EXPECT_EQ(result.business_type, "RESTAURANT");
    EXPECT_EQ(result.receipt_footer, "Bye");
    // The row read last was not part of this save, so the record reports a time older than the
    // save itself.
    EXPECT_EQ(result.updated_at, "2024-01-01 00:00:00");
}

// Sends every field at once, many with outer spaces, and follows each into its stored text, the
// audit row and the returned record.
TEST_F(StoreSettingsUpdateTest, EveryFieldIsStoredInItsTextFormWithOneSettingsTime) {
    const std::string logo = R"({"w":9,"h":2,"data":"gACAAA=="})";
    auto in = base_input();
    in.store_name = "  TALVIK Café  ";
    in.store_phone = " 0100 ";
    in.cashier_max_discount_percent = 12.5;
    // Only the outer spaces go; the plus sign, the inner spaces and the hyphen are stored as
    // typed.
    in.whatsapp_number = " +20 100-123 4567 ";
    // Set but empty, which differs from unset: the row is written with an empty text.
    in.wallet_number = "";
    in.wallet_owner_name = " Omar ";
    in.item_notes_mode = " BAR ";
    // Each preset is trimmed, then blanks and repeats are dropped with the first one kept. Case
    // counts, so `Hot` and `hot` both stay and six entries become three.
    in.item_note_presets = std::vector<std::string>{"حار", "  حار  ", "", "Hot", "hot", " "};
    in.receipt_logo = "  " + logo + "\n";
    in.receipt_qr_url = " https://example.test/m ";
    in.receipt_qr_label = " امسح ";
    in.upsell_enabled = false;
    // A template set is stored whole: names left out or blank are written as empty texts beside
    // the trimmed `receipt`.
    in.wa_templates = WaTemplatesDto{.receipt = "  شكرا {الاسم}  ", .balance = "\n"};
    in.shift_report_items = " DETAILED ";
    in.business_type = " RESTAURANT ";

    const auto result = store_settings::update_store_settings(*conn, in, owner);
    const auto r = rows();
    const auto audit = audits();
    ASSERT_EQ(audit.size(), 1u);
    const auto time = audit[0].created_at;
    EXPECT_TRUE(time.find('T') != std::string::npos && time.ends_with("+00:00")) << time;

    const std::pair<const char*, std::string> expected[] = {
        {"store_name", "TALVIK Restaurant"},  // a default name follows the business type
        {"store_phone", "0100"},
        {"store_address", "Main St"},
        {"receipt_header", "Hi"},
        {"receipt_footer", "Bye"},
        {"whatsapp_number", "+20 100-123 4567"},
        {"wallet_number", ""},
        {"wallet_owner_name", "Omar"},
        {"item_notes_mode", "BAR"},
        {"item_note_presets", R"(["حار","Hot","hot"])"},
        {"receipt_logo", logo},
        {"receipt_qr_url", "https://example.test/m"},
        {"receipt_qr_label", "امسح"},
        {"upsell_enabled", "0"},
        {"wa_templates",
         R"({"receipt":"شكرا {الاسم}","winback":"","reward":"","delivery":"","balance":""})"},
        {"shift_report_items", "DETAILED"},
        {"business_type", "RESTAURANT"},
        {"cashier_max_discount_percent", "12.5"},
    };
    // Checks the value and the time of each row, so a setting written with a clock reading of its
    // own would fail here.
    for (const auto& [key, value] : expected) {
        ASSERT_TRUE(r.contains(key)) << key;
        EXPECT_EQ(r.at(key).value, value) << key;
        EXPECT_EQ(r.at(key).updated_at, time) << key;
    }
    // The audit row keeps the trimmed name as sent, `TALVIK Café`, although the table now holds
    // `TALVIK Restaurant`.
    EXPECT_EQ(audit[0].details_json,
              R"({"address":"Main St","businessType":"RESTAURANT",)"
              R"("cashierMaxDiscountPercent":12.5,"phone":"0100","storeName":"TALVIK Café"})");

    EXPECT_EQ(result.store_name, "TALVIK Restaurant");
    EXPECT_EQ(result.item_note_presets, (std::vector<std::string>{"حار", "Hot", "hot"}));
    EXPECT_EQ(result.wa_templates.receipt, "شكرا {الاسم}");
    // The stored text is empty, but reading replaces a blank template with its default, so the
    // caller does not get an empty message.
    EXPECT_EQ(result.wa_templates.balance, whatsapp::default_templates().balance);  // blank
    EXPECT_EQ(result.updated_at, time);
}

TEST_F(StoreSettingsUpdateTest, CapIsStoredAsSentInPlainTextAndAuditedAsANumber) {
    // One number has two text forms: the table holds the shortest one, `15`, while the audit JSON
    // marks it as a floating number, `15.0`. Reading the stored text must give back exactly the
    // number sent.
    const struct {
        double sent;
        const char* stored;
        const char* audited;
    } cases[] = {{15.0, "15", "15.0"},
                 {12.5, "12.5", "12.5"},
                 {0.0, "0", "0.0"},
                 {100.0, "100", "100.0"},
                 {33.333, "33.333", "33.333"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        auto in = base_input();
        in.cashier_max_discount_percent = c.sent;
        const auto result = store_settings::update_store_settings(*conn, in, owner);
        EXPECT_EQ(value_of("cashier_max_discount_percent"), c.stored);
        EXPECT_EQ(result.cashier_max_discount_percent, c.sent);
        // The comma after the number closes the match, so a longer number starting with the same
        // digits would not pass.
        EXPECT_NE(audits().back().details_json.find(std::string("\"cashierMaxDiscountPercent\":") +
                                                    c.audited + ","),
                  std::string::npos)
            << audits().back().details_json;
    }
    // Left out: the stored cap stays.
    store_settings::update_store_settings(*conn, base_input(), owner);
    EXPECT_EQ(value_of("cashier_max_discount_percent"), "33.333");
}

// A name is swapped only if, once trimmed, it equals one of the two default names exactly; another
// case or a missing accent makes it the owner's own name. The cases share one database, so each
// save starts from the state the previous one left.
TEST_F(StoreSettingsUpdateTest, BusinessTypeSwitchRenamesOnlyADefaultStoreName) {
    const struct {
        const char* sent_name;
        const char* type;
        const char* stored_name;
    } cases[] = {
        {"TALVIK Café", "RESTAURANT", "TALVIK Restaurant"},
        {"TALVIK Restaurant", "DEVU", "TALVIK Café"},
        {"TALVIK Café", "DEVU", "TALVIK Café"},
        {"  TALVIK Restaurant ", "RESTAURANT", "TALVIK Restaurant"},
        {"Mama's Kitchen", "RESTAURANT", "Mama's Kitchen"},
        {"talvik café", "RESTAURANT", "talvik café"},
        {"TALVIK Cafe", "RESTAURANT", "TALVIK Cafe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sent_name) + " -> " + c.type);
        auto in = base_input();
        in.store_name = c.sent_name;
        in.business_type = c.type;
        const auto result = store_settings::update_store_settings(*conn, in, owner);
        EXPECT_EQ(value_of("store_name"), c.stored_name);
        EXPECT_EQ(result.store_name, c.stored_name);
        EXPECT_EQ(result.business_type, c.type);
        const auto details = json::parse(audits().back().details_json);
        // The log holds the trimmed name that was sent, also in the cases where the stored name
        // was swapped.
        EXPECT_EQ(details["storeName"], std::string(helpers::trim_white_space(c.sent_name)));
    }
}

// The trigger makes the audit insert fail. SQLite's `ABORT` undoes only the failing statement and
// leaves the transaction open, so the unchanged rows and the closed transaction at the end show
// that the update itself rolled back.
TEST_F(StoreSettingsUpdateTest, FailingAuditInsertLeavesEveryKeyAsItWas) {
    conn->exec(
        "CREATE TRIGGER audit_down BEFORE INSERT ON audit_logs BEGIN "
        "SELECT RAISE(ABORT, 'audit down'); END");
    const auto before = rows();
    auto in = base_input();
    // This input would change several rows, the swapped name among them, so a partly kept save
    // would differ from `before`.
    in.business_type = "RESTAURANT";
    in.store_name = "TALVIK Café";
    in.cashier_max_discount_percent = 20.0;
    in.upsell_enabled = false;
    try {
        store_settings::update_store_settings(*conn, in, owner);
        FAIL() << "expected the audit failure";
    } catch (const core::AppError& e) {
        EXPECT_EQ(e.fmt(), "Database error: audit down");
    }
    EXPECT_EQ(rows(), before);
    EXPECT_FALSE(conn->in_transaction());
}

}  // namespace
