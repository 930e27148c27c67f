#pragma once
// Small shared operations: Unicode trimming and case folding, Arabic search keys, character
// truncation, digest text, named counters and the audit row that names a record.
//
// The database ones run on the caller's connection or transaction and never begin or end one
// themselves.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/text.hpp"
#include "infrastructure/persistence/sqlite.hpp"

namespace auth {
struct SessionUser;
}  // namespace auth

namespace helpers {

// The Unicode text primitives live with the domain, which uses them too (the PIN guard's key);
// the services reach them here with the other helpers.
using text::char_count;
using text::to_lower;
using text::trim_white_space;

// Drops Arabic vowel marks, tatweel and superscript alef and folds the hamza, madda and wasla
// forms of alef, waw and yeh, alef maksura and teh marbuta to their plain letters, so that a
// search matches whichever written form the user types. Everything else is copied unchanged.
std::string normalize_arabic(std::string_view text);

// The stored search key: the primary text normalised, trimmed of Unicode white space and
// lower-cased; then, when the trimmed secondary text is not empty, one space and that text
// as it is.
std::string search_token(std::string_view primary,
                         std::optional<std::string_view> secondary = std::nullopt);

// The text trimmed of Unicode white space; nothing when there is no text or only blanks.
std::optional<std::string> trimmed_non_empty(const std::optional<std::string>& text);

// The store setting "item_notes_mode"; "BAR" when it is missing or cannot be read. Never fails.
std::string item_notes_mode(db::Connection& conn);

// Runs of Unicode white space made one space, the ends trimmed.
std::string collapse_white_space(std::string_view text);

// A cart line's note as the kitchen sees it: runs of Unicode white space made one space, the
// ends trimmed, the first 120 characters kept; nothing when no text is left.
std::optional<std::string> clean_item_note(const std::optional<std::string>& note);

// The first `limit` characters (code points, not bytes) of the text.
std::string truncate_chars(std::string_view text, std::size_t limit);

// Lower-case hexadecimal, two digits per byte.
std::string sha256_hex(std::span<const std::uint8_t> digest);

// The SHA-256 digest of the text's bytes in that form (request hashes). Throws
// core::AppError::Database when the digest cannot be computed.
std::string sha256_text_hex(std::string_view text);

// Draws the next value of the named counter, creating it at 0 when missing. Throws
// core::AppError::Database. Run it inside the write transaction that uses the number, so a rolled
// back write does not use it up.
std::int64_t next_sequence_value(db::Connection& conn, std::string_view name);

// An audit row whose details are {"name": record name}. Throws core::AppError::Database.
void insert_named_audit(db::Transaction& tx, const auth::SessionUser& user, std::string_view action,
                        std::string_view entity, std::int64_t entity_id, std::string_view name,
                        std::string_view time);

}  // namespace helpers
