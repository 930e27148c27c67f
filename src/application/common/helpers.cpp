/*
 * Turns raw text into display, search and digest forms, and holds a few small database steps: a
 * setting, a counter and an audit row. Text is handled as UTF-8 bytes, with ICU decoding it where
 * white space has to be recognised inside it. The functions build on one another: a note is
 * collapsed and then cut, and a search key is folded before it is trimmed and lower-cased. A
 * failed digest, an unwritable JSON text or a missing counter row surfaces as core::AppError,
 * while an unreadable setting falls back to its default.
 */
#include "application/common/helpers.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <nlohmann/json.hpp>

#include "application/auth/session_user.hpp"
#include "application/common/audit.hpp"
#include "application/common/texts.hpp"
#include "core/app_error.hpp"
#include "core/sha256.hpp"
#include "core/text.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace helpers {

namespace {

// Bytes 0x80 to 0xBF carry on a UTF-8 sequence; ASCII and lead bytes do not match.
constexpr bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// What the search normalisation does with one code point: 0 drops it, another value replaces
// it, and the code point itself keeps it.
constexpr char32_t arabic_fold(char32_t c) {
    // 0 is free to mean "drop" because the caller passes only code points from 0x80 to 0x7FF, so a
    // real NUL never arrives here.
    if ((c >= 0x064B && c <= 0x065F) || c == 0x0640 || c == 0x0670) return 0;
    // Each replacement must stay within 0x80 to 0x7FF too, since the caller writes it back as
    // exactly two bytes.
    switch (c) {
        case 0x0622:
        case 0x0623:
        case 0x0625:
        case 0x0671: return 0x0627;
        case 0x0624: return 0x0648;
        case 0x0626:
        case 0x0649: return 0x064A;
        case 0x0629: return 0x0647;
        default: return c;
    }
}

}  // namespace

std::optional<std::string> trimmed_non_empty(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const std::string_view t = trim_white_space(*text);
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

std::string item_notes_mode(db::Connection& conn) {
    try {
        auto st = conn.cached("SELECT value FROM store_settings WHERE key = 'item_notes_mode'");
        // A row holding NULL falls through to the default as well, whereas a stored text is
        // returned without checking it against known modes.
        if (st.step() && !st.is_null(0)) return st.get_text(0);
    } catch (const core::AppError&) {
        // An unreadable setting counts as the default, like a missing one.
    }
    return "BAR";
}

std::string collapse_white_space(std::string_view text) {
    std::string collapsed;
    collapsed.reserve(text.size());
    const char* p = text.data();
    const auto n = static_cast<std::int32_t>(text.size());
    // White space only sets this flag, and the single space is written when the next visible
    // character arrives. Trailing blanks are therefore never written, and leading ones are held
    // back by the check for an empty result: "  a \t b " becomes "a b".
    bool in_space = false;
    for (std::int32_t i = 0; i < n;) {
        const std::int32_t start = i;
        UChar32 c;
        U8_NEXT(p, i, n, c);
        // U8_NEXT gives a negative value for an ill-formed sequence; such bytes are copied as
        // found.
        if (c >= 0 && u_isUWhiteSpace(c)) {
            in_space = true;
            continue;
        }
        if (in_space && !collapsed.empty()) collapsed += ' ';
        in_space = false;
        collapsed.append(p + start, static_cast<std::size_t>(i - start));
    }
    return collapsed;
}

std::optional<std::string> clean_item_note(const std::optional<std::string>& note) {
    if (!note) return std::nullopt;
    const std::string collapsed = collapse_white_space(*note);
    if (collapsed.empty()) return std::nullopt;
    // Cutting after the collapse keeps surplus blanks from using up the 120 characters.
    return truncate_chars(collapsed, 120);
}

std::string normalize_arabic(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        // Every code point of both tables is a two-byte sequence; other bytes pass as they are.
        if (b0 >= 0xC2 && b0 <= 0xDF && i + 1 < text.size() &&
            is_continuation(static_cast<unsigned char>(text[i + 1]))) {
            const auto b1 = static_cast<unsigned char>(text[i + 1]);
            // Five bits come from the lead byte and six from the next: 0xD8 0xA3 gives 0x600 |
            // 0x23 = 0x623, which folds to 0x627 and is written back as 0xD8 0xA7.
            const char32_t c = (char32_t{b0} & 0x1F) << 6 | (char32_t{b1} & 0x3F);
            const char32_t to = arabic_fold(c);
            if (to != 0) {
                out += static_cast<char>(0xC0 | (to >> 6));
                out += static_cast<char>(0x80 | (to & 0x3F));
            }
            i += 2;
        } else {
            // Copying single bytes keeps longer sequences whole, because their lead and
            // continuation bytes all lie outside 0xC2 to 0xDF.
            out += text[i];
            ++i;
        }
    }
    return out;
}

std::string search_token(std::string_view primary, std::optional<std::string_view> secondary) {
    // Folding goes first because dropping a mark at the edge can leave a space outermost, which
    // the trim then removes.
    const std::string normalised = normalize_arabic(primary);
    std::string token = to_lower(trim_white_space(normalised));
    if (secondary) {
        const auto extra = trim_white_space(*secondary);
        if (!extra.empty()) {
            token += ' ';
            token += extra;
        }
    }
    return token;
}

std::string truncate_chars(std::string_view text, std::size_t limit) {
    std::size_t end = 0;
    for (std::size_t count = 0; count < limit && end < text.size(); ++count) {
        // Steps over one lead byte, then over its continuation bytes, so the cut never falls
        // inside a well-formed character.
        ++end;
        while (end < text.size() && is_continuation(static_cast<unsigned char>(text[end]))) ++end;
    }
    return std::string(text.substr(0, end));
}

std::string sha256_hex(std::span<const std::uint8_t> digest) { return text::lower_hex(digest); }

std::string sha256_text_hex(std::string_view text) {
    const auto digest = sha256::digest(text);
    if (!digest) throw core::AppError::Database(core::texts::common::kDigestFailed);
    return sha256_hex(*digest);
}

std::int64_t next_sequence_value(db::Connection& conn, std::string_view name) {
    // Making sure of the row first gives the update something to raise: a new counter goes from 0
    // to 1, so the first value drawn is 1.
    db::run(conn,
            "INSERT OR IGNORE INTO sequences (name, current_value, updated_at) "
            "VALUES (?1, 0, datetime('now'))",
            name);
    db::run(conn,
            "UPDATE sequences SET current_value = current_value + 1, updated_at = datetime('now') "
            "WHERE name = ?1",
            name);
    // The raise and this read are separate statements; outside a shared transaction another writer
    // could come between them and two callers could draw the same number.
    const auto value = db::query_value<std::int64_t>(
        conn, "SELECT current_value FROM sequences WHERE name = ?1", name);
    if (!value) throw core::AppError::Database(core::texts::common::kNoRows);
    return *value;
}

void insert_named_audit(db::Transaction& tx, const auth::SessionUser& user, std::string_view action,
                        std::string_view entity, std::int64_t entity_id, std::string_view name,
                        std::string_view time) {
    std::string details;
    try {
        nlohmann::json j = nlohmann::json::object();
        j["name"] = name;
        // dump() throws when the name is not valid UTF-8, so the refusal comes before any row is
        // written.
        details = j.dump();
    } catch (const nlohmann::json::exception& e) {
        throw core::AppError::from_json(e);
    }
    const auto id = std::to_string(entity_id);
    insert_audit(tx.conn(), AuditEntry{user.user_id, action, entity, id, details, time});
}

}  // namespace helpers
