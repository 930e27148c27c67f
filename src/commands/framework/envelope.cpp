#include "commands/framework/envelope.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/json_tokens.hpp"

namespace envelope {

namespace {

// nlohmann writes compact text for indent -1: no spaces, no line breaks. ensure_ascii off
// keeps Arabic as UTF-8; the strict handler refuses invalid UTF-8 instead of sending it.
void dump_into(std::string& out, const nlohmann::ordered_json& value) {
    out += value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
}

}  // namespace

void append_json(std::string& out, const nlohmann::ordered_json& value) { dump_into(out, value); }

bool detail::append_string(std::string& out, std::string_view text) {
    // The library's strict writing refuses what is not UTF-8; the escapes are the same.
    return json_tokens::append_utf8_json_string(out, text);
}

void detail::append_integer(std::string& out, std::int64_t value) {
    const fmt::format_int digits(value);
    out.append(digits.data(), digits.size());
}

void detail::append_unsigned(std::string& out, std::uint64_t value) {
    const fmt::format_int digits(value);
    out.append(digits.data(), digits.size());
}

void serialize_error(std::string& out, const CommandError& error) {
    out += "{\"code\":";
    dump_into(out, nlohmann::ordered_json(error.code()));
    out += ",\"message\":";
    dump_into(out, nlohmann::ordered_json(error.message()));
    out += '}';
}

}  // namespace envelope
