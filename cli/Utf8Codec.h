#pragma once

#include "cli/blocks/Implementation.h"

#include <cstddef>
#include <string_view>

namespace cli {

// Input is checked and converted in pieces of this many bytes, which stay in the nearest caches
// from the one to the other: the first-level cache holds a piece and what it becomes.
constexpr std::size_t InputPiece = 16 << 10;

// Decodes well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF, no
// sequence cut off at the end) into out, which has room for bytes.size() units, in one pass.
// On the first byte that does not belong to such a sequence it stops and returns that byte's
// offset; on success it returns npos. written tells how many units it wrote (up to the bad
// byte on a failure).
std::size_t DecodeUtf8(std::string_view bytes, char16_t* out, std::size_t& written);

// The offset of the first byte that does not belong to a well-formed sequence (the rules of
// DecodeUtf8), or npos; with the block check of the implementation (or of the first after it
// that has one).
std::size_t FindInvalidUtf8(std::string_view bytes,
                            Implementation implementation = ChosenImplementation());

// How many of the bytes end in whole characters: a sequence at the end that is still missing
// bytes is left out, so that a stream can keep it until the rest arrives.
std::size_t CompleteUtf8Length(std::string_view bytes);

// How many bytes the sequence that lead starts has (1 for ASCII and for a byte that cannot lead).
constexpr std::size_t Utf8LengthOf(unsigned char lead)
{
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// A code point (not a surrogate) in UTF-8 at out, which moves on past it.
inline void AppendUtf8(char32_t c, char*& out)
{
    if (c < 0x80) {
        *out++ = char(c);
        return;
    }
    if (c < 0x800) {
        *out++ = char(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
        *out++ = char(0xE0 | (c >> 12));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
    } else {
        *out++ = char(0xF0 | (c >> 18));
        *out++ = char(0x80 | ((c >> 12) & 0x3F));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
    }
    *out++ = char(0x80 | (c & 0x3F));
}

// Encodes units from in onwards until end, or until fewer than four bytes are left before
// limit; moves in past what it encoded and returns the end of the bytes written. A surrogate
// pair is always encoded whole; a lone surrogate becomes U+FFFD.
char* EncodeUtf8(const char16_t*& in, const char16_t* end, char* out, const char* limit);

}  // namespace cli
