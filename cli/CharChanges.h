#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace cli {

// A character that a conversion changes, and what it becomes in UTF-8.
struct CharChange {
    char32_t c;
    std::string_view utf8;
};

// A half-width kana that a conversion joins with the voicing mark after it (mark 0 for ﾞ, 1 for
// ﾟ), and what the two become together in UTF-8.
struct KanaJoin {
    char32_t kana;
    std::uint8_t mark;
    std::string_view utf8;
};

// What a conversion of one character at a time does: the characters it changes, in the order of
// their code points, and the kana it joins with their marks.
struct CharChanges {
    std::span<const CharChange> changes;
    std::span<const KanaJoin> joins;
    // Where the changes hold only the BMP, what a character beyond it (in UTF-8) becomes; empty
    // where they hold every character.
    std::function<std::string(std::string_view utf8)> beyondBmp;
};

}  // namespace cli
