// The JSON writer of records that list their fields: key order, absent values, nested records
// and lists, and numbers JSON cannot hold.

#include "core/fields.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace sample {

using core::field;
using core::to_json;

// The record nested in the others, with one plain field and one that may be absent. Its field list
// is static, so it takes no part in brace initialisation: {1, "x"} sets id and note.
struct Line {
    std::int64_t id = 0;
    std::optional<std::string> note{};
    static constexpr auto fields = std::tuple{field("id", &Line::id), field("note", &Line::note)};
};

// Holds one member of each shape the writer must handle: text, number, optional number, list of
// records, optional record and list of texts.
struct Order {
    std::string title{};
    double total = 0;
    std::optional<double> tip{};
    std::vector<Line> lines{};
    std::optional<Line> first{};
    std::vector<std::string> tags{};
    // The order of this tuple decides the order of the keys in the expected JSON.
    static constexpr auto fields = std::tuple{
        field("title", &Order::title), field("total", &Order::total), field("tip", &Order::tip),
        field("lines", &Order::lines), field("first", &Order::first), field("tags", &Order::tags)};
};

struct Named {
    // Replaces the name that would otherwise come from the type itself.
    static constexpr std::string_view record_name = "OtherName";
    int x = 0;
    static constexpr auto fields = std::tuple{field("x", &Named::x)};
};

}  // namespace sample

namespace {

TEST(RecordFields, WriteEveryKeyInFieldOrder) {
    struct Case {
        const char* what;
        sample::Order order;
        std::string text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases{
        {"empty", {}, R"({"title":"","total":0.0,"tip":null,"lines":[],"first":null,"tags":[]})"},
        {"filled",
         {"طلب", 12.5, 1.0, {{1, "بدون سكر"}, {2, std::nullopt}}, sample::Line{3, "x"}, {"a"}},
         R"({"title":"طلب","total":12.5,"tip":1.0,"lines":[{"id":1,"note":"بدون سكر"},)"
         R"({"id":2,"note":null}],"first":{"id":3,"note":"x"},"tags":["a"]})"},
        {"not finite",
         {"t", std::nan(""), -inf, {}, std::nullopt, {}},
         R"({"title":"t","total":null,"tip":null,"lines":[],"first":null,"tags":[]})"},
    };
    for (const auto& c : cases) {
        // ordered_json keeps insertion order. Plain nlohmann::json sorts its keys, which would put
        // "first" ahead of "title" and hide the field order.
        const nlohmann::ordered_json j = c.order;
        EXPECT_EQ(j.dump(), c.text) << c.what;
    }
    // Not only in the written text: the value itself holds null, as a comparison sees it.
    sample::Order infinite;
    infinite.total = inf;
    const nlohmann::ordered_json j = infinite;
    // The library's dump() writes null for an infinity anyway, so the text alone could not tell a
    // stored null from a stored infinity.
    EXPECT_TRUE(j["total"].is_null());
}

TEST(RecordFields, NameAndCountComeFromTheDeclaration) {
    // Order declares no record_name, so its type name is used, without the namespace.
    EXPECT_EQ(core::record_name<sample::Order>(), "Order");
    EXPECT_EQ(core::record_name<sample::Named>(), "OtherName");
    EXPECT_EQ(core::field_count<sample::Order>, 6u);
    static_assert(!core::Record<int>);
    // An optional is not a record even when it wraps one. A static_assert turns a change in this
    // into a failed build.
    static_assert(!core::Record<std::optional<sample::Line>>);
}

}  // namespace
