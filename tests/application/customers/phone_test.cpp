/*
 * Runs normalize_phone over a table of inputs, each paired with the single string it must lead to:
 * the stored form or the refusal text. The parameterised body catches a refusal through
 * error_text, so accepted and refused numbers go through the same comparison. A separate test pins
 * normalize_digits, which reduces mixed text to ASCII digits.
 */
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "application/customers/phone.hpp"
#include "support/fixture.hpp"

namespace {

using customers::normalize_digits;
using customers::normalize_phone;
using test_support::error_text;

const std::string kBadPhone = "رقم التليفون مش مظبوط.";

struct PhoneCase {
    // Also becomes the test's name suffix, so GoogleTest needs it unique and made of letters,
    // digits or underscores.
    const char* name;
    std::string input;
    std::string expected;  // the normalised phone, or the refusal text
};

// Names the case in the test's output instead of its bytes.
void PrintTo(const PhoneCase& c, std::ostream* os) { *os << c.name; }

class NormalizePhone : public ::testing::TestWithParam<PhoneCase> {};

TEST_P(NormalizePhone, GivesTheStoredFormOrRefuses) {
    const auto& c = GetParam();
    std::string got;
    const std::string error = error_text([&] { got = normalize_phone(c.input); });
    EXPECT_EQ(error == "no error" ? got : error, c.expected);
}

// The length limit of 8 to 15 digits applies after the prefix is rewritten: 0020123456 has ten
// digits, but 0020 becomes 0 and leaves 0123456, seven digits, which is refused. Only one rewrite
// is made: 0020201234567 gives 0201234567 and stops there. A leading 20 without zeros counts as a
// prefix at twelve digits, not at thirteen.
INSTANTIATE_TEST_SUITE_P(
    Forms, NormalizePhone,
    ::testing::Values(PhoneCase{"National", "01012345678", "01012345678"},
                      PhoneCase{"TwelveDigitsWith20", "201012345678", "01012345678"},
                      PhoneCase{"PlusTwentyWithBlanks", "+20 101 234 5678", "01012345678"},
                      PhoneCase{"DoubleZeroPrefix", "00201012345678", "01012345678"},
                      PhoneCase{"SpacesAndDashes", " 010-1234-5678 ", "01012345678"},
                      PhoneCase{"BracketsAndDots", "(010) 1234.5678", "01012345678"},
                      PhoneCase{"ArabicIndicDigits", "٠١٠١٢٣٤٥٦٧٨", "01012345678"},
                      PhoneCase{"PersianDigits", "۰۱۰۱۲۳۴۵۶۷۸", "01012345678"},
                      PhoneCase{"MixedScriptsWithPrefix", "+٢٠ 10١٢٣٤٥٦٧٨", "01012345678"},
                      PhoneCase{"ThirteenDigitsWith20Unchanged", "2010123456789", "2010123456789"},
                      PhoneCase{"DoubleZeroThenEightDigits", "002012345678", "012345678"},
                      PhoneCase{"RewritesNeverChain", "0020201234567", "0201234567"},
                      PhoneCase{"EightDigits", "12345678", "12345678"},
                      PhoneCase{"FifteenDigits", "123456789012345", "123456789012345"},
                      PhoneCase{"SevenDigits", "1234567", kBadPhone},
                      PhoneCase{"SixteenDigits", "1234567890123456", kBadPhone},
                      PhoneCase{"Empty", "", kBadPhone},
                      PhoneCase{"LettersOnly", "phone", kBadPhone},
                      PhoneCase{"DevanagariDigitsAreDropped", "०१०१२३४५६७८", kBadPhone},
                      PhoneCase{"FullWidthDigitsAreDropped", "０１０１２３４５６７８", kBadPhone},
                      PhoneCase{"TooShortAfterThePrefix", "0020123456", kBadPhone}),
    [](const auto& info) { return std::string(info.param.name); });

// Arabic-Indic and Persian digits take two bytes each in UTF-8, so both must be read as pairs and
// come out as one ASCII byte.
TEST(NormalizeDigits, KeepsOnlyDigitsAsAscii) {
    EXPECT_EQ(normalize_digits("a١b۲c3 -+"), "123");
    EXPECT_EQ(normalize_digits(""), "");
    // A lone lead byte at the end is dropped, not read past.
    EXPECT_EQ(normalize_digits(std::string("12\xD9")), "12");
}

}  // namespace
