/*
 * Supplies the parts of the import reader that need no templates: the Reader around the tokenizer,
 * the scalar conversions and the test hook. Tokenizer errors and unsuitable values both leave as a
 * Fault with finished text, which read_file turns into the refusal the user sees. Tokens are drawn
 * once and in order, so a value's first token is handed on to whatever reads or skips the rest.
 */
#include "application/common/import_reader.hpp"

#include <cmath>
#include <system_error>

#include "core/test_hook.hpp"

namespace import_reader {

namespace {

core::TestHook<>& read_hook() {
    // Built on first use and shared by the setter and after_read, so it does not depend on the
    // start-up order of other statics.
    static core::TestHook<> hook;
    return hook;
}

}  // namespace

void set_read_hook(std::function<void()> hook) { read_hook().set(std::move(hook)); }

void detail::after_read() { read_hook()(); }

}  // namespace import_reader

namespace import_reader::detail {

namespace {

std::string found_kind(const Token& t) {
    switch (t.kind) {
        case Kind::string: return fmt::format("string \"{}\"", t.text);
        case Kind::number:
            return t.integral ? fmt::format("integer `{}`", t.text)
                              : fmt::format("floating point `{}`", t.text);
        case Kind::boolean: return fmt::format("boolean `{}`", t.flag);
        case Kind::null: return "null";
        case Kind::begin_array: return "sequence";
        case Kind::begin_object: return "map";
        default: return "end of input";
    }
}

}  // namespace

Reader::Reader(std::string_view text, bool null_list_is_absent)
    : tokens_(text), null_list_is_absent_(null_list_is_absent) {}

Token Reader::next() {
    auto t = tokens_.next();
    if (!t) throw Fault{t.error().describe()};
    return std::move(*t);
}

void Reader::skip(const Token& first) {
    if (auto done = tokens_.skip_value(first); !done) throw Fault{done.error().describe()};
}

void Reader::fail(const Token& at, std::string message) const {
    // Goes through the tokenizer's own error type so that both sorts of fault are described alike,
    // position included.
    throw Fault{json_tokens::Error{std::move(message), at.at}.describe()};
}

void Reader::wrong_kind(const Token& found, std::string_view expected) const {
    fail(found, fmt::format("invalid type: {}, expected {}", found_kind(found), expected));
}

void read_scalar(Reader& r, const Token& t, std::string& out) {
    if (t.kind != Kind::string) r.wrong_kind(t, "a string");
    out = t.text;
}

void read_scalar(Reader& r, const Token& t, std::int64_t& out) {
    // 1.5 is refused here as the wrong kind; a whole number outside the 64-bit range passes this
    // line and is refused by the next.
    if (t.kind != Kind::number || !t.integral) r.wrong_kind(t, "i64");
    if (!t.i64) r.fail(t, fmt::format("invalid value: integer `{}`, expected i64", t.text));
    out = *t.i64;
}

void read_scalar(Reader& r, const Token& t, double& out) {
    if (t.kind != Kind::number) r.wrong_kind(t, "f64");
    const char* first = t.text.data();
    const char* last = first + t.text.size();
    // from_chars ignores the locale, so the decimal sign is always a dot. The whole token must be
    // used up, and 1e999 is refused as out of range.
    const auto [end, ec] = std::from_chars(first, last, out);
    if (ec != std::errc() || end != last || !std::isfinite(out)) {
        r.fail(t, "number out of range");
    }
}

void read_scalar(Reader& r, const Token& t, bool& out) {
    if (t.kind != Kind::boolean) r.wrong_kind(t, "a boolean");
    out = t.flag;
}

}  // namespace import_reader::detail
