/*
 * Converts UTF-8 to UTF-16 and back, and finds the first byte of UTF-8 that is not well-formed.
 * DecodeUtf8 and FindInvalidUtf8Scalar apply the same rules, chosen by the lead byte, and take
 * runs of ASCII through the helpers above them in bulk. FindInvalidUtf8 lets a block check skip a
 * valid prefix, then runs the scalar rules from a character boundary. CompleteUtf8Length trims a
 * cut-off sequence at the end so a stream can carry it over. EncodeUtf8 goes the other way,
 * copying ASCII runs with NarrowAscii and encoding everything else with AppendUtf8.
 */
#include "cli/Utf8Codec.h"

#include "cli/blocks/Blocks.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#ifdef __x86_64__
#include <immintrin.h>
#endif

namespace cli {
namespace {

// Runs of ASCII are common even in Japanese text (markup, code, numbers, line ends): they are
// copied sixteen at a time where SSE2 is there, eight otherwise. Each returns how many units
// of the run it copied.
std::size_t WidenAscii(const unsigned char* in, std::size_t available, char16_t* out)
{
    std::size_t n = 0;
#ifdef __SSE2__
    // movemask gathers the top bit of each of the sixteen bytes, so any byte of 0x80 or more stops
    // the block; unpacking against zero turns each byte into a 16-bit unit, eight at a time.
    const __m128i zero = _mm_setzero_si128();
    while (n + 16 <= available) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + n));
        if (_mm_movemask_epi8(bytes) != 0)
            break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n + 8), _mm_unpackhi_epi8(bytes, zero));
        n += 16;
    }
#else
    while (n + 8 <= available) {
        std::uint64_t block;
        std::memcpy(&block, in + n, 8);
        // Any set high bit means a byte of 0x80 or more somewhere in the eight.
        if (block & 0x8080808080808080ULL)
            break;
        for (int k = 0; k < 8; ++k)
            out[n + k] = in[n + k];
        n += 8;
    }
#endif
    // Finishes the run one byte at a time after the blocks, and stops at the first non-ASCII byte,
    // so the result can be less than available.
    while (n < available && in[n] < 0x80) {
        out[n] = in[n];
        ++n;
    }
    return n;
}

std::size_t AsciiRun(const unsigned char* in, std::size_t available)
{
    std::size_t n = 0;
#ifdef __SSE2__
    while (n + 16 <= available) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + n));
        if (_mm_movemask_epi8(bytes) != 0)
            break;
        n += 16;
    }
#endif
    while (n < available && in[n] < 0x80)
        ++n;
    return n;
}

std::size_t NarrowAscii(const char16_t* in, std::size_t available, char* out)
{
    std::size_t n = 0;
#ifdef __SSE2__
    // A unit is ASCII exactly when none of its 0xFF80 bits is set; OR-ing the two halves tests all
    // sixteen units in one mask, and the compare must come out equal in every lane (0xFFFF) for
    // the block to be copied.
    const __m128i nonAscii = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    while (n + 16 <= available) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + n));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + n + 8));
        const __m128i outside = _mm_and_si128(_mm_or_si128(low, high), nonAscii);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(outside, zero)) != 0xFFFF)
            break;
        // Every unit is below 0x80 here, so the saturating pack keeps each value exactly.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n), _mm_packus_epi16(low, high));
        n += 16;
    }
#endif
    while (n < available && in[n] < 0x80) {
        out[n] = char(in[n]);
        ++n;
    }
    return n;
}

}  // namespace

std::size_t DecodeUtf8(std::string_view bytes, char16_t* out, std::size_t& written)
{
    const auto* const data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    char16_t* const begin = out;
    std::size_t i = 0;
    // Records the units written before the bad sequence, then returns its offset.
    const auto fail = [&](std::size_t at) {
        written = std::size_t(out - begin);
        return at;
    };
    while (i < size) {
        const unsigned lead = data[i];
        if (lead < 0x80) {
            const std::size_t run = WidenAscii(data + i, size - i, out);
            out += run;
            i += run;
            continue;
        }
        if ((lead & 0xF0) == 0xE0) {  // kana and kanji: the common case in Japanese text
            // Fewer than three bytes left is a cut-off sequence: with size 5 and i 3, 3 + 2 >= 5
            // fails.
            if (i + 2 >= size || (data[i + 1] & 0xC0) != 0x80 || (data[i + 2] & 0xC0) != 0x80)
                return fail(i);
            const char32_t c =
                ((lead & 0x0F) << 12) | ((data[i + 1] & 0x3F) << 6) | (data[i + 2] & 0x3F);
            // E0 80 80 would give 0, which needs fewer bytes, so it is overlong.
            if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))
                return fail(i);  // overlong, surrogate
            *out++ = char16_t(c);
            i += 3;
        } else if ((lead & 0xE0) == 0xC0) {
            // 0xC0 and 0xC1 could only encode values below 0x80.
            if (lead < 0xC2 || i + 1 >= size || (data[i + 1] & 0xC0) != 0x80)
                return fail(i);  // C0, C1: overlong
            *out++ = char16_t(((lead & 0x1F) << 6) | (data[i + 1] & 0x3F));
            i += 2;
        } else if ((lead & 0xF8) == 0xF0) {
            if (i + 3 >= size || (data[i + 1] & 0xC0) != 0x80 || (data[i + 2] & 0xC0) != 0x80 ||
                (data[i + 3] & 0xC0) != 0x80)
                return fail(i);
            const char32_t c = ((lead & 0x07) << 18) | ((data[i + 1] & 0x3F) << 12) |
                               ((data[i + 2] & 0x3F) << 6) | (data[i + 3] & 0x3F);
            // A valid c is then split into a pair: 0xD7C0 + (c >> 10) equals 0xD800 + ((c -
            // 0x10000) >> 10). For U+1F600 that gives 0xD83D and 0xDE00.
            if (c < 0x10000 || c > 0x10FFFF)
                return fail(i);  // overlong, past the last code point
            *out++ = char16_t(0xD7C0 + (c >> 10));
            *out++ = char16_t(0xDC00 | (c & 0x3FF));
            i += 4;
        } else {
            // Continuation bytes 0x80 to 0xBF as a lead, and bytes 0xF8 and up.
            return fail(i);
        }
    }
    written = std::size_t(out - begin);
    return std::string_view::npos;
}

