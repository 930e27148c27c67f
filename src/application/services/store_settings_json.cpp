/*
 * Parses a JSON text into a DOM value through SAX events, giving up at the first event that
 * returns false. The parser calls StrictBuilder, which keeps a stack of the open objects and
 * arrays and puts each new value into the innermost one. A member arrives in two steps, key and
 * then value, with the key held in between.
 */
#include "application/services/store_settings_json.hpp"

#include <string>
#include <vector>

namespace store_settings {

namespace {

using json = nlohmann::json;

// Builds the value like nlohmann's own DOM builder, refusing a repeated key of one object.
class StrictBuilder : public nlohmann::json_sax<json> {
public:
    explicit StrictBuilder(json& root) : root_(root) {}

    bool null() override { return put(json(nullptr)); }
    bool boolean(bool v) override { return put(json(v)); }
    bool number_integer(number_integer_t v) override { return put(json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return put(json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return put(json(v)); }
    bool string(string_t& v) override { return put(json(std::move(v))); }
    bool binary(binary_t&) override { return false; }

    bool start_object(std::size_t) override {
        // The container goes into its parent while still empty and is filled there through the
        // pointer on the stack.
        json* slot = place(json(json::value_t::object));
        if (!slot) return false;
        stack_.push_back(slot);
        return true;
    }
    bool key(string_t& k) override {
        json& obj = *stack_.back();
        // Refused as soon as the second key is read, before its value is parsed.
        if (obj.contains(k)) return false;
        pending_key_ = std::move(k);
        return true;
    }
    bool end_object() override {
        stack_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override {
        json* slot = place(json(json::value_t::array));
        if (!slot) return false;
        stack_.push_back(slot);
        return true;
    }
    bool end_array() override {
        stack_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        // Returning false makes sax_parse report failure, so malformed text ends as an empty
        // optional and not as an exception.
        return false;
    }

private:
    bool put(json v) { return place(std::move(v)) != nullptr; }

    json* place(json v) {
        if (stack_.empty()) {
            if (has_root_) return nullptr;
            has_root_ = true;
            root_ = std::move(v);
            return &root_;
        }
        json& parent = *stack_.back();
        if (parent.is_array()) {
            // Can move the array's earlier elements, but no pointer to them is left: a container
            // is off the stack before its next sibling is placed.
            parent.push_back(std::move(v));
            return &parent.back();
        }
        // Uses up the held key at once, so the keys of a nested object can reuse the same member.
        auto [it, inserted] = parent.emplace(std::move(pending_key_), std::move(v));
        return inserted ? &it.value() : nullptr;
    }

    json& root_;
    bool has_root_ = false;
    std::vector<json*> stack_;
    std::string pending_key_;
};

}  // namespace

std::optional<json> parse_strict_json(std::string_view text) {
    json root;
    StrictBuilder builder(root);
    const bool ok = json::sax_parse(text.begin(), text.end(), &builder,
                                    nlohmann::json::input_format_t::json, /*strict=*/true);
    if (!ok) return std::nullopt;
    return root;
}

}  // namespace store_settings
