/*
 * Turns each catalog record into a JSON object by assigning its keys one at a time. The ordered
 * JSON type keeps keys in insertion order, so the order of the assignments is the order of the
 * output. The library finds these functions by argument type, which is how a group converts its
 * options.
 */
#include "application/catalog/json.hpp"

namespace catalog {

namespace {

// Both branches name the JSON type because the conditional operator needs a common type for the
// value and the null.
template <class T>
nlohmann::ordered_json or_null(const std::optional<T>& v) {
    return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const CategoryDto& v) {
    j = nlohmann::ordered_json::object();
    j["id"] = v.id;
    j["name"] = v.name;
    j["sortOrder"] = v.sort_order;
    j["isActive"] = v.is_active;
    j["isAvailableOnline"] = v.is_available_online;
}

void to_json(nlohmann::ordered_json& j, const ProductDto& v) {
    j = nlohmann::ordered_json::object();
    j["id"] = v.id;
    j["categoryId"] = v.category_id;
    j["categoryName"] = or_null(v.category_name);
    j["name"] = v.name;
    j["barcode"] = or_null(v.barcode);
    j["costPriceCents"] = v.cost_price_cents;
    j["sellingPriceCents"] = v.selling_price_cents;
    j["stock"] = v.stock;
    j["trackInventory"] = v.track_inventory;
    j["isActive"] = v.is_active;
    j["isAvailableOnline"] = v.is_available_online;
    j["onlineDescription"] = or_null(v.online_description);
    j["onlineImageUrl"] = or_null(v.online_image_url);
    j["searchToken"] = v.search_token;
}

void to_json(nlohmann::ordered_json& j, const ModifierOptionDto& v) {
    j = nlohmann::ordered_json::object();
    j["id"] = v.id;
    j["groupId"] = v.group_id;
    j["name"] = v.name;
    j["priceDeltaCents"] = v.price_delta_cents;
}

void to_json(nlohmann::ordered_json& j, const ModifierGroupDto& v) {
    j = nlohmann::ordered_json::object();
    j["id"] = v.id;
    j["name"] = v.name;
    j["isRequired"] = v.is_required;
    j["allowMultiple"] = v.allow_multiple;
    auto options = nlohmann::ordered_json::array();
    // Each push converts the option through its own to_json above, so a change there also shows
    // inside groups. A group without options gives an empty array, not null.
    for (const auto& o : v.options) options.push_back(o);
    j["options"] = std::move(options);
}

}  // namespace catalog
