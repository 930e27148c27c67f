#pragma once
// The JSON form of the catalog records: camelCase keys in field order, every key present
// (an absent value as null).

#include <nlohmann/json.hpp>

#include "application/catalog/records.hpp"

namespace catalog {

void to_json(nlohmann::ordered_json& j, const CategoryDto& v);
void to_json(nlohmann::ordered_json& j, const ProductDto& v);
void to_json(nlohmann::ordered_json& j, const ModifierOptionDto& v);
void to_json(nlohmann::ordered_json& j, const ModifierGroupDto& v);

}  // namespace catalog
