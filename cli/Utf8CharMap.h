#pragma once

#include "cli/CharChanges.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cli {

// What the block loops of a Utf8CharMap decide and change on their own, 32 or 64 bytes at a time.
struct Utf8Blocks {
    // Bytes that send a character the slow way: lead bytes as a nibble lookup (a byte is
    // marked when the classes of its high and low nibble share a bit), and for one lead of
    // three bytes only some of its second bytes (a bit for each of 0x80..0xBF, in 8 bytes of
    // 16). Each table of 16 is repeated four times, as the vector lookups load them.
    std::array<std::uint8_t, 64> highNibble{};
    std::array<std::uint8_t, 64> lowNibble{};
    std::uint8_t splitLead = 0xFF;  // never in UTF-8: none
    std::array<std::uint8_t, 64> splitSeconds{};
    // When the marked bytes are just those from this one up (0: not so), a comparison finds them.
    std::uint8_t marksFrom = 0;

    // Changes that keep every character's length: ASCII letters in [flipLow, flipHigh] swap
    // their case bit, and three-byte characters of one 256-code-point page move by delta
    // within it when their low byte lies in one of two ranges.
    bool flips = false;
    std::uint8_t flipLow = 0, flipHigh = 0;
    struct Shift {
        std::uint8_t lead;    // the page's lead byte
        std::uint8_t second;  // the page's second bytes, their low two bits cleared
        std::array<std::uint8_t, 2> low, high;
        std::int8_t delta;
    };
    std::array<Shift, 4> shifts{};
    std::size_t shiftCount = 0;

    // Runs of printable ASCII become their full-width forms, or those become ASCII (on their
    // own: never with the changes above).
    bool widens = false;
    bool narrows = false;
    // Where narrowing (all or some), what each character U+3000..U+30FF becomes: 0 stays, 1 for
    // the lookup, else a half-width form U+FF61..U+FF9F as the low six bits of its last byte,
    // alone (AloneForm), with ﾞ (VoicedForm) or with ﾟ (SemiVoicedForm) after it. The entry of
    // a low byte is at (low + KanaIndexShift) % 128; the 128 low bytes KanaStayFrom.. are left
    // out, and only where all of them stay (kanaFits) can the narrowing loop be used.
    std::array<std::uint8_t, 128> kanaNarrowed{};
    bool kanaFits = true;
    static constexpr std::uint8_t AloneForm = 0x40, VoicedForm = 0x80, SemiVoicedForm = 0xC0;
    static constexpr std::uint8_t KanaStayFrom = 0x0E, KanaIndexShift = 0x80 - KanaStayFrom;

    // Where only some full-width forms become ASCII (and nothing else but the kana above
    // changes), what each of U+FF00..U+FF7F becomes: 0 stays, 1 for the lookup, else the ASCII.
    bool narrowsSome = false;
    std::array<std::uint8_t, 128> formsNarrowed{};
    // For the narrowing loop, the marked leads C0..FF as 0x80 (at 0x40..0x7F; E3 and EF, which
    // it judges itself, left out).
    std::array<std::uint8_t, 128> leadsMarked{};

    // Half-width kana to full width (and nothing else on lead EF): by the low six bits of the
    // last byte of a kana U+FF61..U+FF9F (EF BD A1..EF BE 9F), its second byte, what it becomes
    // as the low byte of a character U+3001..U+30FF, and what it becomes with ﾞ after it and,
    // in the second 64, with ﾟ (0: they stay apart).
    bool widensKana = false;
    std::array<std::uint8_t, 64> kanaSeconds{};
    std::array<std::uint8_t, 64> kanaWidened{};
    std::array<std::uint8_t, 128> kanaJoined{};
};

// Converts blocks of bytes as far as it can; see the block loops.
using Utf8BlockRun = const unsigned char* (*)(const Utf8Blocks&, const unsigned char* in,
                                              const unsigned char* end, unsigned char*& out);

// A conversion that maps each character on its own (and at most joins a half-width kana with
// the voicing mark after it), applied straight to UTF-8. It is made from what the conversion
// does to each character (CharChanges), so the result is the conversion's own. Blocks of bytes
// whose characters the conversion leaves alone, or changes only in the simple ways of
// Utf8Blocks (kana, ASCII and full-width letters, widening and narrowing ASCII), are done with
// vector instructions; every other character is looked up.
class Utf8CharMap {
public:
    // The vector instructions the block loops use where the processor has them: AVX-512 or
    // AVX2 (Best), AVX2 at most, or none (Portable).
    enum class Instructions { Best, Avx2, Portable };

    explicit Utf8CharMap(const CharChanges& changes,
                         Instructions instructions = Instructions::Best);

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
    using WidthRun = std::size_t (*)(const unsigned char*, unsigned char*);
    WidthRun widen_ = nullptr;
    WidthRun narrow_ = nullptr;
};

}  // namespace cli
