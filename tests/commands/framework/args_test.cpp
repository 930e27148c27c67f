/*
 * Pins down how command arguments are read from JSON and the exact wording of each refusal. Text
 * goes through parse_args_strict, which yields a value plus a list of defects; Args takes both and
 * hands out typed values by key, throwing CallRejected when one doesn't fit. Records such as
 * ItemInput are read through a RecordReader, from an object or an array. Most tests use the
 * refusal helper, which turns that path into one string to compare.
 */
#include "commands/framework/args.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/framework/arg_text.hpp"

namespace {

using app::Args;
using app::CallRejected;
using nlohmann::json;

// The refusal text of reading `read` from the arguments `args_text` of command "demo_cmd".
template <class Read>
std::string refusal(std::string_view args_text, Read read) {
    // Repeated keys don't make parsing fail; they are collected as defects, because a JSON object
    // value keeps only one entry per key. Args needs them alongside the value to refuse such a key
    // later, when it is read.
    auto parsed = app::parse_args_strict(args_text);
    EXPECT_TRUE(parsed.has_value()) << parsed.error();
    const Args args("demo_cmd", std::move(parsed->value), std::move(parsed->defects));
    try {
        read(args);
    } catch (const CallRejected& r) {
        return r.text();
    }
    // A marker that no refusal text equals, so a test can tell acceptance from any refusal.
    return "<accepted>";
}

TEST(Args, RequiredKeysRefuseMissingNullAndMistypedValues) {
    struct Case {
        const char* args;
        std::string expected;
    };
    const std::string head = "invalid args `sessionToken` for command `demo_cmd`: ";
    // Key names are case sensitive, so sessiontoken counts as missing, and arguments that aren't
    // an object are treated as having no keys. In the last case both values are proper strings,
    // yet the repetition alone refuses the call.
    const std::vector<Case> cases{
        {R"({})", head + "command demo_cmd missing required key sessionToken"},
        {R"({"sessiontoken":"t"})", head + "command demo_cmd missing required key sessionToken"},
        {R"([])", head + "command demo_cmd missing required key sessionToken"},
        {R"({"sessionToken":null})", head + "invalid type: null, expected a string"},
        {R"({"sessionToken":5})", head + "invalid type: integer `5`, expected a string"},
        {R"({"sessionToken":-5})", head + "invalid type: integer `-5`, expected a string"},
        {R"({"sessionToken":1.5})", head + "invalid type: floating point `1.5`, expected a string"},
        {R"({"sessionToken":true})", head + "invalid type: boolean `true`, expected a string"},
        {R"({"sessionToken":["t"]})", head + "invalid type: sequence, expected a string"},
        {R"({"sessionToken":{"a":1}})", head + "invalid type: map, expected a string"},
        {R"({"sessionToken":"a","sessionToken":"b"})", head + "duplicate field `sessionToken`"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusal(c.args, [](const Args& a) { a.required<std::string>("sessionToken"); }),
                  c.expected)
            << c.args;
    }
}

TEST(Args, IntegersMustBeJsonIntegersThatFit) {
    const std::string head = "invalid args `id` for command `demo_cmd`: ";
    // The wording separates two faults: "invalid type" for a value that isn't an integer, even the
    // whole number 7.0, and "invalid value" for an integer outside the target's range.
    EXPECT_EQ(refusal(R"({"id":"7"})", [](const Args& a) { a.required<std::int64_t>("id"); }),
              head + "invalid type: string \"7\", expected i64");
    EXPECT_EQ(refusal(R"({"id":7.0})", [](const Args& a) { a.required<std::int64_t>("id"); }),
              head + "invalid type: floating point `7.0`, expected i64");
    EXPECT_EQ(refusal(R"({"id":-1})", [](const Args& a) { a.required<std::uint64_t>("id"); }),
              head + "invalid value: integer `-1`, expected u64");
    EXPECT_EQ(refusal(R"({"id":18446744073709551615})",
                      [](const Args& a) { a.required<std::int64_t>("id"); }),
              head + "invalid value: integer `18446744073709551615`, expected i64");
    // One more than the largest 32-bit signed integer, 2147483647.
    EXPECT_EQ(
        refusal(R"({"id":2147483648})", [](const Args& a) { a.required<std::int32_t>("id"); }),
        head + "invalid value: integer `2147483648`, expected i32");

    // The limits themselves are accepted. The conversion goes one way: the integer 3 can be read
    // as a double, while 7.0 above can't be read as an integer. Args built without a defect list
    // has no repeated keys to report.
    const Args args("demo_cmd",
                    json::parse(R"({"a":-9223372036854775808,"b":18446744073709551615,"c":3})"));
    EXPECT_EQ(args.required<std::int64_t>("a"), INT64_MIN);
    EXPECT_EQ(args.required<std::uint64_t>("b"), UINT64_MAX);
    EXPECT_DOUBLE_EQ(args.required<double>("c"), 3.0);
}

TEST(Args, OptionalKeysTreatNullAsAbsentAndUnknownKeysAreIgnored) {
    const Args args("demo_cmd", json::parse(R"({"note":null,"extra":[1,2],"count":2})"));
    // Null and a missing key give the same result, so a caller can't tell them apart.
    EXPECT_EQ(args.optional<std::string>("note"), std::nullopt);
    EXPECT_EQ(args.optional<std::string>("missing"), std::nullopt);
    EXPECT_EQ(args.optional<std::int64_t>("count"), 2);
    // Optional excuses absence only; a value of the wrong type is still refused.
    EXPECT_EQ(
        refusal(R"({"note":3})", [](const Args& a) { a.optional<std::string>("note"); }),
        "invalid args `note` for command `demo_cmd`: invalid type: integer `3`, expected a string");
}

TEST(Args, RepeatedKeysRefuseOnlyTheArgumentThatHoldsThem) {
    const auto read_input = [](const Args& a) { a.required<json>("input"); };
    // The message names the argument being read first and the repeated key inside it second.
    EXPECT_EQ(refusal(R"({"input":{"name":"a","name":"b"}})", read_input),
              "invalid args `input` for command `demo_cmd`: duplicate field `name`");
    // The repetition sits two levels down, in an object within the second array element, and still
    // refuses the whole argument.
    EXPECT_EQ(refusal(R"({"input":[{"x":1},{"y":{"z":1,"z":2}}]})", read_input),
              "invalid args `input` for command `demo_cmd`: duplicate field `z`");
    // A repeated key the command never reads changes nothing.
    EXPECT_EQ(refusal(R"({"input":{"a":1},"junk":1,"junk":2})", read_input), "<accepted>");
    // Defects are tied to the argument they occur in, so reading input ignores the one in other.
    EXPECT_EQ(refusal(R"({"input":{"a":1},"other":{"k":1,"k":1}})", read_input), "<accepted>");
}

TEST(StrictJson, ParsesValuesAndReportsSyntaxFaults) {
    auto parsed = app::parse_args_strict(R"({"a":[1,{"b":null}],"c":"ع","d":-2,"e":0.5})");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->value, json::parse(R"({"a":[1,{"b":null}],"c":"ع","d":-2,"e":0.5})"));
    EXPECT_TRUE(parsed->defects.empty());

