#pragma once
// The value sets of a raw material's text columns: its base unit and its category. A code is
// accepted only as the whole text, byte for byte: no trimming, no case folding.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace recipes {

class BaseUnit {
public:
    // "G" (gram), "ML" (millilitre), "PCS" (piece).
    static constexpr std::array<std::string_view, 3> kCodes{"G", "ML", "PCS"};

    static std::optional<BaseUnit> parse(std::string_view text) noexcept;
    std::string_view code() const noexcept { return kCodes[index_]; }

private:
    explicit BaseUnit(std::size_t index) noexcept : index_(index) {}
    std::size_t index_;
};

class RawMaterialCategory {
public:
    static constexpr std::array<std::string_view, 15> kCodes{
        "COFFEE_BEANS", "DAIRY",          "SYRUPS", "PACKAGING", "CONSUMABLES",
        "FOOD",         "FINISHED_GOODS", "MEAT",   "POULTRY",   "SEAFOOD",
        "PRODUCE",      "GROCERY",        "BAKERY", "BEVERAGES", "SAUCES"};

    static std::optional<RawMaterialCategory> parse(std::string_view text) noexcept;
    std::string_view code() const noexcept { return kCodes[index_]; }

private:
    explicit RawMaterialCategory(std::size_t index) noexcept : index_(index) {}
    std::size_t index_;
};

}  // namespace recipes
