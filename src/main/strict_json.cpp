/*
 * Parses argument text into a JSON value plus a list of repeated keys, which a plain parse would
 * drop silently. The library's parser sends events to StrictBuilder, which puts each value into
 * the container on top of stack_. A syntax error ends the parse and comes back as the error text;
 * a repeated key does not, and is returned beside the value.
 */
#include "main/strict_json.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace app {

namespace {

using json = nlohmann::json;

// Builds the value like the library's own DOM builder, and notes repeated keys on the way.
class StrictBuilder {
public:
    bool null() { return put(json(nullptr)); }
    bool boolean(bool v) { return put(json(v)); }
    bool number_integer(json::number_integer_t v) { return put(json(v)); }
    bool number_unsigned(json::number_unsigned_t v) { return put(json(v)); }
    bool number_float(json::number_float_t v, const json::string_t&) { return put(json(v)); }
    bool string(json::string_t& v) { return put(json(std::move(v))); }
    bool binary(json::binary_t& v) { return put(json::binary(std::move(v))); }

    bool start_object(std::size_t) {
        json* slot = place(json::object());
        stack_.push_back(slot);
        return true;
    }
    bool key(json::string_t& k) {
        json* object = stack_.back();
        // Asked before the value arrives, since place() creates the key.
        const bool repeated = object->contains(k);
        // Depth 1 means a key of the root object, so deeper repeats are filed under their
        // top-level field: {"a":{"b":1,"b":2}} gives "a" with "duplicate field `b`".
        if (stack_.size() == 1) top_key_ = k;
        // Under a root array there is no top-level field to file a repeat under, so none is noted.
        if (repeated && root_is_object()) note(fmt::format("duplicate field `{}`", k));
        pending_key_ = std::move(k);
        return true;
    }
    bool end_object() {
        stack_.pop_back();
        return true;
    }
    bool start_array(std::size_t) {
        json* slot = place(json::array());
        stack_.push_back(slot);
        return true;
    }
    bool end_array() {
        stack_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
        error_ = ex.what();
        // Returning false makes sax_parse stop and return false.
        return false;
    }

    json& root() { return root_; }
    ArgDefects& defects() { return defects_; }
    const std::string& error() const { return error_; }

private:
    bool root_is_object() const { return root_.is_object(); }

    // Keeps the first defect of each top-level field: {"a":1,"a":2,"a":3} yields one entry.
    void note(std::string detail) {
        const bool known = std::any_of(defects_.begin(), defects_.end(),
                                       [&](const auto& d) { return d.first == top_key_; });
        if (!known) defects_.emplace_back(top_key_, std::move(detail));
    }

    // Stores a value where the parser is: the root, the end of the open array, or the open
    // object's pending key (a repeated key replaces the earlier value; the fault is noted).
    json* place(json value) {
        if (stack_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        json* parent = stack_.back();
        if (parent->is_array()) {
            parent->push_back(std::move(value));
            return &parent->back();
        }
        json& slot = (*parent)[pending_key_];
        slot = std::move(value);
        return &slot;
    }
    bool put(json value) {
        place(std::move(value));
        return true;
    }

    json root_;
    // The open containers, root first. The pointers stay valid because only the innermost
    // container receives values, so a growing array moves closed elements only.
    std::vector<json*> stack_;
    // One name is enough for nested objects: an inner object is already placed under its key
    // before its own keys overwrite this.
    std::string pending_key_;
    std::string top_key_;
    ArgDefects defects_;
    std::string error_;
};

bool blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

}  // namespace

std::expected<ParsedArgs, std::string> parse_args_strict(std::string_view text) {
    // Blank text counts as no arguments; the parser would reject it as a syntax error.
    if (blank(text)) return ParsedArgs{json::object(), {}};
    StrictBuilder builder;
    // The final true demands that the text end after the value, so `{} x` fails.
    const bool ok = json::sax_parse(text, &builder, nlohmann::detail::input_format_t::json, true);
    if (!ok) return std::unexpected(builder.error());
    return ParsedArgs{std::move(builder.root()), std::move(builder.defects())};
}

}  // namespace app
