/*
 * Pins the WhatsApp templates as settings: their default texts, how a stored document is merged
 * with those defaults, and the length limit checked by validate_templates. Loading forgives bad
 * text by returning defaults, but still fails when the database cannot deliver the value. The
 * loading tests share one settings row, which each table case resets before it writes.
 */
#include <string>

#include <gtest/gtest.h>

#include "application/customers/whatsapp.hpp"
#include "application/store_settings/store_settings_fixture.hpp"
#include "core/app_error.hpp"

namespace {

using store_settings::WaTemplatesDto;
using store_settings_test::SettingsDb;

class WhatsappTemplatesTest : public SettingsDb {};

// Repeats a whole UTF-8 unit, so n counts characters here, not bytes.
std::string repeat(std::string_view unit, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += unit;
    return s;
}

// The placeholders stay unfilled here; their names must match those the messages are filled by, or
// they would reach the customer as written.
TEST_F(WhatsappTemplatesTest, DefaultTextsAreExact) {
    const auto d = whatsapp::default_templates();
    EXPECT_EQ(d.receipt,
              "أهلاً {الاسم} 👋\nشكراً لزيارتك {المحل}\nطلب رقم {رقم_الطلب}\n{الأصناف}\n"
              "الإجمالي: {الإجمالي} ج.م");
    EXPECT_EQ(d.winback, "أهلاً {الاسم} 👋\nوحشتنا في {المحل}! مستنيينك قريب ☕");
    EXPECT_EQ(d.reward,
              "أهلاً {الاسم} 🎁\nجمعت {الطوابع} طابع في {المحل}، وليك صنف مجانًا في زيارتك الجاية!");
    EXPECT_EQ(
        d.delivery,
        "أهلاً {الاسم} 🛵\nطلبك رقم {رقم_الطلب} من {المحل} خرج للتوصيل.\nالإجمالي: {الإجمالي} ج.م");
    EXPECT_EQ(d.balance, "أهلاً {الاسم} 💳\nرصيدك في {المحل} دلوقتي {الرصيد} ج.م");
}

TEST_F(WhatsappTemplatesTest, LoadingFillsBlankAndUnreadableTemplatesWithDefaults) {
    const auto d = whatsapp::default_templates();
    // Starts from a fresh copy of the defaults, so a case states only the fields that differ.
    auto with = [&](auto change) {
        auto t = d;
        change(t);
        return t;
    };
    // A blank template falls back alone, but a null, a repeated key or unparsable text throws away
    // the whole document, the good receipt included.
    const struct {
        const char* name;
        const char* stored;  // nullptr: no row
        WaTemplatesDto expected;
    } cases[] = {
        {"no row", nullptr, d},
        {"empty object", "{}", d},
        {"only receipt", R"({"receipt":"R {الاسم}"})",
         with([](auto& t) { t.receipt = "R {الاسم}"; })},
        {"blank ones fall back", R"({"receipt":"   ","balance":"\n","reward":"X"})",
         with([](auto& t) { t.reward = "X"; })},
        {"extra key ignored", R"({"receipt":"R","extra":5})",
         with([](auto& t) { t.receipt = "R"; })},
        {"null makes all default", R"({"receipt":"R","winback":null})", d},
        {"repeated key", R"({"receipt":"R","receipt":"S"})", d},
        {"not JSON", "hello", d},
        {"trailing text", R"({"receipt":"R"} x)", d},
        {"kept untrimmed", R"({"receipt":"  R  "})", with([](auto& t) { t.receipt = "  R  "; })},
        {"array form", R"(["R","W"])", with([](auto& t) {
             // In an array the values are taken by position, receipt then winback, and the missing
             // ones keep their defaults.
             t.receipt = "R";
             t.winback = "W";
         })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the row of the case before would remain, and the case with no row could not
        // be told apart.
        conn->exec("DELETE FROM store_settings WHERE key = 'wa_templates'");
        if (c.stored) put("wa_templates", c.stored);
        EXPECT_EQ(whatsapp::load_templates(*conn), c.expected);
    }
}

TEST_F(WhatsappTemplatesTest, LoadingFailsOnlyOnADatabaseFault) {
    // The value is stored as a blob, not as text, so the read itself fails, which is not treated
    // as an unreadable template.
    conn->exec("INSERT INTO store_settings (key, value) VALUES ('wa_templates', x'7b7d')");
    EXPECT_THROW(whatsapp::load_templates(*conn), core::AppError);
}

// The limit is 600 characters, not bytes: 600 Arabic letters take 1200 bytes and 600 of these
// emoji take 2400, yet both pass. Nothing is trimmed first, so 600 letters and a line break make
// 601 and are refused.
TEST_F(WhatsappTemplatesTest, LengthLimitCountsCharactersAsSent) {
    const struct {
        const char* name;
        WaTemplatesDto t;
        bool ok;
    } cases[] = {
        {"all empty", {}, true},
        {"600 Arabic letters", {.reward = repeat("ع", 600)}, true},
        {"600 emoji", {.balance = repeat("💳", 600)}, true},
        {"601 characters", {.delivery = repeat("a", 601)}, false},
        {"600 and a line break", {.winback = repeat("ع", 600) + "\n"}, false},
        {"first template", {.receipt = repeat("x", 601)}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.ok) {
            EXPECT_NO_THROW(whatsapp::validate_templates(c.t));
        } else {
            // Caught by hand because both the error's kind and its text are checked; a call that
            // returns is reported as a failure.
            try {
                whatsapp::validate_templates(c.t);
                ADD_FAILURE() << "expected a refusal";
            } catch (const core::AppError& e) {
                EXPECT_EQ(e.kind(), core::AppError::Kind::Validation);
                EXPECT_EQ(e.fmt(), "رسالة الواتساب طويلة (أقصى 600 حرف).");
            }
        }
    }
}

}  // namespace
