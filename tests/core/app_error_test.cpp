/*
 * Builds errors by each route the type offers and checks that kind, sentence and carried codes
 * agree. The routes are the named factories, which take a declared text or plain values, the
 * converters for SQLite and JSON failures, and of(), which takes an erased text with a list of
 * values. Expected sentences are written out in full, so a changed format or a swapped argument
 * fails here. The numbers behind four of the kinds are pinned as well.
 */
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "core/app_error.hpp"
#include "support/texts.hpp"

namespace {

// One built error with what it must report. Both views point at string literals in the table, so
// they stay valid for the whole loop.
struct Case {
    core::AppError error;
    std::string_view kind;
    std::string_view display;
};

TEST(AppErrorTest, DisplaysEachKindWithItsFieldsInOrder) {
    // Values are chosen so that a swapped or narrowed field shows in the sentence: 3, 1, 5 and 2
    // all differ, -3 needs a signed type, and 4294967295 is the largest unsigned 32-bit value. Not
    // every argument is displayed: the invoice payment error takes 99 first, yet its sentence
    // holds only 1500 and 2000. Validation adds no prefix of its own, unlike AccessDenied or
    // Database.
    const Case cases[] = {
        {core::AppError::AccessDenied(core::texts::testing::kAnyRefusal,
                                      "Owner privilege required for this operation"),
         "AccessDenied", "Access denied: Owner privilege required for this operation"},
        {core::AppError::InsufficientStock(std::int64_t{-3}, std::uint32_t{4294967295u}),
         "InsufficientStock", "Insufficient stock: available -3, requested 4294967295"},
        {core::AppError::InvalidQuantity(), "InvalidQuantity",
         "Quantity must be greater than zero"},
        {core::AppError::ReturnQuantityExceeded(3u, 1u, 5u, 2u), "ReturnQuantityExceeded",
         "Return quantity exceeded: purchased 3, already returned 1, requested 5, maximum allowed 2"},
        {core::AppError::RequiredModifierMissing("الحجم", 7), "RequiredModifierMissing",
         "Required modifier group 'الحجم' (ID 7) was not selected"},
        {core::AppError::SingleChoiceModifierGroup("Size", 9), "SingleChoiceModifierGroup",
         "Modifier group 'Size' (ID 9) allows only a single choice"},
        {core::AppError::InsufficientRawMaterialStock("حليب", 12, 500, 750),
         "InsufficientRawMaterialStock",
         "Insufficient raw material stock for 'حليب' (ID 12): available 500 milli-units, requested 750 milli-units"},
        {core::AppError::InvoicePaymentExceedsBalance(99, 1500, 2000),
         "InvoicePaymentExceedsBalance",
         "Invoice payment exceeds remaining balance: remaining 1500 cents, attempted 2000 cents"},
        {core::AppError::ArithmeticOverflow(core::texts::testing::kAnyOverflow,
                                            "Drawer cash balance overflow"),
         "ArithmeticOverflow", "Arithmetic calculation overflow: Drawer cash balance overflow"},
        {core::AppError::Database(core::texts::testing::kAnyEngineWords,
                                  "UNIQUE constraint failed: orders.client_request_id"),
         "Database", "Database error: UNIQUE constraint failed: orders.client_request_id"},
        {core::AppError::Validation(core::texts::testing::kAnyWords,
                                    "اختار طريقة دفع واحدة على الأقل."),
         "Validation", "اختار طريقة دفع واحدة على الأقل."},
        {core::AppError::ImportRejected(core::texts::testing::kAnyFileWords, ""), "ImportRejected",
         ""},
        {core::AppError::InboundPayloadTooLarge(std::uint64_t{18446744073709551615ull},
                                                std::uint64_t{1048576}),
         "InboundPayloadTooLarge",
         "Inbound integration payload exceeded limit: size 18446744073709551615 bytes, maximum 1048576 bytes"},
        {core::AppError::PaymentAmountMismatch(std::numeric_limits<std::int64_t>::min(), 0),
         "PaymentAmountMismatch",
         "Payment amount mismatch: expected -9223372036854775808 cents, received 0 cents"},
        {core::AppError::TenantMismatch("t-1", "t-2"), "TenantMismatch",
         "Integration tenant mismatch: expected 't-1', received 't-2'"},
        {core::AppError::IdempotencyConflict(), "IdempotencyConflict",
         "Idempotency key conflict: client_request_id was previously used with different request parameters"},
        {core::AppError::CredentialStore(core::texts::testing::kAnyVaultWords, "locked"),
         "CredentialStore", "Credential store error: locked"},
    };
    for (const auto& c : cases) {
        // Names the row in a failure, since all rows run through the same four expectations.
        SCOPED_TRACE(std::string(c.kind));
        EXPECT_EQ(c.error.kind_name(), c.kind);
        EXPECT_EQ(c.error.fmt(), c.display);
        // A string_view promises no terminating null, so it is copied into a string before the
        // comparison of C strings.
        EXPECT_STREQ(c.error.what(), std::string(c.display).c_str());
        // Formatting the error object itself must give the same words as its fmt() member.
        EXPECT_EQ(fmt::format("{}", c.error), c.display);
    }
}

// Pins the first kind, the last one listed here and two neighbours between them. If the
// enumerators number themselves, a kind inserted before Database moves 69, 70 and 108, while one
// added after CredentialStore moves none of them.
TEST(AppErrorTest, KindsKeepDeclarationOrder) {
    EXPECT_EQ(static_cast<int>(core::AppError::Kind::AccessDenied), 0);
    EXPECT_EQ(static_cast<int>(core::AppError::Kind::Database), 69);
    EXPECT_EQ(static_cast<int>(core::AppError::Kind::Validation), 70);
    EXPECT_EQ(static_cast<int>(core::AppError::Kind::CredentialStore), 108);
}

TEST(AppErrorTest, DatabaseMessageKeepsEngineTextForSearches) {
    // An extended SQLite code holds the primary code in its low byte: 2067 is 8 * 256 + 19. Both
    // are kept, so a caller can test the broad or the exact cause.
    const auto e =
        core::AppError::from_sqlite(19, 2067, "UNIQUE constraint failed: orders.client_request_id");
    EXPECT_TRUE(e.is(core::AppError::Kind::Database));
    // Searches for a part and not for equality, so message() may have words around the engine's
    // text as long as that text survives whole.
    EXPECT_NE(e.message().find("UNIQUE constraint failed: orders.client_request_id"),
              std::string_view::npos);
    EXPECT_EQ(e.sqlite_code(), 19);
    EXPECT_EQ(e.sqlite_extended_code(), 2067);
}

TEST(AppErrorTest, FromJsonCarriesTheLibraryText) {
    try {
        const auto parsed = nlohmann::json::parse("{\"a\":");
        (void)parsed;
        // Reached only if the cut-off object parses. Without it the test would pass with nothing
        // checked, as the expectations sit in the handler.
        FAIL() << "parse accepted broken JSON";
    } catch (const nlohmann::json::exception& je) {
        const auto e = core::AppError::from_json(je);
        // A JSON failure has no kind of its own here: it is filed under Database and takes that
        // kind's prefix.
        EXPECT_TRUE(e.is(core::AppError::Kind::Database));
        EXPECT_EQ(e.fmt(), std::string("Database error: ") + je.what());
    }
}

TEST(AppErrorTest, ADeclaredTextFillsItsPlacesInOrder) {
    // The first value contains a pair of braces itself. They must come out as plain characters; if
    // the filled text were scanned again, 3 would land inside the name and not in the second
    // place.
    const auto e = core::AppError::Validation(core::texts::testing::kTwoPlaces, "لبن {}", 3);
    EXPECT_EQ(e.fmt(), "الصنف «لبن {}» فاضل منه 3 بس.");
    EXPECT_EQ(e.message(), e.fmt());
    // The flag is read from the declared text, before any error is built from it.
    EXPECT_FALSE(core::texts::testing::kTwoPlaces.technical());
    EXPECT_TRUE(core::texts::testing::kAnyWords.technical());
}

// The erased form, for a table of texts of several kinds, checks what the typed form checks
// while compiling: the kind carries a sentence and the values fill the places exactly.
TEST(AppErrorTest, AnErasedTextKeepsItsKindAndRefusesAnotherCount) {
    // The conversion drops the kind and the number of places from the static type, so of() has to
    // take both from the value at run time.
    const core::AnySaid said = core::texts::testing::kTwoPlaces;
    const auto e = core::AppError::of(said, {std::string("شاي"), std::int64_t{2}});
    EXPECT_TRUE(e.is(core::AppError::Kind::Validation));
    EXPECT_EQ(e.fmt(), "الصنف «شاي» فاضل منه 2 بس.");
    // The prefix follows the kind carried by the text, as no kind is named in the call.
    EXPECT_EQ(core::AppError::of(core::texts::testing::kAnyRefusal, {std::string("x")}).fmt(),
              "Access denied: x");
    // The text has two places, so one value, and then none, must throw rather than leave a place
    // unfilled.
    EXPECT_THROW((void)core::AppError::of(said, {std::string("شاي")}), std::logic_error);
    EXPECT_THROW((void)core::AppError::of(said), std::logic_error);
}

}  // namespace
