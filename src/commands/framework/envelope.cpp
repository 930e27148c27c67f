#include "commands/framework/envelope.hpp"

namespace envelope {

namespace {

// nlohmann writes compact text for indent -1: no spaces, no line breaks. ensure_ascii off
// keeps Arabic as UTF-8; the strict handler refuses invalid UTF-8 instead of sending it.
void dump_into(std::string& out, const nlohmann::ordered_json& value) {
    out += value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
}

}  // namespace

void append_json(std::string& out, const nlohmann::ordered_json& value) { dump_into(out, value); }

void serialize_error(std::string& out, const CommandError& error) {
    out += "{\"code\":";
    dump_into(out, nlohmann::ordered_json(error.code));
    out += ",\"message\":";
    dump_into(out, nlohmann::ordered_json(error.message));
    out += '}';
}

}  // namespace envelope
