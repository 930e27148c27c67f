/*
 * Checks the JSON tokenizer mostly by turning its whole stream into one short text and comparing
 * that with a table. Order, kinds, number forms and the place of a fault are thus compared at
 * once, and the tokens read before a fault stay visible. The remaining tests look at the nesting
 * limit and call next(), peek(), skip_value() and error_here() step by step, as a reader of
 * records would.
 */
#include "core/json_tokens.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/held.hpp"

namespace {

using json_tokens::Kind;
using json_tokens::Tokenizer;

// The whole token stream in a short form, or the error as a reader reports it.
std::string tokens_of(std::string_view text) {
    Tokenizer tokenizer(text);
    std::string out;
    while (true) {
        const auto token = tokenizer.next();
        // An exclamation mark separates the error from the tokens before it. With no tokens yet,
        // the leading space is left out.
        if (!token) return out + (out.empty() ? "! " : " ! ") + token.error().describe();
        if (!out.empty()) out += ' ';
        switch (token->kind) {
            case Kind::begin_object: out += '{'; break;
            case Kind::end_object: out += '}'; break;
            case Kind::begin_array: out += '['; break;
            case Kind::end_array: out += ']'; break;
            case Kind::key: out += "k:" + token->text; break;
            case Kind::string: out += "s:" + token->text; break;
            case Kind::boolean: out += token->flag ? "true" : "false"; break;
            case Kind::null: out += "null"; break;
            // The source digits are kept, and each integer form is added only when the value fits
            // it. So 1 gives n:1/i1/u1, 18446744073709551615 gives only the unsigned form, and the
            // next integer up gives neither.
            case Kind::number:
                out += "n:" + token->text;
                if (token->i64) out += fmt::format("/i{}", *token->i64);
                if (token->u64) out += fmt::format("/u{}", *token->u64);
                // Marks a fraction or an exponent. An integer too large for both ranges is still
                // integral and gets no mark.
                if (!token->integral) out += "/real";
                break;
            // The end token and an error are the only ways out of the loop. A dollar sign at the
            // end therefore shows that the whole text was accepted.
            case Kind::end: out += "$"; return out;
        }
    }
}

// An input with its expected short form as tokens_of writes it; what is printed when the two
// differ.
struct Case {
    const char* what;
    std::string text;
    std::string tokens;
};

// Lines and columns count from 1. Text that ends too early faults one past its last character: an
// unclosed string of four characters, the quote included, faults at column 5. An unknown escape is
// placed at the letter after the backslash, a lone surrogate at the backslash itself, and a broken
// UTF-8 sequence at its first byte.
TEST(JsonTokens, StreamsAndFaultsWithTheirPlace) {
    // Repeated keys are passed on as they come, so dealing with duplicates is left to the reader.
    // Negative zero counts as an integer and fits both ranges, while 2.0 and 1e2 are real although
    // their values are whole.
    const std::vector<Case> cases{
        {"object keys in text order, a repeat kept", R"({"b":1,"a":2,"b":3})",
         "{ k:b n:1/i1/u1 k:a n:2/i2/u2 k:b n:3/i3/u3 } $"},
        {"nested and empty containers", R"( [ {} , [] , {"x":[null,true,false]} ] )",
         "[ { } [ ] { k:x [ null true false ] } ] $"},
        {"integers at the edges of both ranges",
         "[-9223372036854775808,9223372036854775807,18446744073709551615,18446744073709551616]",
         "[ n:-9223372036854775808/i-9223372036854775808 "
         "n:9223372036854775807/i9223372036854775807/u9223372036854775807 "
         "n:18446744073709551615/u18446744073709551615 n:18446744073709551616 ] $"},
        {"fractions and exponents are not integers", "[35.5,1e2,2.0,-0,1E-2]",
         "[ n:35.5/real n:1e2/real n:2.0/real n:-0/i0/u0 n:1E-2/real ] $"},
        {"escapes and a surrogate pair", R"(["a\"\\\/\b\f\n\r\t", "\u00e9\ud83d\ude00"])",
         "[ s:a\"\\/\b\f\n\r\t s:\xc3\xa9\xf0\x9f\x98\x80 ] $"},
        {"raw UTF-8 passes", "\"\xd9\x85\xd9\x86\xd9\x89\"", "s:\xd9\x85\xd9\x86\xd9\x89 $"},
        {"empty text", "", "! EOF while parsing a value at line 1 column 1"},
        {"white space only", " \n ", "! EOF while parsing a value at line 2 column 2"},
        {"trailing characters", "{} x", "{ } ! trailing characters at line 1 column 4"},
        {"two values", "1 2", "n:1/i1/u1 ! trailing characters at line 1 column 3"},
        {"trailing comma in an array", "[1,]", "[ n:1/i1/u1 ! trailing comma at line 1 column 4"},
        {"trailing comma in an object", "{\"a\":1,}",
         "{ k:a n:1/i1/u1 ! trailing comma at line 1 column 8"},
        {"missing colon", "{\"a\" 1}", "{ ! expected `:` at line 1 column 6"},
        {"key not a string", "{1:2}", "{ ! key must be a string at line 1 column 2"},
        {"missing comma", "[1 2]", "[ n:1/i1/u1 ! expected `,` or `]` at line 1 column 4"},
        {"object missing comma", "{\"a\":1 \"b\":2}",
         "{ k:a n:1/i1/u1 ! expected `,` or `}` at line 1 column 8"},
        {"unclosed array on the third line", "[\n1,\n2",
         "[ n:1/i1/u1 n:2/i2/u2 ! EOF while parsing a list at line 3 column 2"},
        {"unclosed object", "{\"a\":1",
         "{ k:a n:1/i1/u1 ! EOF while parsing an object at line 1 column 7"},
        {"unclosed string", "\"abc", "! EOF while parsing a string at line 1 column 5"},
        {"raw control character", "\"a\tb\"",
         "! control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"bad escape", R"("\x")", "! invalid escape at line 1 column 3"},
        {"short unicode escape", R"("\u12")", "! invalid escape at line 1 column 3"},
        {"lone high surrogate", R"("\ud800x")",
         "! lone leading surrogate in hex escape at line 1 column 2"},
        {"lone low surrogate", R"("\udc00")", "! invalid unicode code point at line 1 column 2"},
        {"broken UTF-8 byte", "[\"ok\",\"a\xff\"]",
         "[ s:ok ! invalid unicode code point at line 1 column 9"},
        {"overlong UTF-8", "\"\xc0\xaf\"", "! invalid unicode code point at line 1 column 2"},
        {"UTF-8 surrogate", "\"\xed\xa0\x80\"", "! invalid unicode code point at line 1 column 2"},
        {"truncated UTF-8", "\"\xd9\"", "! invalid unicode code point at line 1 column 2"},
        {"leading zero", "01", "! invalid number at line 1 column 2"},
        {"lone minus", "-", "! EOF while parsing a value at line 1 column 2"},
        {"minus without digits", "-x", "! invalid number at line 1 column 2"},
        {"fraction without digits", "1.", "! invalid number at line 1 column 3"},
        {"exponent without digits", "1e+", "! invalid number at line 1 column 4"},
        {"plus sign", "+1", "! expected value at line 1 column 1"},
        {"bad literal", "[tru]", "[ ! expected ident at line 1 column 5"},
        {"cut literal", "nul", "! EOF while parsing a value at line 1 column 4"},
        {"single quotes", "['a']", "[ ! expected value at line 1 column 2"},
    };
    for (const auto& c : cases) EXPECT_EQ(tokens_of(c.text), c.tokens) << c.what;
}

