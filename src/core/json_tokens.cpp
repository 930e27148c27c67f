/*
 * Splits a JSON text into tokens on demand and writes texts out as JSON string literals. `next`
 * and `peek` both go through `read`, which uses the state of the innermost open container to
 * decide between a key, a value, a comma and a close. Open containers live on an explicit stack,
 * so nesting does not deepen the call stack, and `value_done` moves the state on after each
 * finished value. The first failure is stored, and reading repeats it from then on. The same UTF-8
 * check serves the reader and the checked writer.
 */
#include "core/json_tokens.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>

#include <fmt/format.h>

namespace json_tokens {

namespace {

// The four white space characters of JSON and no others; `std::isspace` would also take a form
// feed or a vertical tab.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The caller passes no surrogate and nothing above U+10FFFF, since neither is checked here. U+20AC
// takes the three-byte branch: 0xE0 | 2, 0x80 | 0x02, 0x80 | 0x2C, which is E2 82 AC. U+0000
// becomes one zero byte, so a decoded text may hold zeros.
void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

// The length in bytes of the multi-byte sequence `s` begins with, or 0 when it is malformed or cut
// short. `s` must not be empty, for the lead byte is read unchecked. An ASCII byte gives 0 too, so
// callers handle bytes below 0x80 themselves. The leads C0, C1 and F5 to FF and a stray
// continuation byte match no range and end at the last line.
std::size_t utf8_sequence(std::string_view s) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const auto cont = [&](std::size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
    const unsigned char lead = b(0);
    if (lead >= 0xC2 && lead <= 0xDF) return cont(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!cont(1) || !cont(2)) return 0;
        if (lead == 0xE0 && b(1) < 0xA0) return 0;   // overlong
        if (lead == 0xED && b(1) >= 0xA0) return 0;  // a surrogate
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        if (lead == 0xF0 && b(1) < 0x90) return 0;   // overlong
        if (lead == 0xF4 && b(1) >= 0x90) return 0;  // above U+10FFFF
        return 4;
    }
    return 0;
}

namespace {

// The escape of a byte below 0x20, `"` or `\`.
void append_escape(std::string& out, unsigned char c) {
    switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default: out += fmt::format("\\u{:04x}", static_cast<unsigned>(c)); break;
    }
}

// One pass over `text`: the runs that need no escape are appended whole, and with `checked`
// every byte from 0x80 on must begin a well-formed UTF-8 sequence.
template <bool checked>
bool append_quoted(std::string& out, std::string_view text) {
    // On a false return `out` keeps the opening quote and the runs appended so far; nothing is
    // rolled back.
    out += '"';
    std::size_t plain = 0;  // the first byte not appended yet; those before `i` need no escape
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            if constexpr (checked) {
                const std::size_t length = utf8_sequence(text.substr(i));
                if (length == 0) return false;
                i += length;
            } else {
                // Every byte of a multi-byte sequence is 0x80 or above, so none can be mistaken
                // for a quote or a backslash, and stepping bytewise is enough.
                ++i;
            }
            continue;
        }
        if (c >= 0x20 && c != '"' && c != '\\') {
            ++i;
            continue;
        }
        // The pending run must go out before the escape to keep the order. For a"b the quote at 1
        // flushes "a", its escape follows, `plain` becomes 2, and the append after the loop brings
        // "b".
        out.append(text.data() + plain, i - plain);
        append_escape(out, c);
        plain = ++i;
    }
    out.append(text.data() + plain, text.size() - plain);
    out += '"';
    return true;
}

}  // namespace

// The result can be ignored because the unchecked pass has no failing path; malformed bytes are
// copied through as they are.
void append_json_string(std::string& out, std::string_view text) {
    append_quoted<false>(out, text);
}

// False when `text` is not well-formed UTF-8; `out` then ends in an unfinished literal that the
// caller has to discard.
bool append_utf8_json_string(std::string& out, std::string_view text) {
    return append_quoted<true>(out, text);
}

Token::~Token() {
    // Wipes the whole capacity, not just the current length, so characters left behind by a longer
    // earlier text go as well. Unlike `memset`, `explicit_bzero` is not dropped as a dead store
    // just before the memory is released.
    if (text.capacity() > 0) explicit_bzero(text.data(), text.capacity());
}

bool Token::is_value_start() const {
    switch (kind) {
        case Kind::begin_object:
        case Kind::begin_array:
        case Kind::string:
        case Kind::number:
        case Kind::boolean:
        case Kind::null: return true;
        default: return false;
    }
}

std::string Error::describe() const {
    return fmt::format("{} at line {} column {}", message, at.line, at.column);
}

