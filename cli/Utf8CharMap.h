#pragma once

#include "cli/Tasks.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace cli {

// A conversion that maps each character on its own (and at most joins a half-width kana with
// the voicing mark after it), applied straight to UTF-8. What each character becomes is asked
// of the conversion once, for every character of the Basic Multilingual Plane at the same
// time, so the result is the conversion's own; blocks of bytes whose characters it leaves
// alone are copied sixteen or thirty-two at a time.
class Utf8CharMap {
public:
    explicit Utf8CharMap(const Conversion& conversion);

    // Converts whole characters from in, at most `in.size() * MaxGrowth` bytes to out. Unless
    // `last`, a half-width kana that may join what follows stays behind: returns how many bytes
    // of in were converted, and moves out past the bytes written.
    std::size_t Apply(std::string_view in, bool last, char*& out) const;

    static constexpr std::size_t MaxGrowth = 7;

private:
    struct Entry {
        std::uint8_t size;
        std::array<char, 7> bytes;
    };
    static constexpr char16_t FirstKana = 0xFF61, LastKana = 0xFF9F;

    void ApplySupplementary(const unsigned char* in, char*& out) const;

    Conversion conversion_;
    std::unique_ptr<Entry[]> bmp_;                 // every BMP code point's result in UTF-8
    std::array<bool, 256> changes_{};              // bytes that lead a character the map changes
    std::array<std::uint8_t, 16> highNibble_{};    // changes_ as a SIMD nibble lookup
    std::array<std::uint8_t, 16> lowNibble_{};
    std::array<std::array<Entry, 2>, LastKana - FirstKana + 1> joined_{};  // kana + voicing mark
    bool joins_ = false;
};

}  // namespace cli
