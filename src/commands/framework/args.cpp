/*
 * Finds the arguments of a call in its JSON and words the refusal when one does not fit. Shape
 * faults found by RecordReader or throw_type_mismatch leave as ArgTypeError, which names no
 * argument; Args::reject throws CallRejected, which carries the key and the command.
 */
#include "commands/framework/args.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "commands/texts.hpp"
#include "core/short_text.hpp"

namespace app {

namespace {

// How many characters of a text a refusal echoes.

}  // namespace

std::string describe_json(const nlohmann::json& v) {
    switch (v.type()) {
        case nlohmann::json::value_t::null: return "null";
        case nlohmann::json::value_t::boolean:
            return fmt::format("boolean `{}`", v.get<bool>() ? "true" : "false");
        case nlohmann::json::value_t::number_integer:
            return fmt::format("integer `{}`", v.get<std::int64_t>());
        case nlohmann::json::value_t::number_unsigned:
            // Kept apart from the signed case, because a value above the std::int64_t maximum
            // would come out wrong if read as signed.
            return fmt::format("integer `{}`", v.get<std::uint64_t>());
        case nlohmann::json::value_t::number_float:
            // dump() writes a whole float as `1.0`, so the text cannot be mistaken for an integer.
            return fmt::format("floating point `{}`", v.dump());
        case nlohmann::json::value_t::string: {
            const nlohmann::json shown =
                text::shortened(v.get_ref<const std::string&>(), text::kEchoedChars);
            // dump() adds the quotes and escapes. With the default handler it would throw on
            // invalid UTF-8; here the bad bytes are replaced, so the refusal still gets its text.
            return "string " + shown.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        }
        case nlohmann::json::value_t::array: return "sequence";
        case nlohmann::json::value_t::object: return "map";
        default: return "value";
    }
}

void throw_type_mismatch(const nlohmann::json& v, std::string_view expected) {
    throw ArgTypeError(fmt::format("invalid type: {}, expected {}", describe_json(v), expected));
}

// Accepts an object, whose keys are not checked here, or an array of `fewest` to `field_count`
// elements. With 3 and 4, an array of two is refused as "invalid length 2" with "3 to 4 elements"
// expected, and one of five as too long.
RecordReader::RecordReader(const nlohmann::json& value, std::string_view name,
                           std::size_t field_count, std::size_t fewest)
    : value_(value) {
    if (value.is_object()) return;
    if (value.is_array()) {
        if (value.size() < fewest) {
            const std::string count = fewest == field_count
                                          ? std::to_string(field_count)
                                          : fmt::format("{} to {}", fewest, field_count);
            throw ArgTypeError(fmt::format("invalid length {}, expected struct {} with {} elements",
                                           value.size(), name, count));
        }
        if (value.size() > field_count) {
            throw ArgTypeError(
                fmt::format("invalid length {}, expected fewer elements in array", value.size()));
        }
        return;
    }
    throw_type_mismatch(value, fmt::format("struct {}", name));
}

// For an array the key is ignored and the position decides, so the calls must follow the field
// order, one per field. Null means the field is absent; a JSON null that is present comes back as
// a pointer to it.
const nlohmann::json* RecordReader::next(std::string_view key) {
    const std::size_t index = position_++;
    if (value_.is_array()) return index < value_.size() ? &value_[index] : nullptr;
    const auto it = value_.find(key);
    return it == value_.end() ? nullptr : &*it;
}

const nlohmann::json* Args::lookup(std::string_view key) const {
    // Defects come first, so a repeated key is refused even though the parsed value could be read.
    // One in an argument that is not looked up goes unnoticed.
    for (const auto& [k, detail] : defects_) {
        if (k == key) reject(key, detail);
    }
    if (!value_.is_object()) return nullptr;
    const auto it = value_.find(key);
    return it == value_.end() ? nullptr : &*it;
}

std::string Args::missing_detail(std::string_view key) const {
    return fmt::format("command {} missing required key {}", command_, key);
}

// Always throws; lookup relies on that to stop at the defect.
void Args::reject(std::string_view key, std::string_view detail) const {
    throw CallRejected(core::AppError::Validation(core::texts::commands::kInvalidArg,
                                                  std::string(key), std::string(command_),
                                                  std::string(detail)));
}

}  // namespace app
