/*
 * Checks the shared helpers for text, hashing, counters and audit rows against fixed expected
 * values. Most text cases are tables of inputs run through one loop, with the case traced so that
 * a failure names it. The counter and audit cases share a fixture that gives each test its own
 * SQLite file holding just the two tables they need. They call the helpers on the plain connection
 * or inside a transaction, then read the result back. Two of them drop a table first, to see
 * SQLite's error come out as an AppError of kind Database.
 */
#include "application/common/helpers.hpp"

#include <openssl/sha.h>

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "application/auth/session_user.hpp"
#include "core/app_error.hpp"
#include "infrastructure/persistence/connection.hpp"
#include "support/temp_dir.hpp"

namespace {

struct TextCase {
    const char* what;
    std::string input;
    std::string expected;
};

TEST(NormalizeArabic, FoldsLettersAndDropsMarks) {
    std::string all_marks;
    // U+064B to U+065F are 21 code points, each two bytes long in UTF-8, which is why this simple
    // split is enough. For 0x064B the lead byte is 0xC0 | 0x19 = 0xD9 and the second is 0x80 |
    // 0x0B = 0x8B.
    for (char32_t c = 0x064B; c <= 0x065F; ++c) {
        all_marks += static_cast<char>(0xC0 | (c >> 6));
        all_marks += static_cast<char>(0x80 | (c & 0x3F));
    }
    const std::vector<TextCase> cases{
        {"alef with hamza above at the start", "أحمد", "احمد"},
        {"alef with hamza below", "إسلام", "اسلام"},
        {"alef with madda", "آمن", "امن"},
        {"alef wasla", "ٱلله", "الله"},
        {"teh marbuta at the end", "مدرسة", "مدرسه"},
        {"alef maksura at the end", "مستشفى", "مستشفي"},
        {"waw with hamza", "مؤمن", "مومن"},
        {"yeh with hamza", "سئل", "سيل"},
        {"tatweel and vowel marks", "قَـهْـوَة", "قهوه"},
        {"superscript alef", "هٰذا", "هذا"},
        {"every mark of the block", "ب" + all_marks + "ت", "بت"},
        {"Latin keeps its capitals", "Latte MACCHIATO", "Latte MACCHIATO"},
        {"digits and other scripts unchanged", "Café ٣ 12 €", "Café ٣ 12 €"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(helpers::normalize_arabic(c.input), c.expected);
    }
}

struct TokenCase {
    const char* what;
    std::string primary;
    std::optional<std::string> secondary;
    std::string expected;
};

TEST(SearchToken, NormalisesTrimsAndLowerCasesThePrimaryOnly) {
    // The secondary is joined with one space when trimming leaves something of it, so a secondary
    // of spaces adds not even the separator. An empty primary still gets the separator, hence "
    // 42". Strokes and marks have to go before the trim: a leading tatweel would otherwise shield
    // the space behind it.
    const std::vector<TokenCase> cases{
        {"spaces and capitals", "  Latte MACCHIATO  ", std::nullopt, "latte macchiato"},
        {"secondary of spaces only", "  Latte MACCHIATO  ", "   ", "latte macchiato"},
        {"secondary digits trimmed", "Latte", "  12345  ", "latte 12345"},
        {"secondary keeps its capitals", "LATTE", "SKU-AB", "latte SKU-AB"},
        {"secondary is not normalised", "قهوة", "أ", "قهوه أ"},
        {"Arabic normalised, no-break and ideographic spaces trimmed", "\u00A0قهوة\u3000",
         std::nullopt, "قهوه"},
        {"em space and no-break space around Latin", "\u2003ÉCLAIR\u00A0", std::nullopt, "éclair"},
        {"Unicode white space around the secondary", " أرز ", "\u00A0 B12\u3000", "ارز B12"},
        {"line breaks count as white space", "\n\tTea\r\n", "\u2028X\u0085", "tea X"},
        {"a stroke removed before trimming", "ـ قهوة", std::nullopt, "قهوه"},
        {"inner white space kept", "Iced  Tea", std::nullopt, "iced  tea"},
        {"full lower-case mapping", "İSTANBUL", std::nullopt, "i\u0307stanbul"},
        {"final sigma", "ΟΔΟΣ", std::nullopt, "οδος"},
        {"zero-width space is not white space", "\u200BTea", std::nullopt, "\u200Btea"},
        {"empty primary with secondary", "   ", "42", " 42"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(helpers::search_token(c.primary, c.secondary), c.expected);
    }
}

TEST(TruncateChars, CutsWholeCharacters) {
    // Both letters take two bytes in UTF-8, so 120 characters are 240 bytes; a limit counted in
    // bytes would stop after 60 letters.
    std::string note, first_120;
    for (int i = 0; i < 200; ++i) {
        const std::string letter = (i % 2 == 0) ? "ق" : "ه";
        note += letter;
        if (i < 120) first_120 += letter;
    }
    const auto cut = helpers::truncate_chars(note, 120);
    EXPECT_EQ(cut, first_120);
    EXPECT_EQ(cut.size(), 240u);

    // The characters of the first text take 1, 2, 3, 4 and 1 bytes, so limit 4 keeps 10 bytes and
    // limit 3 keeps 6. A limit at or above the length returns the text whole.
    const std::vector<std::tuple<std::string, std::size_t, std::string>> cases{
        {"aé€😀z", 4, "aé€😀"},    {"aé€😀z", 3, "aé€"},   {"aé€😀z", 0, ""},
        {"short", 120, "short"}, {"exact", 5, "exact"}, {"", 3, ""},
    };
    for (const auto& [text, limit, expected] : cases) {
        SCOPED_TRACE(text + " / " + std::to_string(limit));
        EXPECT_EQ(helpers::truncate_chars(text, limit), expected);
    }
}

TEST(Sha256Hex, WritesTwoLowerCaseDigitsPerByte) {
    const std::string payload = "abc";
    std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(payload.data()), payload.size(), digest.data());
    EXPECT_EQ(helpers::sha256_hex(digest),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    // Bytes below 0x10 need their leading zero: 0x0f must give "0f", or the text would no longer
    // have two digits per byte.
    const std::vector<std::uint8_t> edges{0x00, 0x0f, 0xf0, 0xff, 0xa5};
    EXPECT_EQ(helpers::sha256_hex(edges), "000ff0ffa5");
    EXPECT_EQ(helpers::sha256_hex({}), "");
}

// Just the two tables these helpers write; the users table arrives with the full schema, so
// the reference of audit_logs.user_id is left out here.
class CounterAndAuditTables : public ::testing::Test {
protected:
    // Runs before each test on a new fixture object, so counters and row ids start over. The seed
    // 1000 is the last number taken, not the next: the first draw gives 1001.
    void SetUp() override {
        conn = connection::open_connection(dir.path() / "helpers.db");
        conn->exec(R"sql(
            CREATE TABLE sequences (
                name TEXT PRIMARY KEY,
                current_value INTEGER NOT NULL,
                updated_at TEXT NOT NULL DEFAULT (datetime('now'))
            );
            INSERT INTO sequences (name, current_value) VALUES ('order_number', 1000);
            CREATE TABLE audit_logs (
                id INTEGER PRIMARY KEY AUTOINCREMENT,
                user_id INTEGER,
                action TEXT NOT NULL,
                entity TEXT NOT NULL,
                entity_id TEXT,
                details_json TEXT,
                created_at TEXT NOT NULL DEFAULT (datetime('now'))
            );
        )sql");
    }

    // Members are destroyed in reverse order, so the connection goes before the directory that
    // holds its database file. Keep this order.
    test_support::TempDir dir;
    std::unique_ptr<db::Connection> conn;
};

TEST_F(CounterAndAuditTables, CountersStartAtOneOrAfterTheirSeed) {
    EXPECT_EQ(helpers::next_sequence_value(*conn, "order_number"), 1001);
    EXPECT_EQ(helpers::next_sequence_value(*conn, "order_number"), 1002);
    EXPECT_EQ(helpers::next_sequence_value(*conn, "receipt"), 1);
    EXPECT_EQ(helpers::next_sequence_value(*conn, "receipt"), 2);
    EXPECT_EQ(helpers::next_sequence_value(*conn, "order_number"), 1003);
    // An unknown name gets its row on the first draw and later draws update it, so five draws
    // leave two rows.
    EXPECT_EQ(db::query_value<std::int64_t>(*conn, "SELECT COUNT(*) FROM sequences"), 2);
}

TEST_F(CounterAndAuditTables, RolledBackDrawDoesNotUseUpTheNumber) {
    {
        // Leaving the block without commit() undoes both the raised order_number and the newly
        // made row of "fresh", so the draws after it repeat 1001 and 1.
        db::Transaction tx(*conn);
        EXPECT_EQ(helpers::next_sequence_value(tx.conn(), "order_number"), 1001);
        EXPECT_EQ(helpers::next_sequence_value(tx.conn(), "fresh"), 1);
    }
    EXPECT_EQ(helpers::next_sequence_value(*conn, "order_number"), 1001);
    EXPECT_EQ(helpers::next_sequence_value(*conn, "fresh"), 1);
}

TEST_F(CounterAndAuditTables, CounterFailureIsADatabaseError) {
    conn->exec("DROP TABLE sequences");
    try {
        helpers::next_sequence_value(*conn, "order_number");
        ADD_FAILURE() << "no error";
    } catch (const core::AppError& e) {
        EXPECT_EQ(e.kind(), core::AppError::Kind::Database);
        // fmt() puts the kind's prefix before SQLite's text; message(), used in the audit failure
        // test, gives that text alone.
        EXPECT_EQ(e.fmt(), "Database error: no such table: sequences");
    }
}

TEST_F(CounterAndAuditTables, NamedAuditRowCarriesTheNameAsJson) {
    auth::SessionUser owner;
    owner.user_id = 7;
    const std::vector<std::string> names{R"(Ali "the" \ Baker)", "مورد القاهرة", "line\nbreak"};
    {
        db::Transaction tx(*conn);
        std::int64_t id = 40;
        for (const auto& name : names) {
            // The id is raised before the call, so the rows carry 41, 42 and 43, which the loop
            // below expects as 41 + i.
            helpers::insert_named_audit(tx, owner, "DEACTIVATE", "SUPPLIER", ++id, name,
                                        "2024-03-05 07:08:09");
        }
        tx.commit();
    }
    auto st = conn->prepare(
        "SELECT user_id, action, entity, entity_id, details_json, created_at FROM audit_logs "
        "ORDER BY id");
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.get_int(0), 7);
        EXPECT_EQ(st.get_text(1), "DEACTIVATE");
        EXPECT_EQ(st.get_text(2), "SUPPLIER");
        EXPECT_EQ(st.get_text(3), std::to_string(41 + i));
        const auto details = st.get_text(4);
        // Parsing the text back proves that quotes, backslash, Arabic and the line break survive,
        // whichever way they are escaped.
        const auto parsed = nlohmann::ordered_json::parse(details);
        ASSERT_TRUE(parsed.is_object());
        EXPECT_EQ(parsed.size(), 1u);
        EXPECT_EQ(parsed.at("name"), names[i]);
        EXPECT_EQ(st.get_text(5), "2024-03-05 07:08:09");
    }
    EXPECT_FALSE(st.step());

    // The first row is also compared as raw text, which pins the compact form without spaces and
    // the escaping of quotes and backslash.
    const auto first = db::query_value<std::string>(
        *conn, "SELECT details_json FROM audit_logs ORDER BY id LIMIT 1");
    EXPECT_EQ(first, R"({"name":"Ali \"the\" \\ Baker"})");
}

TEST_F(CounterAndAuditTables, AuditFailureIsADatabaseError) {
    conn->exec("DROP TABLE audit_logs");
    db::Transaction tx(*conn);
    try {
        helpers::insert_named_audit(tx, auth::SessionUser{}, "DELETE", "RAW_MATERIAL", 3, "Milk",
                                    "2024-03-05 07:08:09");
        ADD_FAILURE() << "no error";
    } catch (const core::AppError& e) {
        EXPECT_EQ(e.kind(), core::AppError::Kind::Database);
        EXPECT_EQ(e.message(), "no such table: audit_logs");
    }
}

}  // namespace