Tokenizer::Tokenizer(std::string_view text, Options options) : text_(text), options_(options) {}

// Columns count bytes from 1, not characters. In "{\n  x" the x has offset 4 and its line starts
// at 2, which gives column 3.
Position Tokenizer::position_of(std::size_t offset) const {
    // Line breaks are only ever taken as white space, which moves line_ on; an offset on the
    // current line is all a caller asks about.
    return Position{line_, offset - line_start_ + 1, offset};
}

Position Tokenizer::position() const { return position_of(pos_); }

// Builds an error at the current place without storing it, so the tokenizer can still be read
// afterwards, unlike after `fail`.
Error Tokenizer::error_here(std::string message) const {
    return Error{std::move(message), position()};
}

// Storing the error is what makes it final: `read` checks `failed_` before anything else.
Error Tokenizer::fail_at(std::size_t offset, std::string message) {
    failed_ = Error{std::move(message), position_of(offset)};
    return *failed_;
}

Error Tokenizer::fail(std::string message) { return fail_at(pos_, std::move(message)); }

void Tokenizer::skip_space() {
    while (pos_ < text_.size() && is_space(text_[pos_])) {
        // The line count moves only here. `read_string` refuses a raw line break, so no token can
        // span two lines.
        if (text_[pos_] == '\n') {
            ++line_;
            line_start_ = pos_ + 1;
        }
        ++pos_;
    }
}

// The token, or the error, is kept until `next` takes it. Reading ahead has already moved the
// tokenizer, so after a peek `position` stands behind the peeked token and the stack reflects it.
std::expected<Token, Error> Tokenizer::peek() {
    if (!peeked_) peeked_ = read();
    return *peeked_;
}

std::expected<Token, Error> Tokenizer::next() {
    if (peeked_) {
        auto token = std::move(*peeked_);
        peeked_.reset();
        return token;
    }
    return read();
}

// `first` must be the token just read, its container still on top of the stack. A scalar is
// already complete and needs nothing more. What is skipped is still tokenized, so a fault inside
// it is reported.
std::expected<void, Error> Tokenizer::skip_value(const Token& first) {
    if (first.kind != Kind::begin_object && first.kind != Kind::begin_array) return {};
    // The depth once this container has closed. For an outermost [1,[2]] it is 0: the inner close
    // brings the stack from 2 to 1 and the loop goes on until the outer one empties it.
    const std::size_t floor = stack_.size() - 1;
    while (stack_.size() > floor) {
        auto token = next();
        if (!token) return std::unexpected(token.error());
    }
    return {};
}

std::expected<Token, Error> Tokenizer::read() {
    if (failed_) return std::unexpected(*failed_);
    skip_space();
    if (stack_.empty()) {
        // After the one top-level value only white space may follow. The end token does not change
        // the state, so asking again gives it again.
        if (top_ == Expect::done) {
            if (pos_ < text_.size()) return std::unexpected(fail("trailing characters"));
            Token token;
            token.kind = Kind::end;
            token.at = position();
            return token;
        }
        return read_value();
    }
    // This reference dies when `read_close` pops the frame or `read_value` grows the stack, so
    // those calls are returned directly and `frame` is not touched after them.
    Frame& frame = stack_.back();
    const bool at_end = pos_ >= text_.size();
    if (at_end)
        return std::unexpected(
            fail(frame.object ? "EOF while parsing an object" : "EOF while parsing a list"));
    const char c = text_[pos_];
    switch (frame.after) {
        case Expect::first_key_or_close:
            if (c == '}') return read_close(true);
            return read_key();
        case Expect::first_value_or_close:
            if (c == ']') return read_close(false);
            return read_value();
        case Expect::key:
            // A close is accepted straight after the opening brace but not after a comma: {}
            // passes and {"a":1,} is refused.
            if (c == '}') return std::unexpected(fail("trailing comma"));
            return read_key();
        case Expect::value:
            // This state follows a comma in a list and a colon in an object. Only the list case is
            // a trailing comma; a ] after a colon fails in `read_value` as "expected value".
            if (c == ']' && !frame.object) return std::unexpected(fail("trailing comma"));
            return read_value();
        case Expect::comma_or_close:
            if (c == ',') {
                ++pos_;
                // The new state has to be set before reading on. It is never `comma_or_close`, so
                // the call below goes one level deep and a second comma is refused.
                frame.after = frame.object ? Expect::key : Expect::value;
                return read();
            }
            if (frame.object && c == '}') return read_close(true);
            if (!frame.object && c == ']') return read_close(false);
            return std::unexpected(
                fail(frame.object ? "expected `,` or `}`" : "expected `,` or `]`"));
        // Only `top_` takes this state; no frame is given it.
        case Expect::done: break;
    }
    return std::unexpected(fail("expected value"));
}

