#pragma once

// What the block loops of the character maps and of the UTF-8 check share: the rules a map
// gives its block loops, the kinds of loop, and each instruction set's loops (in the file of its
// name). Implementation.h chooses among them.

#include "cli/Utf8Codec.h"
#include "cli/blocks/Implementation.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#ifdef __x86_64__
#include <xmmintrin.h>
#endif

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

// Converts a run of ASCII to its full-width forms, or of those forms to ASCII: see the width runs.
using WidthRun = std::size_t (*)(const unsigned char* in, unsigned char* out);

// The start of the first block of bytes in which the UTF-8 check finds a fault, or where the
// whole blocks end: the bytes before it are well-formed UTF-8.
using FirstBadBlock = std::size_t (*)(const unsigned char* data, std::size_t size);

// The loops of one instruction set; none (nullptr) where the set has no loop of its own.
struct BlockKernels {
    // The block loop for these rules, or nullptr where the set has none for them.
    Utf8BlockRun (*runFor)(const Utf8Blocks& blocks);
    WidthRun widen;
    WidthRun narrow;
    FirstBadBlock firstBadBlock;
};

extern const BlockKernels PortableKernels;
#ifdef __x86_64__
extern const BlockKernels Avx2Kernels, Avx512Kernels, Avx512Vbmi2Kernels;
#endif

// The loops of the implementation, or of the first after it that has one.
Utf8BlockRun BlockRunFor(const Utf8Blocks& blocks, Implementation implementation);
WidthRun WidenRunFor(Implementation implementation);
WidthRun NarrowRunFor(Implementation implementation);
FirstBadBlock FirstBadBlockFor(Implementation implementation);

// ASCII and its full-width forms: "!".."~" are U+FF01..U+FF5E, the space is U+3000. Each
// of the width runs converts a run of them from in and returns how many characters it took
// (at most 16, at least one when the first is one of them); in holds 48 bytes or more.
constexpr unsigned char WidenableLow = 0x20, WidenableHigh = 0x7E;

constexpr char32_t Widened(unsigned char ascii)
{
    return ascii == ' ' ? 0x3000 : 0xFF01 + (ascii - 0x21u);
}

// Whether the nibble lookup marks a byte.
__attribute__((always_inline)) inline bool NibbleMarked(const Utf8Blocks& blocks, unsigned byte)
{
    return (blocks.highNibble[byte >> 4] & blocks.lowNibble[byte & 0x0F]) != 0;
}

// The block loop's verdict on the byte at in, as the vector code reaches it.
__attribute__((always_inline)) inline bool MarkedByte(const Utf8Blocks& blocks,
                                                      const unsigned char* in)
{
    if (NibbleMarked(blocks, in[0]))
        return true;
    return in[0] == blocks.splitLead && (blocks.splitSeconds[(in[1] >> 3) & 7] >> (in[1] & 7) & 1);
}

#ifdef __x86_64__
// Asks for the bytes a piece further on while a block loop works on these: the input check of
// the next piece, the first to read it, then finds it in the cache instead of waiting on memory.
// A hint only: an address past the text is fine.
__attribute__((always_inline)) inline void FetchAhead(const unsigned char* in)
{
    _mm_prefetch(reinterpret_cast<const char*>(in) + InputPiece, _MM_HINT_T1);
}
#endif

}  // namespace cli
