#include "commands/framework/envelope.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/framework/call.hpp"
#include "commands/framework/shared_records.hpp"

namespace {

using envelope::CommandResponse;
using envelope::Nothing;

struct Sample {
    std::int64_t id = 0;
    std::string name;
};

void to_json(nlohmann::ordered_json& j, const Sample& s) {
    j = nlohmann::ordered_json::object();
    j["id"] = s.id;
    j["name"] = s.name;
}

template <class T>
std::string text(CommandResponse<T> r) {
    auto out = envelope::serialize_response(std::move(r));
    EXPECT_TRUE(out.has_value()) << out.error();
    return out.value_or("");
}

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

TEST(Envelope, FailureFormCarriesCodeThenMessageAndNoData) {
    EXPECT_EQ(
        text(CommandResponse<Sample>::fail("AUTH_ERROR", "Session is invalid or has expired")),
        R"({"success":false,"error":{"code":"AUTH_ERROR","message":"Session is invalid or has expired"}})");
    EXPECT_EQ(text(CommandResponse<>::fail("X_ERROR", "")),
              R"({"success":false,"error":{"code":"X_ERROR","message":""}})");
}

TEST(Envelope, StringsEscapeOnlyWhatJsonRequires) {
    const std::string message = std::string("a\"b\\c/d\n\t\r\b\f") + '\x01' + '\x1f' + "é ع\x7f";
    EXPECT_EQ(text(CommandResponse<>::fail("E", message)),
              "{\"success\":false,\"error\":{\"code\":\"E\",\"message\":"
              "\"a\\\"b\\\\c/d\\n\\t\\r\\b\\f\\u0001\\u001fé ع\x7f\"}}");
}

TEST(Envelope, UnwritableTextFailsWithoutPartialOutput) {
    auto out = envelope::serialize_response(CommandResponse<std::string>::ok("\xff\xfe"));
    ASSERT_FALSE(out.has_value());
    EXPECT_NE(out.error().find("UTF-8"), std::string::npos) << out.error();

    platform::InvokeResult got;
    app::Reply reply([&](platform::InvokeResult r) { got = std::move(r); });
    reply.answer(CommandResponse<>::fail("E", "\xc3"));
    EXPECT_TRUE(got.rejected);
    EXPECT_EQ(got.body.rfind("JSON error: ", 0), 0u) << got.body;
}

TEST(Envelope, SharedRecordsWriteTheirFieldsInOrder) {
    EXPECT_EQ(
        text(CommandResponse<envelope::RemoveOutcomeDto>::ok({"DELETED", "اتمسح المورد «أ»."})),
        R"({"success":true,"data":{"outcome":"DELETED","message":"اتمسح المورد «أ»."}})");
    EXPECT_EQ(text(CommandResponse<envelope::WhatsAppLinkDto>::ok({"201001234567", "hi", "u"})),
              R"({"success":true,"data":{"phone":"201001234567","text":"hi","url":"u"}})");
}

TEST(Reply, AnswersExactlyOnceAndRejectsWhenDroppedUnanswered) {
    std::vector<platform::InvokeResult> got;
    {
        app::Reply reply([&](platform::InvokeResult r) { got.push_back(std::move(r)); });
        reply.resolve("{}");
        reply.reject("second");
    }
    {
        app::Reply dropped([&](platform::InvokeResult r) { got.push_back(std::move(r)); });
    }
    ASSERT_EQ(got.size(), 2u);
    EXPECT_FALSE(got[0].rejected);
    EXPECT_EQ(got[0].body, "{}");
    EXPECT_TRUE(got[1].rejected);
    EXPECT_EQ(got[1].body, "Worker task failed: task was cancelled");
}

}  // namespace