// Runs once per completed value: at once for a scalar, at the closing token for a container.
void Tokenizer::value_done() {
    if (stack_.empty())
        top_ = Expect::done;
    else
        stack_.back().after = Expect::comma_or_close;
}

std::expected<Token, Error> Tokenizer::read_close(bool object) {
    Token token;
    token.kind = object ? Kind::end_object : Kind::end_array;
    token.at = position();
    ++pos_;
    // The pop comes first so that `value_done` marks the parent, or the top level, as having its
    // value, rather than the container that just closed.
    stack_.pop_back();
    value_done();
    return token;
}

// Takes the colon along with the key, so after a key token the next thing read must be a value.
// Keys are not compared with each other; a repeated one is handed out again.
std::expected<Token, Error> Tokenizer::read_key() {
    skip_space();
    if (pos_ >= text_.size()) return std::unexpected(fail("EOF while parsing an object"));
    if (text_[pos_] != '"') return std::unexpected(fail("key must be a string"));
    Token token;
    token.kind = Kind::key;
    token.at = position();
    if (auto read = read_string(token.text); !read) return std::unexpected(read.error());
    skip_space();
    if (pos_ >= text_.size()) return std::unexpected(fail("EOF while parsing an object"));
    if (text_[pos_] != ':') return std::unexpected(fail("expected `:`"));
    ++pos_;
    stack_.back().after = Expect::value;
    return token;
}

std::expected<Token, Error> Tokenizer::read_value() {
    if (pos_ >= text_.size()) return std::unexpected(fail("EOF while parsing a value"));
    const char c = text_[pos_];
    Token token;
    token.at = position();
    if (c == '{' || c == '[') {
        // The container about to open counts as well: with `max_depth` 4, three may be open at
        // once and the fourth is refused.
        if (stack_.size() + 1 >= options_.max_depth)
            return std::unexpected(fail("recursion limit exceeded"));
        const bool object = c == '{';
        token.kind = object ? Kind::begin_object : Kind::begin_array;
        ++pos_;
        stack_.push_back(
            Frame{object, object ? Expect::first_key_or_close : Expect::first_value_or_close});
        return token;
    }
    if (c == '"') {
        token.kind = Kind::string;
        if (auto read = read_string(token.text); !read) return std::unexpected(read.error());
        value_done();
        return token;
    }
    if (c == '-' || is_digit(c)) return read_number();
    if (c == 't' || c == 'f' || c == 'n') return read_literal();
    return std::unexpected(fail("expected value"));
}

std::expected<void, Error> Tokenizer::read_string(std::string& out) {
    ++pos_;  // the opening quote
    // The unescaped text is never longer than its literal: room for all of it first.
    std::size_t end = pos_;
    while (end < text_.size() && text_[end] != '"') end += text_[end] == '\\' ? 2 : 1;
    // A text ending in a backslash lets `end` run one past the size, hence the `min`. With the
    // room reserved the appends below do not reallocate, which would leave part of the text in a
    // released buffer that `~Token` cannot wipe.
    out.reserve(std::min(end, text_.size()) - pos_);
    while (true) {
        if (pos_ >= text_.size()) return std::unexpected(fail("EOF while parsing a string"));
        const char c = text_[pos_];
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"') {
            ++pos_;
            return {};
        }
        if (byte < 0x20)
            return std::unexpected(
                fail("control character (\\u0000-\\u001F) found while parsing a string"));
        if (byte >= 0x80) {
            const std::size_t length = utf8_sequence(text_.substr(pos_));
            if (length == 0) return std::unexpected(fail("invalid unicode code point"));
            out.append(text_.substr(pos_, length));
            pos_ += length;
            continue;
        }
        if (c != '\\') {
            out += c;
            ++pos_;
            continue;
        }
        // Surrogate errors point back at this backslash, since by then `pos_` has moved past the
        // digits.
        const std::size_t escape_at = pos_;
        ++pos_;
        if (pos_ >= text_.size()) return std::unexpected(fail("EOF while parsing a string"));
        switch (text_[pos_]) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                const auto hex4 = [&](std::size_t at) -> std::optional<std::uint32_t> {
                    if (at + 4 > text_.size()) return std::nullopt;
                    std::uint32_t value = 0;
                    for (std::size_t i = 0; i < 4; ++i) {
                        const int digit = hex_value(text_[at + i]);
                        if (digit < 0) return std::nullopt;
                        value = value * 16 + static_cast<std::uint32_t>(digit);
                    }
                    return value;
                };
                const auto first = hex4(pos_ + 1);
                if (!first) return std::unexpected(fail("invalid escape"));
                // Past the u and its four digits, to where the second half of a surrogate pair
                // would begin.
                pos_ += 5;
                std::uint32_t cp = *first;
                // A trailing surrogate is valid only as the second half of a pair, which is
                // consumed below together with its leading one.
                if (cp >= 0xDC00 && cp <= 0xDFFF)
                    return std::unexpected(fail_at(escape_at, "invalid unicode code point"));
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    const bool pair =
                        pos_ + 1 < text_.size() && text_[pos_] == '\\' && text_[pos_ + 1] == 'u';
                    if (!pair)
                        return std::unexpected(
                            fail_at(escape_at, "lone leading surrogate in hex escape"));
                    const auto second = hex4(pos_ + 2);
                    if (!second) return std::unexpected(fail("invalid escape"));
                    if (*second < 0xDC00 || *second > 0xDFFF)
                        return std::unexpected(fail("invalid unicode code point"));
                    pos_ += 6;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (*second - 0xDC00);
                }
                append_utf8(out, cp);
                continue;  // pos_ already stands after the escape
            }
            default: return std::unexpected(fail("invalid escape"));
        }
        ++pos_;
    }
}