TEST(JsonTokens, RefusesNestingOf128Levels) {
    // 127 open levels are the most that is accepted. The 128th bracket is refused where it stands,
    // hence column 128 below.
    const std::string ok = std::string(127, '[') + std::string(127, ']');
    EXPECT_EQ(tokens_of(ok).substr(tokens_of(ok).size() - 1), "$");
    const std::string deep = std::string(128, '[') + std::string(128, ']');
    // Cuts off the 127 opening brackets that were delivered before the error.
    EXPECT_EQ(tokens_of(deep).substr(tokens_of(deep).find('!')),
              "! recursion limit exceeded at line 1 column 128");
}

TEST(JsonTokens, SkipsAWholeValueAndPeeks) {
    Tokenizer tokenizer(R"({"skip":{"a":[1,{"b":2}]},"keep":3})");
    ASSERT_EQ(test_support::held(tokenizer.next()).kind, Kind::begin_object);
    ASSERT_EQ(test_support::held(tokenizer.next()).text, "skip");
    const auto first = test_support::held(tokenizer.next());
    // Takes the first token of the value, already read, and goes on to its matching end. Here that
    // is the outer brace, so the array and the object inside it pass by as well.
    ASSERT_TRUE(tokenizer.skip_value(first));
    // Peeking does not consume: the next call returns the same key.
    EXPECT_EQ(test_support::held(tokenizer.peek()).text, "keep");
    EXPECT_EQ(test_support::held(tokenizer.next()).text, "keep");
    const auto three = test_support::held(tokenizer.next());
    EXPECT_EQ(three.i64, 3);
    // Skipped text still counts towards the place, and the digit 3 is the 34th character of the
    // input.
    EXPECT_EQ(three.at.column, 34u);
    EXPECT_EQ(test_support::held(tokenizer.next()).kind, Kind::end_object);
    EXPECT_EQ(test_support::held(tokenizer.next()).kind, Kind::end);
}

TEST(JsonTokens, AnErrorRepeatsAndAReaderPlacesItsOwn) {
    Tokenizer tokenizer("[1,\n  x]");
    ASSERT_TRUE(tokenizer.next());
    ASSERT_TRUE(tokenizer.next());
    const auto bad = tokenizer.next();
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().describe(), "expected value at line 2 column 3");
    // The error is lasting: a further call reports it again, with the same place, and does not
    // read on past the x.
    EXPECT_EQ(tokenizer.next().error().describe(), bad.error().describe());

    Tokenizer reader("{\"a\": 1}");
    ASSERT_TRUE(reader.next());
    ASSERT_TRUE(reader.next());
    ASSERT_TRUE(reader.next());
    // A reader's own message gets the place reached so far. The value 1 at column 7 has been read,
    // so the place is column 8, where the closing brace waits.
    EXPECT_EQ(reader.error_here("missing field `b`").describe(),
              "missing field `b` at line 1 column 8");
}

}  // namespace
