#include "core/strict_json.hpp"

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
        if (stack_.size() == 1) member_ = k;
        if (object->contains(k)) {
            repeated_.push_back({root_.is_object() ? member_ : std::string(), k});
        }
        pending_key_ = std::move(k);
        return true;
    }
    bool end_object() {
        stack_.pop_back();
        return true;
    }
    bool start_array(std::size_t) {
        stack_.push_back(place(json::array()));
        return true;
    }
    bool end_array() {
        stack_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
        error_ = ex.what();
        return false;
    }

    Document take() { return Document{std::move(root_), std::move(repeated_)}; }
    const std::string& error() const { return error_; }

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
        return true;
    }

    json root_;
    std::vector<json*> stack_;
    std::string pending_key_;
    std::string member_;
    std::vector<RepeatedKey> repeated_;
    std::string error_;
};

}  // namespace

std::expected<Document, std::string> parse(std::string_view text) {
    StrictBuilder builder;
    const bool ok = json::sax_parse(text, &builder, json::input_format_t::json, /*strict=*/true);
    if (!ok) return std::unexpected(builder.error());
    return builder.take();
}

std::optional<nlohmann::json> parse_unique(std::string_view text) {
    auto document = parse(text);
    if (!document || !document->repeated.empty()) return std::nullopt;
    return std::move(document->value);
}

}  // namespace strict_json