    // Blank text counts as a call without arguments, not as a syntax fault.
    auto blank = app::parse_args_strict(" \n");
    ASSERT_TRUE(blank.has_value());
    EXPECT_EQ(blank->value, json::object());

    // Refused in turn: a trailing comma, text after the closing brace, and the byte 0xff, which
    // can't occur in UTF-8.
    EXPECT_FALSE(app::parse_args_strict(R"({"a":1,})").has_value());
    EXPECT_FALSE(app::parse_args_strict(R"({"a":1} x)").has_value());
    EXPECT_FALSE(app::parse_args_strict("{\"a\":\"\xff\"}").has_value());
}

// An argument record with one optional field, readable as an object or as an array.
struct ItemInput {
    // The name and the count both appear in refusals, as in "expected struct ItemInput with 3
    // elements". The count has to match the number of fields read_record reads, optional ones
    // included.
    static constexpr std::string_view record_name = "ItemInput";
    static constexpr std::size_t field_count = 3;
    std::int64_t product_id = 0;
    std::int64_t quantity = 0;
    std::optional<std::string> note;

    // The order of these reads is part of the format: an array is matched by position, so
    // [1,2,null] gives product 1, quantity 2 and no note. Swapping two lines would change the
    // array form but not the object form.
    static ItemInput read_record(app::RecordReader& r) {
        ItemInput v;
        v.product_id = r.required<std::int64_t>("productId");
        v.quantity = r.required<std::int64_t>("quantity");
        v.note = r.optional<std::string>("note");
        return v;
    }
};

