#pragma once

#include "cli/CharChanges.h"
#include "cli/blocks/Blocks.h"
#include "cli/blocks/Implementation.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cli {

// A conversion that maps each character on its own (and at most joins a half-width kana with
// the voicing mark after it), applied straight to UTF-8. It is made from what the conversion
// does to each character (CharChanges), so the result is the conversion's own. Blocks of bytes
// whose characters the conversion leaves alone, or changes only in the simple ways of
// Utf8Blocks (kana, ASCII and full-width letters, widening and narrowing ASCII), are done with
// vector instructions; every other character is looked up.
class Utf8CharMap {
public:
    // The block loops are those of the implementation (and those after it, where it has none).
    explicit Utf8CharMap(const CharChanges& changes,
                         Implementation implementation = ChosenImplementation());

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
    // Blocks of bytes from in while at least this many remain: they look one byte ahead.
    static constexpr std::ptrdiff_t BlockReach = 33;

    static bool Same(const Entry& a, const Entry& b);
    Entry Result(char32_t c) const;
    Entry& Changeable(char32_t c);  // gives c's page its own entries
    void FindBlockRules(const std::vector<char16_t>& changed);
    void FindKanaWidening();
    // Converts what the entries leave out: the character (or kana and mark) of length bytes at in.
    void ConvertApart(const unsigned char* in, std::size_t length, char*& out) const;

    // What the entries leave out, by the UTF-8 of the character (or kana and mark): results too
    // long for an entry, and characters beyond the BMP; in the order of their UTF-8.
    std::vector<std::pair<std::string, std::string>> apart_;
    std::function<std::string(std::string_view)> beyondBmp_;
    // Every BMP code point's result in UTF-8, in pages of 256; none for a page that stays.
    std::array<Entry*, 256> pages_{};
    std::vector<std::unique_ptr<Entry[]>> pageStore_;
    std::array<std::array<Entry, 2>, LastKana - FirstKana + 1> joined_{};  // kana + voicing mark
    bool joins_ = false;
    Utf8Blocks blocks_;
    Utf8BlockRun run_;
    // Runs of ASCII widened to full-width forms or those narrowed to ASCII, or none.
    WidthRun widen_ = nullptr;
    WidthRun narrow_ = nullptr;
};

}  // namespace cli
