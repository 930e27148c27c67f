#pragma once
// A strict pull tokenizer for the JSON texts that outside peers send us (the ordering
// platform's answers, import files), for readers that must say where a text went wrong.
//
// Every token carries its line and column. Keys come in text order, so a reader sees a
// repeated key; numbers keep their raw text beside their exact integer value, so a reader can
// tell 35.5, 1e2 or 2^63 from an integer. Strings are checked as UTF-8 and unescaped, into
// room made for them at once, so that no part of a string is left behind in a grown buffer.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace json_tokens {

enum class Kind {
    begin_object,
    end_object,
    begin_array,
    end_array,
    key,     // an object's key; the ':' after it is consumed with it
    string,  // a string value
    number,
    boolean,
    null,
    end,  // the text is done: nothing but white space followed the one value
};

// Line and column are 1-based; the column counts bytes from the start of the line.
struct Position {
    std::size_t line = 1;
    std::size_t column = 1;
    std::size_t offset = 0;
};

// A token's text is overwritten with zeros when the token ends (whichever copy): the texts of
// peers' answers can be secrets (a platform's or Drive's tokens).
struct Token {
    Token() = default;
    Token(const Token&) = default;
    Token(Token&&) noexcept = default;
    Token& operator=(const Token&) = default;
    Token& operator=(Token&&) noexcept = default;
    ~Token();

    Kind kind = Kind::end;
    Position at;        // where the token starts
    std::string text;   // key and string: the unescaped text; number: the raw literal
    bool flag = false;  // boolean: its value
    // number: true when the literal has neither a fraction nor an exponent
    bool integral = false;
    std::optional<std::int64_t> i64;   // an integral literal within the signed 64-bit range
    std::optional<std::uint64_t> u64;  // an integral literal within the unsigned 64-bit range

    bool is_value_start() const;  // the first token of a value (not a key, a close or the end)
};

struct Error {
    std::string message;
    Position at;

    // "{message} at line {L} column {C}"
    std::string describe() const;
};

struct Options {
    // Arrays and objects nested this deep or deeper are refused ("recursion limit exceeded").
    std::size_t max_depth = 128;
};

class Tokenizer {
public:
    explicit Tokenizer(std::string_view text, Options options = {});

    // The next token; after an error every further call repeats it.
    std::expected<Token, Error> next();
    // The next token without taking it.
    std::expected<Token, Error> peek();

    // Skips the value that `first` begins (a token just taken from next()): for an array or
    // an object, everything up to and including its closing token.
    std::expected<void, Error> skip_value(const Token& first);

    // Where reading stopped: the first byte not yet taken.
    Position position() const;
    // An error placed at the current position, for a reader's own message.
    Error error_here(std::string message) const;
    std::size_t depth() const { return stack_.size(); }

private:
    enum class Expect {
        value,
        first_value_or_close,
        first_key_or_close,
        key,
        comma_or_close,
        done
    };
    struct Frame {
        bool object;
        Expect after;  // what comes next inside this container
    };

    std::expected<Token, Error> read();
    std::expected<Token, Error> read_value();
    std::expected<Token, Error> read_key();
    std::expected<Token, Error> read_close(bool object);
    std::expected<void, Error> read_string(std::string& out);
    std::expected<Token, Error> read_number();
    std::expected<Token, Error> read_literal();
    void value_done();
    void skip_space();
    Error fail(std::string message);
    Error fail_at(std::size_t offset, std::string message);
    Position position_of(std::size_t offset) const;

    std::string_view text_;
    Options options_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
    std::size_t line_start_ = 0;
    Expect top_ = Expect::value;  // at the top level, before or after the one value
    std::vector<Frame> stack_;
    std::optional<std::expected<Token, Error>> peeked_;
    std::optional<Error> failed_;
};

// The length of the well-formed UTF-8 sequence at the start of `s`, or 0: no overlong forms,
// no surrogates, nothing above U+10FFFF.
std::size_t utf8_sequence(std::string_view s);

// Appends `text` as a JSON string: `"` and `\` escaped, the control characters with a letter
// as \b \t \n \f \r and the others as \u00xx, every other byte as it is.
void append_json_string(std::string& out, std::string_view text);

// The same, in the same pass refusing a text that is not well-formed UTF-8 (as
// utf8_sequence reads it): false, and `out` then holds part of it.
bool append_utf8_json_string(std::string& out, std::string_view text);

}  // namespace json_tokens
