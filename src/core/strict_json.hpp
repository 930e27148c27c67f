#pragma once
// The one strict reader of JSON texts, for the arguments of calls and for the texts the store
// keeps.
//
// A general JSON parser keeps one value of a key that appears twice in an object and so hides
// the fault; this one reads through the library's SAX interface and reports every such key,
// so that each caller can refuse what it holds.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace strict_json {

// A key named a second time in one object.
struct RepeatedKey {
    // The key of the root object under whose value it was found (the repeated key itself when
    // it is one of the root's own); empty when the root is not an object.
    std::string member;
    std::string key;
};

struct Document {
    nlohmann::json value;               // a repeated key holds its last value
    std::vector<RepeatedKey> repeated;  // in the order of the text
};

// One complete JSON text with nothing but white space after it. The error says in the reader's
// own words what is wrong and at which byte.
std::expected<Document, std::string> parse(std::string_view text);

// Where a text that is no JSON text goes wrong: the key of the root object whose value holds
// the fault (empty when the fault stands outside every member's value) and the words of
// parse()'s error. Nothing for a JSON text.
struct Fault {
    std::string member;
    std::string detail;
};
std::optional<Fault> fault_of(std::string_view text);

// The value, or nothing when the text is no such JSON text or repeats a key in an object.
std::optional<nlohmann::json> parse_unique(std::string_view text);

}  // namespace strict_json
