#include "core/strict_json.hpp"

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace strict_json {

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
        stack_.push_back(place(json::object()));
        return true;
    }
    bool key(json::string_t& k) {
        const json* object = stack_.back();
        if (stack_.size() == 1) {
            member_ = k;
            member_open_ = root_.is_object();
        }
        if (object->contains(k)) {
            repeated_.push_back({root_.is_object() ? member_ : std::string(), k});
        }
        pending_key_ = std::move(k);
        return true;
    }
    bool end_object() {
        stack_.pop_back();
        if (stack_.size() == 1) member_open_ = false;
        return true;
    }
    bool start_array(std::size_t) {
        stack_.push_back(place(json::array()));
        return true;
    }
    bool end_array() {
        stack_.pop_back();
        if (stack_.size() == 1) member_open_ = false;
        return true;
    }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) {
        position_ = position;
        return false;
    }
    std::size_t position() const { return position_; }
    // The root member whose value was being read when the text stopped, or empty.
    std::string open_member() const { return member_open_ ? member_ : std::string(); }

    Document take() { return Document{std::move(root_), std::move(repeated_)}; }

private:
    // Stores a value where the parser is: the root, the end of the open array, or the open
    // object's pending key (a repeated key replaces the earlier value; it has been noted).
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
        if (stack_.size() == 1) member_open_ = false;
        return true;
    }

    json root_;
    std::vector<json*> stack_;
    std::string pending_key_;
    std::string member_;
    bool member_open_ = false;
    std::vector<RepeatedKey> repeated_;
    std::size_t position_ = 0;
};

// The first byte inside a string, up to `end`, that a JSON text must escape (below U+0020), as
// its index; nothing when there is none.
std::optional<std::size_t> unescaped_control(std::string_view text, std::size_t end) {
    bool in_string = false;
    for (std::size_t i = 0; i < text.size() && i < end; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!in_string) {
            in_string = c == '"';
        } else if (c == '\\') {
            ++i;
        } else if (c == '"') {
            in_string = false;
        } else if (c < 0x20) {
            return i;
        }
    }
    return std::nullopt;
}

// The reader's own words for a text that is no JSON text: what is wrong and at which byte
// (counted from 1), never the parser library's message.
std::string syntax_fault(std::string_view text, std::size_t position) {
    if (const auto at = unescaped_control(text, position + 1)) {
        return fmt::format("control character U+{:04X} must be escaped inside a string, at byte {}",
                           static_cast<unsigned char>(text[*at]), *at + 1);
    }
    // The parser counts the end of the text as one more byte read.
    if (position > text.size()) {
        return fmt::format("the text ends before its value is complete, at byte {}",
                           text.size() + 1);
    }
    return fmt::format("unexpected character at byte {}", position == 0 ? 1 : position);
}

}  // namespace

std::expected<Document, std::string> parse(std::string_view text) {
    StrictBuilder builder;
    const bool ok = json::sax_parse(text, &builder, json::input_format_t::json, /*strict=*/true);
    if (!ok) return std::unexpected(syntax_fault(text, builder.position()));
    return builder.take();
}

std::optional<Fault> fault_of(std::string_view text) {
    StrictBuilder builder;
    if (json::sax_parse(text, &builder, json::input_format_t::json, /*strict=*/true)) {
        return std::nullopt;
    }
    return Fault{builder.open_member(), syntax_fault(text, builder.position())};
}

std::optional<nlohmann::json> parse_unique(std::string_view text) {
    auto document = parse(text);
    if (!document || !document->repeated.empty()) return std::nullopt;
    return std::move(document->value);
}

}  // namespace strict_json
