/*
 * Reads the settings records from parsed JSON, using each record's own field list. The entry
 * points check the outer shape and the array length, then read_fields walks the list and picks a
 * read_value overload by the type of the member. The nested templates come back through
 * read_wa_templates, which has the looser rule for absent fields. Faults travel as text in
 * std::expected, and the first one ends the reading.
 */
#include "application/store_settings/records.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/short_text.hpp"

namespace store_settings {

namespace {

using json = nlohmann::json;
using Result = std::expected<void, std::string>;

// A refusal shows no more of a wrong text than this many characters.

std::string describe(const json& v) {
    switch (v.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
        case json::value_t::number_integer:
            return fmt::format("integer `{}`", v.get<std::int64_t>());
        case json::value_t::number_unsigned:
            return fmt::format("integer `{}`", v.get<std::uint64_t>());
        case json::value_t::number_float:
            return fmt::format("floating point `{}`", v.get<double>());
        case json::value_t::string:
            // The cut text is dumped as JSON, so the message shows it in quotes with control
            // characters escaped. Arrays and objects are named by kind only, without their
            // content.
            return fmt::format(
                "string {}",
                json(text::shortened(v.get_ref<const std::string&>(), text::kEchoedChars)).dump());
        case json::value_t::array: return "sequence";
        case json::value_t::object: return "map";
        default: return "value";
    }
}

std::unexpected<std::string> invalid_type(const json& v, std::string_view expected) {
    return std::unexpected(fmt::format("invalid type: {}, expected {}", describe(v), expected));
}

Result read_value(const json& v, std::string& out) {
    if (!v.is_string()) return invalid_type(v, "a string");
    out = v.get<std::string>();
    return {};
}

Result read_value(const json& v, double& out) {
    // Whole numbers count too, so 15 and 15.0 both fill the field.
    if (!v.is_number()) return invalid_type(v, "f64");
    out = v.get<double>();
    return {};
}

Result read_value(const json& v, bool& out) {
    if (!v.is_boolean()) return invalid_type(v, "a boolean");
    out = v.get<bool>();
    return {};
}

Result read_value(const json& v, std::vector<std::string>& out) {
    if (!v.is_array()) return invalid_type(v, "a sequence");
    // Filled aside and moved out only once each element has passed, so a fault leaves `out` as it
    // was.
    std::vector<std::string> list;
    list.reserve(v.size());
    for (const auto& e : v) {
        if (!e.is_string()) return invalid_type(e, "a string");
        list.push_back(e.get<std::string>());
    }
    out = std::move(list);
    return {};
}

Result read_value(const json& v, WaTemplatesDto& out) {
    auto t = read_wa_templates(v);
    if (!t) return std::unexpected(std::move(t.error()));
    out = std::move(*t);
    return {};
}

// Null is "not given" in an optional field.
template <class T>
Result read_value(const json& v, std::optional<T>& out) {
    if (v.is_null()) return {};
    T value{};
    // Needs the overloads above to be declared first: for types such as std::string or double,
    // argument-dependent lookup does not search this namespace.
    if (auto r = read_value(v, value); !r) return r;
    out = std::move(value);
    return {};
}

// Counts the fields that are not optional, which is five for the update record. It serves as the
// least array length because those fields stand first in the list. With an optional one ahead of
// them, an array of five would pass the length check and then fail on a missing field.
template <class T>
constexpr std::size_t required_fields() {
    std::size_t n = 0;
    core::for_each_field<T>([&](const auto& f) {
        using Field = std::remove_cvref_t<decltype(f)>;
        if (!core::is_optional<typename Field::value_type>) ++n;
    });
    return n;
}

// Reads the fields of T from an object by key or from an array by position, stopping at the
// first fault. A field that is not there keeps its default, unless it is of a non-optional
// type and `refuse_missing` is set.
template <class T>
std::expected<T, std::string> read_fields(const json& v, bool refuse_missing) {
    T out{};
    std::optional<std::string> fault;
    std::size_t index = 0;
    core::for_each_field<T>([&](const auto& f) {
        using Field = std::remove_cvref_t<decltype(f)>;
        const std::size_t i = index++;
        // Later fields return at once, so the first fault is the one reported.
        if (fault) return;
        const json* value = nullptr;
        // The callers let only objects and arrays through. In nlohmann a scalar has size 1, and
        // indexing it would throw instead of giving a fault text.
        if (v.is_object()) {
            const auto it = v.find(f.key);
            if (it != v.end()) value = &*it;
        } else if (i < v.size()) {
            value = &v[i];
        }
        // A null that is present does not count as missing: in a required text it goes on to
        // read_value and fails as "invalid type: null, expected a string".
        if (!value) {
            if (refuse_missing && !core::is_optional<typename Field::value_type>)
                fault = fmt::format("missing field `{}`", f.key);
            return;
        }
        if (auto r = read_value(*value, out.*f.member); !r) fault = std::move(r.error());
    });
    if (fault) return std::unexpected(std::move(*fault));
    return out;
}

}  // namespace

std::expected<WaTemplatesDto, std::string> read_wa_templates(const json& v) {
    // Only the upper end is limited. Two values fill receipt and winback and leave the other three
    // empty, while six are refused.
    if (v.is_array() && v.size() > core::field_count<WaTemplatesDto>) {
        return std::unexpected(
            fmt::format("invalid length {}, expected fewer elements in array", v.size()));
    }
    if (!v.is_object() && !v.is_array()) return invalid_type(v, "struct WaTemplatesDto");
    return read_fields<WaTemplatesDto>(v, false);
}

std::expected<UpdateStoreSettingsDto, std::string> read_update_store_settings(const json& v) {
    using D = UpdateStoreSettingsDto;
    constexpr std::size_t required = required_fields<D>();
    constexpr std::size_t all = core::field_count<D>;
    // Accepts 5 to 18 elements. Position decides the field, so a sixth element is the discount
    // cap, and null there skips it.
    if (v.is_array() && (v.size() < required || v.size() > all)) {
        return std::unexpected(fmt::format(
            "invalid length {}, expected struct UpdateStoreSettingsDto with {} to {} elements",
            v.size(), required, all));
    }
    if (!v.is_object() && !v.is_array()) return invalid_type(v, "struct UpdateStoreSettingsDto");
    return read_fields<D>(v, true);
}

std::expected<UpdateStoreSettingsDto, std::string> UpdateStoreSettingsDto::read_json(
    const json& v) {
    return read_update_store_settings(v);
}

}  // namespace store_settings
