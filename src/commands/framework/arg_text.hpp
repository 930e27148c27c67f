#pragma once
// Parsing the raw argument text of a call with the strict reader: a key that appears twice is
// remembered, so that the argument that holds it is refused when the command reads it.

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace app {

// Per top-level key of the argument object, the first repeated key found at it or anywhere
// inside its value, as the reader's detail text ("duplicate field `name`").
using ArgDefects = std::vector<std::pair<std::string, std::string>>;

struct ParsedArgs {
    nlohmann::json value;
    ArgDefects defects;
};

// Parses `text` (whitespace alone counts as an empty object). The error is the strict reader's
// description of the syntax fault.
std::expected<ParsedArgs, std::string> parse_args_strict(std::string_view text);

}  // namespace app
