/*
 * Checks the JSON text that commands answer with, and how that answer is delivered. The first
 * tests pass a CommandResponse through serialize_response and compare the result with literal
 * text, for successes, failures, escapes and shared records. A second group has no literals: it
 * writes the same record once through serialize_response and once through the JSON library's own
 * tree, and demands equal text or equal errors. The last test follows a Reply, which hands its
 * result to a callback once, at the latest when it is destroyed.
 */
#include "commands/framework/envelope.hpp"

#include <cmath>
#include <cstdint>
#include <exception>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "commands/framework/call.hpp"
#include "commands/framework/shared_records.hpp"
#include "core/fields.hpp"
#include "support/texts.hpp"

namespace {

using envelope::CommandResponse;
using envelope::Nothing;

// An error whose display text is exactly `text`, for the writer's own cases.
core::AppError words(std::string text) {
    return core::AppError::Validation(core::texts::testing::kAnyWords, std::move(text));
}

// Has a to_json function of its own and no fields tuple, unlike the records further down, so it
// covers types that are written through the library's hook.
struct Sample {
    std::int64_t id = 0;
    std::string name;
};

// Found by argument-dependent lookup, so it has to stay in the namespace of Sample. ordered_json
// keeps insertion order, which is why id comes before name in the expected texts.
void to_json(nlohmann::ordered_json& j, const Sample& s) {
    j = nlohmann::ordered_json::object();
    j["id"] = s.id;
    j["name"] = s.name;
}

// Turns a response into its text. If writing fails, the test is marked as failed and an empty
// string is returned, so the caller's comparison fails too instead of reading a missing value. The
// error is streamed only on failure, when there is one to read.
template <class T>
std::string text(CommandResponse<T> r) {
    auto out = envelope::serialize_response(std::move(r));
    EXPECT_TRUE(out.has_value()) << out.error();
    return out.value_or("");
}

// Separates "no value" from values that merely look empty: no data and an empty optional give
// null, while an empty list gives [], zero gives 0 and false gives false.
TEST(Envelope, SuccessFormsCarryDataAndNoError) {
    EXPECT_EQ(text(CommandResponse<>::ok()), R"({"success":true,"data":null})");
    EXPECT_EQ(text(CommandResponse<Sample>::ok({7, "شاي"})),
              R"({"success":true,"data":{"id":7,"name":"شاي"}})");
    EXPECT_EQ(text(CommandResponse<std::optional<Sample>>::ok(std::nullopt)),
              R"({"success":true,"data":null})");
    EXPECT_EQ(text(CommandResponse<std::optional<std::int64_t>>::ok(-42)),
              R"({"success":true,"data":-42})");
    EXPECT_EQ(text(CommandResponse<std::vector<Sample>>::ok({})), R"({"success":true,"data":[]})");
    EXPECT_EQ(text(CommandResponse<std::vector<Sample>>::ok({{1, "a"}, {2, "b"}})),
              R"({"success":true,"data":[{"id":1,"name":"a"},{"id":2,"name":"b"}]})");
    EXPECT_EQ(text(CommandResponse<std::uint64_t>::ok(0)), R"({"success":true,"data":0})");
    EXPECT_EQ(text(CommandResponse<bool>::ok(false)), R"({"success":true,"data":false})");
    EXPECT_EQ(text(CommandResponse<std::vector<std::string>>::ok({"POS", "BAR"})),
              R"({"success":true,"data":["POS","BAR"]})");
}

// A failure has no data key at all, and an empty message is still written as "" and not left out.
TEST(Envelope, FailureFormCarriesCodeThenMessageAndNoData) {
    EXPECT_EQ(
        text(CommandResponse<Sample>::fail("AUTH_ERROR", core::AppError::SessionExpired())),
        R"({"success":false,"error":{"code":"AUTH_ERROR","message":"Session is invalid or has expired"}})");
    EXPECT_EQ(text(CommandResponse<>::fail("X_ERROR", words(""))),
              R"({"success":false,"error":{"code":"X_ERROR","message":""}})");
}

TEST(Envelope, StringsEscapeOnlyWhatJsonRequires) {
    const std::string message = std::string("a\"b\\c/d\n\t\r\b\f") + '\x01' + '\x1f' + "é ع\x7f";
    EXPECT_EQ(text(CommandResponse<>::fail("E", words(message))),
              "{\"success\":false,\"error\":{\"code\":\"E\",\"message\":"
              "\"a\\\"b\\\\c/d\\n\\t\\r\\b\\f\\u0001\\u001fé ع\x7f\"}}");
}

// The byte 0xff cannot occur in UTF-8, and 0xc3 opens a two-byte character that never gets its
// second byte. The first case fails in the data, the second in the message of a failure response.
TEST(Envelope, UnwritableTextFailsWithoutPartialOutput) {
    auto out = envelope::serialize_response(CommandResponse<std::string>::ok("\xff\xfe"));
    ASSERT_FALSE(out.has_value());
    EXPECT_NE(out.error().find("UTF-8"), std::string::npos) << out.error();

    // Declared before the reply, so it is still alive if the reply's destructor calls back into
    // it.
    platform::InvokeResult got;
    app::Reply reply([&](platform::InvokeResult r) { got = std::move(r); });
    reply.answer(CommandResponse<>::fail("E", words("\xc3")));
    EXPECT_TRUE(got.rejected);
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(got.body.rfind("JSON error: ", 0), 0u) << got.body;
}

TEST(Envelope, SharedRecordsWriteTheirFieldsInOrder) {
    EXPECT_EQ(
        text(CommandResponse<envelope::RemoveOutcomeDto>::ok({"DELETED", "اتمسح المورد «أ»."})),
        R"({"success":true,"data":{"outcome":"DELETED","message":"اتمسح المورد «أ»."}})");
    EXPECT_EQ(text(CommandResponse<envelope::WhatsAppLinkDto>::ok({"201001234567", "hi", "u"})),
              R"({"success":true,"data":{"phone":"201001234567","text":"hi","url":"u"}})");
}

using core::to_json;

// Describes itself through its fields tuple. It is nested in WrittenRecord to cover a list of
// records with an optional number in each.
struct WrittenLine {
    std::string note;
    std::optional<double> share{};
    static constexpr auto fields = std::tuple{core::field("note", &WrittenLine::note),
                                              core::field("share", &WrittenLine::share)};
};

// Brings the supported kinds of field together in one record, so that a single comparison covers
// them all.
struct WrittenRecord {
    std::int64_t id = 0;
    std::uint32_t count = 0;
    bool open = false;
    std::optional<std::string> name{};
    std::vector<WrittenLine> lines{};
    std::vector<std::uint8_t> bytes{};
    double rate = 0;
    // Left unset by the tests, so each record written also ends with an empty optional.
    std::optional<std::int64_t> none{};
    static constexpr auto fields = std::tuple{
        core::field("id", &WrittenRecord::id),       core::field("count", &WrittenRecord::count),
        core::field("open", &WrittenRecord::open),   core::field("name", &WrittenRecord::name),
        core::field("lines", &WrittenRecord::lines), core::field("bytes", &WrittenRecord::bytes),
        core::field("rate", &WrittenRecord::rate),   core::field("none", &WrittenRecord::none)};
};

// Two fields under one key: the library's object keeps the key once.
struct TwiceKeyed {
    // The two defaults differ, so the text shows which field's value ends up under the shared key.
    std::int64_t first = 1;
    std::int64_t second = 2;
    static constexpr auto fields =
        std::tuple{core::field("k", &TwiceKeyed::first), core::field("k", &TwiceKeyed::second)};
};

// What the library writes from its tree of the same value, or its error.
template <class T>
std::expected<std::string, std::string> through_the_tree(const T& value) {
    // Strict handling makes dump throw on bad UTF-8, and the catch turns that into an error value.
    // Comparing two expected objects then also compares the error wording. The indent of -1 gives
    // compact text, and false keeps non-ASCII characters unescaped.
    try {
        nlohmann::ordered_json data;
        envelope::write_data(data, value);
        return R"({"success":true,"data":)" +
               data.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict) + "}";
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
}

// Answers are written straight from the records, not through the library's tree: the text is
// the library's to the byte, escapes and UTF-8 faults included.
TEST(Envelope, RecordsAreWrittenAsTheLibraryWritesThem) {
    // The first six texts are valid and include the edges of each UTF-8 length, such as U+0080,
    // U+07FF and U+10FFFF, as well as U+D7FF and U+E000 on either side of the surrogates. The
    // other ten are faulty: overlong forms, a surrogate, values above U+10FFFF, a stray
    // continuation byte and characters cut short.
    const std::vector<std::string> texts{
        "",
        "plain",
        std::string("a\"b\\c/d\n\t\r\b\f") + '\x01' + '\x1f' + '\x7f' + std::string(1, '\0'),
        "شاي بالنعناع «كبير»",
        "\xc2\x80 \xdf\xbf \xe0\xa0\x80 \xed\x9f\xbf \xee\x80\x80 \xef\xbf\xbf",
        "\xf0\x90\x80\x80 \xf4\x8f\xbf\xbf \xf0\x9f\x98\x80",
        "\xc0\x80",
        "\xc1\xbf",
        "\xe0\x80\x80",
        "\xed\xa0\x80",
        "\xf4\x90\x80\x80",
        "\xf5\x80\x80\x80",
        "ok \x80",
        "\xe2\x82",
        "\xf0\x9f\x98",
        "\xc3(",
    };
    // NaN and infinity have no JSON form, and the library writes null for them.
    const std::vector<double> numbers{
        0.0, 12.5, 15.0, -0.1, 1e300, std::nan(""), std::numeric_limits<double>::infinity()};
    for (const auto& t : texts) {
        for (const double d : {numbers[0], numbers[1]}) {
            // The smallest int64 has no positive counterpart, and 4,000,000,000 does not fit a
            // signed 32-bit number, so a writer that negates or narrows would show up here.
            const WrittenRecord r{.id = std::numeric_limits<std::int64_t>::min(),
                                  .count = 4'000'000'000u,
                                  .open = true,
                                  .name = t,
                                  .lines = {{t, d}, {"x", std::nullopt}},
                                  .bytes = {0, 7, 255},
                                  .rate = d};
            EXPECT_EQ(envelope::serialize_response(CommandResponse<WrittenRecord>::ok(r)),
                      through_the_tree(r))
                << t;
        }
        // The same text once more as a plain list item, outside any record.
        EXPECT_EQ(envelope::serialize_response(CommandResponse<std::vector<std::string>>::ok({t})),
                  through_the_tree(std::vector<std::string>{t}))
            << t;
    }
    for (const double d : numbers) {
        const WrittenRecord r{.lines = {{"n", d}}, .rate = d};
        EXPECT_EQ(envelope::serialize_response(CommandResponse<WrittenRecord>::ok(r)),
                  through_the_tree(r))
            << d;
    }
    EXPECT_EQ(envelope::serialize_response(CommandResponse<TwiceKeyed>::ok({})),
              through_the_tree(TwiceKeyed{}));
    EXPECT_EQ(envelope::serialize_response(CommandResponse<std::vector<TwiceKeyed>>::ok({{}, {}})),
              through_the_tree(std::vector<TwiceKeyed>{{}, {}}));
}

// The inner blocks matter: leaving the second one destroys a reply that was never answered, and
// that is what triggers its rejection. In the first block the later reject is ignored, so two
// replies give two results and not three.
TEST(Reply, AnswersExactlyOnceAndRejectsWhenDroppedUnanswered) {
    std::vector<platform::InvokeResult> got;
    {
        app::Reply reply([&](platform::InvokeResult r) { got.push_back(std::move(r)); });
        reply.resolve("{}");
        reply.reject(words("second"));
    }
    {
        app::Reply dropped([&](platform::InvokeResult r) { got.push_back(std::move(r)); });
    }
    // Has to stop the test on a wrong count, because the lines below index both results.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_FALSE(got[0].rejected);
    EXPECT_EQ(got[0].body, "{}");
    EXPECT_TRUE(got[1].rejected);
    EXPECT_EQ(got[1].body, "Worker task failed: task was cancelled");
}

}  // namespace
