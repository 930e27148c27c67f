#pragma once
// The catalog commands: categories, products, modifier groups and options, their links to
// products, and the product lists and search of the counter.

#include <span>

#include <nlohmann/json.hpp>

#include "application/catalog/records.hpp"
#include "commands/framework/args.hpp"
#include "commands/framework/call.hpp"

namespace app {

// The `input` records, read by key from an object or by position from an array.
template <>
struct ArgReader<catalog::CreateCategoryDto> {
    static catalog::CreateCategoryDto read(const nlohmann::json& v);
};
template <>
struct ArgReader<catalog::UpdateCategoryDto> {
    static catalog::UpdateCategoryDto read(const nlohmann::json& v);
};
template <>
struct ArgReader<catalog::CreateProductDto> {
    static catalog::CreateProductDto read(const nlohmann::json& v);
};
template <>
struct ArgReader<catalog::UpdateProductDto> {
    static catalog::UpdateProductDto read(const nlohmann::json& v);
};
template <>
struct ArgReader<catalog::CreateModifierGroupDto> {
    static catalog::CreateModifierGroupDto read(const nlohmann::json& v);
};
template <>
struct ArgReader<catalog::CreateModifierOptionDto> {
    static catalog::CreateModifierOptionDto read(const nlohmann::json& v);
};
template <>
struct ArgReader<catalog::LinkProductModifierDto> {
    static catalog::LinkProductModifierDto read(const nlohmann::json& v);
};

}  // namespace app

namespace commands::catalog {

std::span<const app::CommandRow> rows();

}  // namespace commands::catalog
