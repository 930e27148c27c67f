#pragma once
// Cutting a text that is shown back to someone (in a refusal, a log line) to a short prefix.

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

// How many characters of a wrong value a refusal quotes back.
inline constexpr std::size_t kEchoedChars = 64;

// The first `max_chars` characters of a UTF-8 text followed by "…", or the text itself when
// it is no longer. Only lead bytes count, so the cut never splits a character.
inline std::string shortened(std::string_view s, std::size_t max_chars) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const bool lead = (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
        if (lead && chars++ == max_chars) {
            std::string cut(s.substr(0, i));
            cut += "…";
            return cut;
        }
    }
    return std::string(s);
}

}  // namespace text