TEST(RecordReader, ReadsObjectOrArrayFormWithTheSameRules) {
    const Args args("demo_cmd", json::parse(R"({
        "a": {"productId": 1, "quantity": 2, "note": "x", "unknown": true},
        "b": [1, 2, null],
        "c": {"productId": 1, "quantity": 2},
        "list": [{"productId": 5, "quantity": 1}, [6, 2, "y"]]
    })"));
    const auto a = args.required<ItemInput>("a");
    EXPECT_EQ(a.product_id, 1);
    EXPECT_EQ(a.note, "x");
    const auto b = args.required<ItemInput>("b");
    EXPECT_EQ(b.quantity, 2);
    EXPECT_EQ(b.note, std::nullopt);
    EXPECT_EQ(args.required<ItemInput>("c").note, std::nullopt);
    // Each element picks its own form, so one list may mix objects and arrays.
    const auto list = args.required<std::vector<ItemInput>>("list");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].product_id, 6);
    EXPECT_EQ(list[1].note, "y");

    const auto read = [](const Args& x) { x.required<ItemInput>("input"); };
    const std::string head = "invalid args `input` for command `demo_cmd`: ";
    // A key missing inside a record is a "missing field", unlike a missing top-level argument,
    // which is a "missing required key".
    EXPECT_EQ(refusal(R"({"input":{"quantity":2}})", read), head + "missing field `productId`");
    EXPECT_EQ(refusal(R"({"input":{"productId":null,"quantity":2}})", read),
              head + "invalid type: null, expected i64");
    // An array must have its full length even though note is optional; a field without a value
    // needs an explicit null, as in "b" above.
    EXPECT_EQ(refusal(R"({"input":[1,2]})", read),
              head + "invalid length 2, expected struct ItemInput with 3 elements");
    EXPECT_EQ(refusal(R"({"input":"x"})", read),
              head + "invalid type: string \"x\", expected struct ItemInput");
    EXPECT_EQ(refusal(R"({"input":{"productId":1,"quantity":2,"quantity":3}})", read),
              head + "duplicate field `quantity`");
}

}  // namespace

namespace {

// A wrong text is echoed only up to its first 64 characters, whole UTF-8 characters, then "…".
TEST(Args, LongWrongTextsAreEchoedAsAShortPrefix) {
    struct Case {
        const char* what;
        std::string value;
        std::string shown;  // as it appears between the quotes of the detail
    };
    const std::string a64(64, 'a');
    std::string ar64;  // 64 two-byte characters
    // 64 characters but 128 bytes, so a limit counted in bytes would cut this text halfway.
    for (int i = 0; i < 64; ++i) ar64 += "ش";
    std::string escaped64;
    // Adds a backslash and a quote each time, the escaped form of one quote. The limit applies
    // before escaping: 65 quotes are cut to 64 and then shown as 128 characters.
    for (int i = 0; i < 64; ++i) escaped64 += "\\\"";
    // The cases sit on either side of the limit. With 63 letters the four-byte character is the
    // 64th and stays whole; after 64 letters the three-byte one is the 65th and is dropped
    // entirely.
    const std::vector<Case> cases{
        {"64 characters stay whole", a64, a64},
        {"65 characters", a64 + "b", a64 + "…"},
        {"two million characters", std::string(2'000'000, 'x'), std::string(64, 'x') + "…"},
        {"two-byte characters", ar64 + "ش", ar64 + "…"},
        {"cut just before a three-byte character", a64 + "€x", a64 + "…"},
        {"cut just after a four-byte character", std::string(63, 'a') + "😀zz",
         std::string(63, 'a') + "😀…"},
        {"an escaped character counts once", std::string(65, '"'), escaped64 + "…"},
    };
    for (const auto& c : cases) {
        // The value is built directly as an object with one key, so no JSON text has to be escaped
        // or parsed. Reading it as an integer then forces the refusal that echoes it.
        const Args a("demo_cmd", json{{"n", c.value}});
        // Stays empty if nothing is thrown, so an accepted value fails the comparison too.
        std::string text;
        try {
            a.required<std::int64_t>("n");
        } catch (const CallRejected& r) {
            text = r.text();
        }
        EXPECT_EQ(text, "invalid args `n` for command `demo_cmd`: invalid type: string \"" +
                            c.shown + "\", expected i64")
            << c.what;
    }
}

}  // namespace
