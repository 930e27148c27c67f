// The lossy UTF-8 conversion: each broken sequence becomes one U+FFFD, whatever is well formed
// stays as it was.

#include <string>

#include <gtest/gtest.h>

#include "core/text.hpp"

namespace {

constexpr const char* kR = "\xef\xbf\xbd";  // U+FFFD

TEST(TextLossy, ReplacesEachBrokenSequenceOnce) {
    // A valid start that is cut short counts once: e2 82 before y becomes one mark. Bytes that
    // cannot begin a sequence count one by one, so c0 af gives two marks and ed a0 80 gives three.
    const struct {
        std::string what, in, out;
    } cases[] = {
        {"well formed", "/home/سارة/data.db", "/home/سارة/data.db"},
        {"empty", "", ""},
        {"a lone continuation byte", "a\x80z", std::string("a") + kR + "z"},
        {"a Latin-1 byte", "caf\xe9", std::string("caf") + kR},
        {"two bad bytes", "\xff\xfe", std::string(kR) + kR},
        {"a truncated three-byte sequence", "x\xe2\x82y", std::string("x") + kR + "y"},
        {"an overlong form", "\xc0\xaf", std::string(kR) + kR},
        {"a surrogate", "\xed\xa0\x80", std::string(kR) + kR + kR},
        {"truncated at the end", "ok\xf0\x9f\x98", std::string("ok") + kR},
    };
    for (const auto& c : cases) {
        const std::string out = text::to_utf8_lossy(c.in);
        EXPECT_EQ(out, c.out) << c.what;
        // The output must itself be valid UTF-8, checked apart from the expected text.
        EXPECT_TRUE(text::is_utf8(out)) << c.what;
    }
}

}  // namespace
