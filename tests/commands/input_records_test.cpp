// The `input` records of the commands, read through the argument reader that their field lists
// give them: the record names and field counts the page sees in a refusal, and the required and
// optional fields.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "application/auth/permissions.hpp"
#include "application/auth/pin_change.hpp"
#include "application/auth/sessions.hpp"
#include "application/auth/setup.hpp"
#include "application/auth/users.hpp"
#include "application/catalog/records.hpp"
#include "application/store_settings/records.hpp"
#include "commands/framework/args.hpp"

namespace {

using nlohmann::json;

// The refusal of reading `input` from `args` as T, or "<accepted>".
template <class T>
std::string refusal(const json& args) {
    const app::Args a("demo_cmd", args);
    try {
        a.required<T>("input");
    } catch (const app::CallRejected& r) {
        return r.text();
    }
    return "<accepted>";
}

TEST(InputRecords, AnEmptyArrayNamesTheRecordAndItsFieldCount) {
    struct Case {
        std::function<std::string(const json&)> read;
        std::string shape;
    };
    const std::vector<Case> cases{
        {refusal<catalog::CreateCategoryDto>, "struct CreateCategoryDto with 3 elements"},
        {refusal<catalog::UpdateCategoryDto>, "struct UpdateCategoryDto with 5 elements"},
        {refusal<catalog::CreateProductDto>, "struct CreateProductDto with 10 elements"},
        {refusal<catalog::UpdateProductDto>, "struct UpdateProductDto with 12 elements"},
        {refusal<catalog::CreateModifierGroupDto>, "struct CreateModifierGroupDto with 3 elements"},
        {refusal<catalog::CreateModifierOptionDto>,
         "struct CreateModifierOptionDto with 3 elements"},
        {refusal<catalog::LinkProductModifierDto>, "struct LinkProductModifierDto with 2 elements"},
        {refusal<auth::LoginDto>, "struct LoginDto with 2 elements"},
        {refusal<auth::SetupInitialAdminDto>, "struct SetupInitialAdminDto with 3 elements"},
        {refusal<auth::ChangePinDto>, "struct ChangePinDto with 2 elements"},
        {refusal<auth::ResetPinDto>, "struct ResetPinDto with 2 elements"},
        {refusal<auth::CreateUserDto>, "struct CreateUserDto with 4 elements"},
        {refusal<auth::UpdateUserDto>, "struct UpdateUserDto with 3 elements"},
        {refusal<permissions::SetTabPermissionDto>, "struct SetTabPermissionDto with 3 elements"},
        {refusal<store_settings::UpdateStoreSettingsDto>,
         "struct UpdateStoreSettingsDto with 5 to 18 elements"},
    };
    const std::string head = "invalid args `input` for command `demo_cmd`: ";
    for (const auto& c : cases) {
        EXPECT_EQ(c.read({{"input", json::array()}}),
                  head + "invalid length 0, expected " + c.shape);
        // Not an object or array: the record is named without its shape.
        const std::string name = c.shape.substr(0, c.shape.find(" with"));
        EXPECT_EQ(c.read({{"input", 7}}), head + "invalid type: integer `7`, expected " + name);
    }
}

TEST(InputRecords, OptionalFieldsMayBeNullOrAbsentAndTheOthersAreRequired) {
    const json full_array{3, "Tea", nullptr, 100, 250, 4, nullptr, true, nullptr, "img"};
    const json full_object{{"categoryId", 3},           {"name", "Tea"},
                           {"barcode", nullptr},        {"costPriceCents", 100},
                           {"sellingPriceCents", 250},  {"stock", 4},
                           {"isAvailableOnline", true}, {"onlineImageUrl", "img"}};
    const app::Args args("demo_cmd", {{"a", full_array}, {"o", full_object}});
    for (const char* key : {"a", "o"}) {
        const auto p = args.required<catalog::CreateProductDto>(key);
        EXPECT_EQ(p.category_id, 3) << key;
        EXPECT_EQ(p.name, "Tea") << key;
        EXPECT_EQ(p.barcode, std::nullopt) << key;
        EXPECT_EQ(p.selling_price_cents, 250) << key;
        EXPECT_EQ(p.track_inventory, std::nullopt) << key;
        EXPECT_EQ(p.is_available_online, true) << key;
        EXPECT_EQ(p.online_description, std::nullopt) << key;
        EXPECT_EQ(p.online_image_url, "img") << key;
    }

    struct Case {
        json input;
        std::string detail;
    };
    const std::vector<Case> cases{
        // A member of the wrong type is named before a missing field; otherwise the first fault
        // in field order.
        {json::object(), "missing field `categoryId`"},
        {{{"name", 5}}, "invalid type: integer `5`, expected a string"},
        {{{"name", "x"}}, "missing field `categoryId`"},
        {{{"categoryId", 1}, {"name", 5}}, "invalid type: integer `5`, expected a string"},
        {{{"categoryId", 1},
          {"name", "x"},
          {"costPriceCents", 1},
          {"sellingPriceCents", 1},
          {"stock", nullptr}},
         "invalid type: null, expected i64"},
        {{{"categoryId", 1}, {"name", "x"}, {"barcode", 9}},
         "invalid type: integer `9`, expected a string"},
        {json{1, "x", nullptr, 1, 1, nullptr, nullptr, nullptr, nullptr, nullptr},
         "invalid type: null, expected i64"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusal<catalog::CreateProductDto>({{"input", c.input}}),
                  "invalid args `input` for command `demo_cmd`: " + c.detail)
            << c.input.dump();
    }
    // Required booleans of an update are not optional, even though a create has them so.
    EXPECT_EQ(refusal<catalog::UpdateCategoryDto>(
                  {{"input", {{"id", 1}, {"name", "x"}, {"sortOrder", 0}, {"isActive", true}}}}),
              "invalid args `input` for command `demo_cmd`: missing field `isAvailableOnline`");
}

}  // namespace
