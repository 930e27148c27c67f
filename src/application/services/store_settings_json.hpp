#pragma once
// The strict reading of the JSON texts that the settings store (logo, templates, presets):
// one complete JSON value with nothing but white space after it, and no object that names a
// key twice. nlohmann's own parser keeps the last of two equal keys, so the texts are read
// through its SAX interface instead.

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace store_settings {

// The value, or nothing when the text is not such a JSON text.
std::optional<nlohmann::json> parse_strict_json(std::string_view text);

}  // namespace store_settings
