/*
 * Turns the text of a base unit or category into its position in the fixed code list, or into
 * nothing when the text is not listed.
 */
#include "application/recipes/material_codes.hpp"

#include <cstddef>
#include <optional>
#include <string_view>

namespace recipes {

namespace {

template <class Codes>
std::optional<std::size_t> index_of(const Codes& codes, std::string_view text) noexcept {
    for (std::size_t i = 0; i < codes.size(); ++i)
        if (codes[i] == text) return i;
    return std::nullopt;
}

}  // namespace

std::optional<BaseUnit> BaseUnit::parse(std::string_view text) noexcept {
    const auto i = index_of(kCodes, text);
    if (!i) return std::nullopt;
    // The constructor is private, so parse hands it only positions found in kCodes, which code()
    // relies on.
    return BaseUnit(*i);
}

std::optional<RawMaterialCategory> RawMaterialCategory::parse(std::string_view text) noexcept {
    const auto i = index_of(kCodes, text);
    if (!i) return std::nullopt;
    return RawMaterialCategory(*i);
}

}  // namespace recipes