// Called with `pos_` on a minus or a digit. Reading stops at the first character that cannot
// continue the number, so 12x yields 12 and the x is refused by the next read.
std::expected<Token, Error> Tokenizer::read_number() {
    const std::size_t start = pos_;
    Token token;
    token.kind = Kind::number;
    token.at = position();
    const auto digits = [&] {
        const std::size_t from = pos_;
        while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
        return pos_ - from;
    };
    if (text_[pos_] == '-') ++pos_;
    if (pos_ >= text_.size()) return std::unexpected(fail("EOF while parsing a value"));
    // A leading zero stands alone: 0 and 0.5 pass, 01 does not.
    if (text_[pos_] == '0') {
        ++pos_;
        if (pos_ < text_.size() && is_digit(text_[pos_]))
            return std::unexpected(fail("invalid number"));
    } else if (digits() == 0) {
        return std::unexpected(fail("invalid number"));
    }
    token.integral = true;
    if (pos_ < text_.size() && text_[pos_] == '.') {
        ++pos_;
        token.integral = false;
        if (digits() == 0) return std::unexpected(fail("invalid number"));
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
        ++pos_;
        token.integral = false;
        if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
        if (digits() == 0) return std::unexpected(fail("invalid number"));
    }
    token.text = std::string(text_.substr(start, pos_ - start));
    // `i64` and `u64` are set only where the value fits: 9223372036854775808 sets just `u64`, -1
    // just `i64`, and 18446744073709551616 neither, though it stays `integral` with its digits in
    // `text`. 1.0 and 1e2 are not integral and set neither.
    if (token.integral) {
        const char* first = token.text.data();
        const char* last = first + token.text.size();
        std::int64_t signed_value = 0;
        if (auto r = std::from_chars(first, last, signed_value);
            r.ec == std::errc{} && r.ptr == last)
            token.i64 = signed_value;
        std::uint64_t unsigned_value = 0;
        if (token.text[0] != '-') {
            if (auto r = std::from_chars(first, last, unsigned_value);
                r.ec == std::errc{} && r.ptr == last)
                token.u64 = unsigned_value;
        } else if (token.i64 && *token.i64 == 0) {
            token.u64 = 0;  // "-0" is zero
        }
    }
    value_done();
    return token;
}

std::expected<Token, Error> Tokenizer::read_literal() {
    Token token;
    token.at = position();
    // Stops at the first byte that differs, leaving `pos_` there for the error: "trap" fails on
    // its a, while "tru" reports the end of the text.
    const auto take = [&](std::string_view word) {
        for (std::size_t i = 0; i < word.size(); ++i) {
            if (pos_ >= text_.size()) {
                fail("EOF while parsing a value");
                return false;
            }
            if (text_[pos_] != word[i]) {
                fail("expected ident");
                return false;
            }
            ++pos_;
        }
        return true;
    };
    const char c = text_[pos_];
    const std::string_view word = c == 't' ? "true" : c == 'f' ? "false" : "null";
    // `take` returns false only after `fail` has filled `failed_`, so the dereference holds.
    if (!take(word)) return std::unexpected(*failed_);
    token.kind = c == 'n' ? Kind::null : Kind::boolean;
    token.flag = c == 't';
    value_done();
    return token;
}

}  // namespace json_tokens