static std::size_t FindInvalidUtf8Scalar(std::string_view bytes)
{
    const auto* const data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    std::size_t i = 0;
    while (i < size) {
        const unsigned lead = data[i];
        if (lead < 0x80) {
            i += AsciiRun(data + i, size - i);
            continue;
        }
        if ((lead & 0xF0) == 0xE0) {
            if (i + 2 >= size || (data[i + 1] & 0xC0) != 0x80 || (data[i + 2] & 0xC0) != 0x80)
                return i;
            // The last byte's six bits are left out: 0x800, 0xD800 and 0xDFFF are all on 64-value
            // steps, so the range checks come out the same without them.
            const unsigned c = ((lead & 0x0F) << 12) | ((data[i + 1] & 0x3F) << 6);
            if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))
                return i;  // overlong, surrogate
            i += 3;
        } else if ((lead & 0xE0) == 0xC0) {
            if (lead < 0xC2 || i + 1 >= size || (data[i + 1] & 0xC0) != 0x80)
                return i;
            i += 2;
        } else if ((lead & 0xF8) == 0xF0) {
            if (i + 3 >= size || (data[i + 1] & 0xC0) != 0x80 || (data[i + 2] & 0xC0) != 0x80 ||
                (data[i + 3] & 0xC0) != 0x80)
                return i;
            // The twelve low bits are left out for the same reason: both bounds fall on steps of
            // 0x1000.
            const unsigned c = ((lead & 0x07) << 18) | ((data[i + 1] & 0x3F) << 12);
            if (c < 0x10000 || c > 0x10FFFF)
                return i;
            i += 4;
        } else {
            return i;
        }
    }
    return std::string_view::npos;
}

std::size_t FindInvalidUtf8(std::string_view bytes, Implementation implementation)
{
    std::size_t from = 0;
    if (const FirstBadBlock firstBadBlock = FirstBadBlockFor(implementation)) {
        // The blocks before the first suspect one are valid; the rules check from the last
        // character boundary before it on.
        const auto* const data = reinterpret_cast<const unsigned char*>(bytes.data());
        const std::size_t suspect = firstBadBlock(data, bytes.size());
        // A character has at most four bytes, so one that reaches into the suspect block starts no
        // more than three bytes before it; the loop then moves forward past continuation bytes to
        // a byte that can lead.
        from = suspect < 3 ? 0 : suspect - 3;
        while (from < suspect && (data[from] & 0xC0) == 0x80)
            ++from;
    }
    const std::size_t invalid = FindInvalidUtf8Scalar(bytes.substr(from));
    // The offset is within the substring, so from is added back.
    return invalid == std::string_view::npos ? invalid : from + invalid;
}

std::size_t CompleteUtf8Length(std::string_view bytes)
{
    const auto* const data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    // Only the last three bytes can belong to a sequence that is still missing bytes.
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        const unsigned char byte = data[size - back];
        if ((byte & 0xC0) == 0x80)
            continue;  // a continuation: look further back for its lead
        return Utf8LengthOf(byte) > back ? size - back : size;
    }
    return size;
}

char* EncodeUtf8(const char16_t*& in, const char16_t* end, char* out, const char* limit)
{
    // Four bytes is the most AppendUtf8 writes for one code point.
    while (in < end && out + 4 <= limit) {
        const char32_t unit = *in;
        if (unit < 0x80) {
            // Each ASCII unit becomes one byte, so the run is bounded by both the units left and
            // the room left.
            const std::size_t run =
                NarrowAscii(in, std::min<std::size_t>(end - in, limit - out), out);
            in += run;
            out += run;
            continue;
        }
        ++in;
        char32_t c = unit;
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (unit >= 0xD800 && unit <= 0xDBFF && in < end && *in >= 0xDC00 && *in <= 0xDFFF) {
            c = 0x10000 + ((unit - 0xD800) << 10) + (char32_t(*in++) - 0xDC00);
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            c = 0xFFFD;
        }
        AppendUtf8(c, out);
    }
    return out;
}

}  // namespace cli
