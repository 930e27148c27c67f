/*
 * Parses a call's argument text and reduces the repeated keys found to one defect per top-level
 * argument. A defect does not fail the parse; it waits until Args::lookup is asked for that
 * argument.
 */
#include "commands/framework/arg_text.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/strict_json.hpp"

namespace app {

namespace {

bool blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

}  // namespace

std::expected<ParsedArgs, std::string> parse_args_strict(std::string_view text) {
    // Empty text passes too, since all_of holds for an empty range.
    if (blank(text)) return ParsedArgs{nlohmann::json::object(), {}};
    auto document = strict_json::parse(text);
    if (!document) return std::unexpected(std::move(document.error()));
    // Only an argument object has arguments to refuse; per argument, the first fault counts.
    ArgDefects defects;
    if (document->value.is_object()) {
        for (const auto& r : document->repeated) {
            // With `a` and then `b` repeated inside `input`, only the entry for `a` is kept.
            const bool known = std::any_of(defects.begin(), defects.end(),
                                           [&](const auto& d) { return d.first == r.member; });
            if (!known) defects.emplace_back(r.member, fmt::format("duplicate field `{}`", r.key));
        }
    }
    return ParsedArgs{std::move(document->value), std::move(defects)};
}

}  // namespace app
