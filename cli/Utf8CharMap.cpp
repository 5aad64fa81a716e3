#include "cli/Utf8CharMap.h"

#include "cli/CpuFeatures.h"
#include "cli/Utf8Codec.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#ifdef __x86_64__
#include <immintrin.h>
#define KESTRINO_AVX2 __attribute__((target("avx2")))
#define KESTRINO_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline
#define KESTRINO_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi")))
#define KESTRINO_AVX512_INLINE                                                                     \
    __attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline)) inline
#endif

namespace cli {
namespace {

constexpr std::uint8_t Unfitting = 0xFF;  // an entry whose result is longer than an entry holds

template <typename Entry>
Entry EntryOf(std::string_view utf8)
{
    Entry entry{};
    if (utf8.size() > entry.bytes.size()) {
        entry.size = Unfitting;
        return entry;
    }
    entry.size = std::uint8_t(utf8.size());
    std::memcpy(entry.bytes.data(), utf8.data(), utf8.size());
    return entry;
}

// A BMP code point (not a surrogate) as an entry.
template <typename Entry>
Entry EntryOf(char32_t c)
{
    Entry entry{};
    char* end = entry.bytes.data();
    AppendUtf8(c, end);
    entry.size = std::uint8_t(end - entry.bytes.data());
    return entry;
}

// The simple changes the block loop can make, each taken for a conversion when it does exactly
// what the conversion does to every character it covers: katakana and hiragana both ways
// (with ゝゞ and ヽヾ), full-width letters to either case, ASCII letters to either case.
constexpr Utf8Blocks::Shift ShiftCandidates[] = {
    {0xE3, 0x80, {0x41, 0x9D}, {0x96, 0x9E}, 0x60},   // ぁ..ゖ ゝゞ -> ァ..ヶ ヽヾ
    {0xE3, 0x80, {0xA1, 0xFD}, {0xF6, 0xFE}, -0x60},  // ァ..ヶ ヽヾ -> ぁ..ゖ ゝゞ
    {0xEF, 0xBC, {0x21, 0x21}, {0x3A, 0x3A}, 0x20},   // Ａ..Ｚ -> ａ..ｚ
    {0xEF, 0xBC, {0x41, 0x41}, {0x5A, 0x5A}, -0x20},  // ａ..ｚ -> Ａ..Ｚ
};
constexpr std::pair<std::uint8_t, std::uint8_t> FlipCandidates[] = {{'A', 'Z'}, {'a', 'z'}};

// The code point a shift makes of c, or c.
char32_t Shifted(const Utf8Blocks::Shift& shift, char32_t c)
{
    const char32_t page = char32_t((shift.lead & 0x0F) << 12 | (shift.second & 0x3C) << 6);
    if (c < page || c > page + 0xFF)
        return c;
    const unsigned low = c & 0xFF;
    for (std::size_t r = 0; r < 2; ++r)
        if (low >= shift.low[r] && low <= shift.high[r])
            return char32_t(int(c) + shift.delta);
    return c;
}

char32_t Changed(const Utf8Blocks& blocks, char32_t c)
{
    if (blocks.flips && c >= blocks.flipLow && c <= blocks.flipHigh)
        return c ^ 0x20;
    for (std::size_t s = 0; s < blocks.shiftCount; ++s)
        if (const char32_t shifted = Shifted(blocks.shifts[s], c); shifted != c)
            return shifted;
    return c;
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

// The bytes a shift makes of the second and third byte of the character whose lead is at
// lead, or 0 where it leaves them.
std::pair<unsigned char, unsigned char> ShiftedBytes(const Utf8Blocks& blocks,
                                                     const unsigned char* lead)
{
    for (std::size_t s = 0; s < blocks.shiftCount; ++s) {
        const Utf8Blocks::Shift& shift = blocks.shifts[s];
        if (lead[0] != shift.lead || (lead[1] & 0xFC) != shift.second)
            continue;
        const unsigned low = (lead[1] & 3u) << 6 | (lead[2] & 0x3Fu);
        if ((low >= shift.low[0] && low <= shift.high[0]) ||
            (low >= shift.low[1] && low <= shift.high[1])) {
            const unsigned moved = low + unsigned(shift.delta);
            return {std::uint8_t(shift.second | ((moved >> 6) & 3)),
                    std::uint8_t(0x80 | (moved & 0x3F))};
        }
    }
    return {0, 0};
}

// What the block loop writes for the byte at in; two bytes before it and one after are there.
unsigned char BlockByte(const Utf8Blocks& blocks, const unsigned char* in)
{
    const unsigned char byte = in[0];
    if (blocks.flips && byte >= blocks.flipLow && byte <= blocks.flipHigh)
        return byte ^ 0x20;
    if (const auto second = ShiftedBytes(blocks, in - 1).first)
        return second;
    if (const auto third = ShiftedBytes(blocks, in - 2).second)
        return third;
    return byte;
}

// ASCII and its full-width forms: "!".."~" are U+FF01..U+FF5E, the space is U+3000. Each
// of the width runs converts a run of them from in and returns how many characters it took
// (at most 16, at least one when the first is one of them); in holds 48 bytes or more.
constexpr unsigned char WidenableLow = 0x20, WidenableHigh = 0x7E;

char32_t Widened(unsigned char ascii)
{
    return ascii == ' ' ? 0x3000 : 0xFF01 + (ascii - 0x21u);
}

std::size_t WidenPortable(const unsigned char* in, unsigned char* out)
{
    std::size_t n = 0;
    for (; n < 16 && in[n] >= WidenableLow && in[n] <= WidenableHigh; ++n) {
        const char32_t wide = Widened(in[n]);
        out[3 * n] = std::uint8_t(0xE0 | (wide >> 12));
        out[3 * n + 1] = std::uint8_t(0x80 | ((wide >> 6) & 0x3F));
        out[3 * n + 2] = std::uint8_t(0x80 | (wide & 0x3F));
    }
    return n;
}

std::size_t NarrowPortable(const unsigned char* in, unsigned char* out)
{
    std::size_t n = 0;
    for (; n < 16; ++n, in += 3) {
        const char32_t c = char32_t((in[0] & 0x0F) << 12 | (in[1] & 0x3F) << 6 | (in[2] & 0x3F));
        if ((in[0] & 0xF0) != 0xE0 || (in[1] & 0xC0) != 0x80 || (in[2] & 0xC0) != 0x80)
            break;
        if (c == 0x3000)
            out[n] = ' ';
        else if (c >= 0xFF01 && c <= 0xFF5E)
            out[n] = std::uint8_t(c - 0xFF01 + 0x21);
        else
            break;
    }
    return n;
}

#ifdef __x86_64__
// Where each of 48 bytes comes from when 16 characters of three bytes are spread out (byte
// is 0, 1 or 2 of a character) or gathered: -1 for none.
constexpr std::array<std::array<std::int8_t, 16>, 3> Spread(unsigned byte)
{
    std::array<std::array<std::int8_t, 16>, 3> table{};
    for (unsigned at = 0; at < 48; ++at)
        table[at / 16][at % 16] = std::int8_t(at % 3 == byte ? at / 3 : -1);
    return table;
}
constexpr std::array<std::array<std::int8_t, 16>, 3> Gather(unsigned byte)
{
    std::array<std::array<std::int8_t, 16>, 3> table{};
    for (unsigned chunk = 0; chunk < 3; ++chunk)
        for (unsigned n = 0; n < 16; ++n) {
            const unsigned at = 3 * n + byte;
            table[chunk][n] = std::int8_t(at / 16 == chunk ? at % 16 : -1);
        }
    return table;
}
constexpr auto SpreadLead = Spread(0), SpreadSecond = Spread(1), SpreadThird = Spread(2);
constexpr auto GatherLead = Gather(0), GatherSecond = Gather(1), GatherThird = Gather(2);

KESTRINO_AVX2_INLINE __m128i Shuffle(__m128i bytes, const std::array<std::int8_t, 16>& order)
{
    return _mm_shuffle_epi8(bytes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(order.data())));
}

KESTRINO_AVX2_INLINE std::size_t Leading(__m128i ones)
{
    return std::size_t(__builtin_ctz(~unsigned(_mm_movemask_epi8(ones)) | 0x10000u));
}

KESTRINO_AVX2_INLINE __m128i Between(__m128i bytes, int low, int high)
{
    const __m128i above = _mm_sub_epi8(bytes, _mm_set1_epi8(char(low)));
    return _mm_cmpeq_epi8(_mm_min_epu8(above, _mm_set1_epi8(char(high - low))), above);
}

KESTRINO_AVX2_INLINE std::size_t WidenAvx2(const unsigned char* in, unsigned char* out)
{
    const __m128i ascii = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const std::size_t n = Leading(Between(ascii, WidenableLow, WidenableHigh));
    // U+FF01..U+FF3F are EF BC 81..BF, U+FF40..U+FF5E are EF BD 80..9E, U+3000 is E3 80 80.
    const __m128i firstPage = _mm_cmpgt_epi8(_mm_set1_epi8(0x60), ascii);
    const __m128i space = _mm_cmpeq_epi8(ascii, _mm_set1_epi8(' '));
    const __m128i lead =
        _mm_blendv_epi8(_mm_set1_epi8(char(0xEF)), _mm_set1_epi8(char(0xE3)), space);
    const __m128i second = _mm_blendv_epi8(
        _mm_blendv_epi8(_mm_set1_epi8(char(0xBD)), _mm_set1_epi8(char(0xBC)), firstPage),
        _mm_set1_epi8(char(0x80)), space);
    const __m128i third =
        _mm_add_epi8(ascii, _mm_blendv_epi8(_mm_set1_epi8(0x20), _mm_set1_epi8(0x60), firstPage));
    for (unsigned chunk = 0; chunk < 3; ++chunk) {
        const __m128i bytes = _mm_or_si128(
            _mm_or_si128(Shuffle(lead, SpreadLead[chunk]), Shuffle(second, SpreadSecond[chunk])),
            Shuffle(third, SpreadThird[chunk]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * chunk), bytes);
    }
    return n;
}

KESTRINO_AVX2_INLINE __m128i Gathered(const __m128i* chunks,
                                      const std::array<std::array<std::int8_t, 16>, 3>& order)
{
    return _mm_or_si128(_mm_or_si128(Shuffle(chunks[0], order[0]), Shuffle(chunks[1], order[1])),
                        Shuffle(chunks[2], order[2]));
}

KESTRINO_AVX2_INLINE std::size_t NarrowAvx2(const unsigned char* in, unsigned char* out)
{
    __m128i chunks[3];
    for (unsigned chunk = 0; chunk < 3; ++chunk)
        chunks[chunk] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * chunk));
    const __m128i lead = Gathered(chunks, GatherLead), second = Gathered(chunks, GatherSecond),
                  third = Gathered(chunks, GatherThird);
    const __m128i wide = _mm_cmpeq_epi8(lead, _mm_set1_epi8(char(0xEF)));
    const __m128i firstPage = _mm_and_si128(_mm_cmpeq_epi8(second, _mm_set1_epi8(char(0xBC))),
                                            Between(third, 0x81, 0xBF));
    const __m128i secondPage = _mm_and_si128(_mm_cmpeq_epi8(second, _mm_set1_epi8(char(0xBD))),
                                             Between(third, 0x80, 0x9E));
    const __m128i space =
        _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(lead, _mm_set1_epi8(char(0xE3))),
                                    _mm_cmpeq_epi8(second, _mm_set1_epi8(char(0x80)))),
                      _mm_cmpeq_epi8(third, _mm_set1_epi8(char(0x80))));
    const std::size_t n =
        Leading(_mm_or_si128(_mm_and_si128(wide, _mm_or_si128(firstPage, secondPage)), space));
    // The space and the first page are 0x60 below their third byte, the second page 0x20.
    const __m128i ascii =
        _mm_sub_epi8(third, _mm_blendv_epi8(_mm_set1_epi8(0x60), _mm_set1_epi8(0x20), secondPage));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), ascii);
    return n;
}
#endif

// Both block loops convert 32 bytes at a time from the character at in (two bytes before it
// are there to look back on) until fewer than Utf8CharMap's reach are left or a block holds a
// marked byte, and return how far they got, with out moved on as far: up to there, the
// output is right. A block's last character may be cut; its bytes are as many in and out.
const unsigned char* RunPortable(const Utf8Blocks& blocks, const unsigned char* in,
                                 const unsigned char* end, unsigned char*& out)
{
    while (end - in >= 33) {
        for (unsigned n = 0; n < 32; ++n) {
            if (MarkedByte(blocks, in + n)) {
                out += n;
                return in + n;
            }
            out[n] = BlockByte(blocks, in + n);
        }
        in += 32;
        out += 32;
    }
    return in;
}

#ifdef __x86_64__

// Asks for the bytes a piece further on while a block loop works on these: the input check of
// the next piece, the first to read it, then finds it in the cache instead of waiting on memory
// (a mapped file is read straight from memory). A hint only: an address past the text is fine.
__attribute__((always_inline)) inline void FetchAhead(const unsigned char* in)
{
    _mm_prefetch(reinterpret_cast<const char*>(in) + InputPiece, _MM_HINT_T1);
}

KESTRINO_AVX2_INLINE __m256i Load(const unsigned char* in)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
}

KESTRINO_AVX2_INLINE __m256i Broadcast16(const std::uint8_t* bytes)
{
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)));
}

// Bytes in [low, low + span], as all ones.
KESTRINO_AVX2_INLINE __m256i InRange(__m256i bytes, __m256i low, __m256i span)
{
    const __m256i above = _mm256_sub_epi8(bytes, low);
    return _mm256_cmpeq_epi8(_mm256_min_epu8(above, span), above);
}

struct ShiftVectors {
    __m256i lead, second, low0, span0, low1, span1, delta;
};

// Whether the shift moves the three-byte characters whose lead bytes are in lead (and the
// next bytes in second and third), with the low byte of their code point.
KESTRINO_AVX2_INLINE __m256i ShiftMatch(const ShiftVectors& s, __m256i lead, __m256i second,
                                        __m256i third, __m256i& low)
{
    const __m256i two = _mm256_set1_epi8(3), six = _mm256_set1_epi8(0x3F);
    low = _mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(second, two), 6),
                          _mm256_and_si256(third, six));
    const __m256i onPage =
        _mm256_and_si256(_mm256_cmpeq_epi8(lead, s.lead),
                         _mm256_cmpeq_epi8(_mm256_andnot_si256(two, second), s.second));
    return _mm256_and_si256(
        onPage, _mm256_or_si256(InRange(low, s.low0, s.span0), InRange(low, s.low1, s.span1)));
}

// The loop for a given number of shifts, with or without flips, a split lead and the width
// runs, so that all it needs stays in registers.
template <std::size_t ShiftCount, bool Flips, bool Split, bool Widens = false, bool Narrows = false,
          bool MarksFrom = false>
KESTRINO_AVX2 const unsigned char* RunAvx2(const Utf8Blocks& blocks, const unsigned char* in,
                                           const unsigned char* end, unsigned char*& written)
{
    static_assert(!(Widens || Narrows) || (ShiftCount == 0 && !Flips),
                  "a third byte is carried to the next block");
    unsigned char* out = written;
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i highTable = Broadcast16(blocks.highNibble.data());
    const __m256i lowTable = Broadcast16(blocks.lowNibble.data());
    const __m256i secondsTable = Broadcast16(blocks.splitSeconds.data());
    const __m256i bitTable = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0,
                                              1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i splitLead = _mm256_set1_epi8(char(blocks.splitLead));
    const __m256i belowMarks = _mm256_set1_epi8(char(blocks.marksFrom - 1));
    const __m256i seven = _mm256_set1_epi8(7);
    const __m256i flipLow = _mm256_set1_epi8(char(blocks.flipLow));
    const __m256i flipSpan = _mm256_set1_epi8(char(blocks.flipHigh - blocks.flipLow));
    const __m256i caseBit = _mm256_set1_epi8(0x20);
    const __m256i continuation = _mm256_set1_epi8(char(0x80)), two = _mm256_set1_epi8(3);
    const __m256i six = _mm256_set1_epi8(0x3F);
    ShiftVectors shifts[ShiftCount > 0 ? ShiftCount : 1];
    for (std::size_t s = 0; s < ShiftCount; ++s) {
        const Utf8Blocks::Shift& shift = blocks.shifts[s];
        shifts[s] = {_mm256_set1_epi8(char(shift.lead)),
                     _mm256_set1_epi8(char(shift.second)),
                     _mm256_set1_epi8(char(shift.low[0])),
                     _mm256_set1_epi8(char(shift.high[0] - shift.low[0])),
                     _mm256_set1_epi8(char(shift.low[1])),
                     _mm256_set1_epi8(char(shift.high[1] - shift.low[1])),
                     _mm256_set1_epi8(shift.delta)};
    }
    // Third bytes are found with their lead one byte before them and moved one byte on; the
    // last of a block goes to the first of the next. The loop starts at a character.
    __m256i carried = _mm256_setzero_si256();

    while (end - in >= 33) {
        FetchAhead(in);
        const __m256i bytes = Load(in);
        const __m256i next = Load(in + 1);
        __m256i clear;
        if constexpr (MarksFrom) {
            clear = _mm256_cmpeq_epi8(_mm256_min_epu8(bytes, belowMarks), bytes);
        } else {
            const __m256i high = _mm256_shuffle_epi8(
                highTable, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble));
            const __m256i low = _mm256_shuffle_epi8(lowTable, _mm256_and_si256(bytes, nibble));
            clear = _mm256_cmpeq_epi8(_mm256_and_si256(high, low), _mm256_setzero_si256());
        }
        if constexpr (Split) {
            const __m256i secondBits = _mm256_and_si256(
                _mm256_shuffle_epi8(secondsTable,
                                    _mm256_and_si256(_mm256_srli_epi16(next, 3), seven)),
                _mm256_shuffle_epi8(bitTable, _mm256_and_si256(next, seven)));
            const __m256i split =
                _mm256_andnot_si256(_mm256_cmpeq_epi8(secondBits, _mm256_setzero_si256()),
                                    _mm256_cmpeq_epi8(bytes, splitLead));
            clear = _mm256_andnot_si256(split, clear);
        }
        const unsigned marked = ~unsigned(_mm256_movemask_epi8(clear));

        __m256i result = bytes;
        if constexpr (Flips)
            result = _mm256_xor_si256(result,
                                      _mm256_and_si256(InRange(bytes, flipLow, flipSpan), caseBit));
        if constexpr (ShiftCount > 0) {
            const __m256i before = Load(in - 1);
            __m256i thirds = _mm256_setzero_si256();
            for (std::size_t s = 0; s < ShiftCount; ++s) {
                __m256i code;
                const __m256i moves = ShiftMatch(shifts[s], before, bytes, next, code);
                const __m256i moved = _mm256_add_epi8(code, shifts[s].delta);
                const __m256i second = _mm256_or_si256(
                    shifts[s].second, _mm256_and_si256(_mm256_srli_epi16(moved, 6), two));
                result = _mm256_blendv_epi8(result, second, moves);
                thirds = _mm256_or_si256(
                    thirds, _mm256_and_si256(moves, _mm256_or_si256(continuation,
                                                                    _mm256_and_si256(moved, six))));
            }
            // A moved third byte has its high bit set, which selects it.
            const __m256i third =
                _mm256_alignr_epi8(thirds, _mm256_permute2x128_si256(carried, thirds, 0x21), 15);
            result = _mm256_blendv_epi8(result, third, third);
            carried = thirds;
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), result);
        if (marked != 0) {
            const unsigned first = unsigned(__builtin_ctz(marked));
            in += first;
            out += first;
            // Runs of ASCII or full-width forms are converted here and the blocks go on.
            if constexpr (Widens) {
                if (end - in >= 48 && in[0] >= WidenableLow && in[0] <= WidenableHigh) {
                    const std::size_t n = WidenAvx2(in, out);
                    in += n;
                    out += 3 * n;
                    continue;
                }
            }
            if constexpr (Narrows) {
                if (end - in >= 48 &&
                    (in[0] == 0xEF || (in[0] == 0xE3 && in[1] == 0x80 && in[2] == 0x80))) {
                    if (const std::size_t n = NarrowAvx2(in, out)) {
                        in += 3 * n;
                        out += n;
                        continue;
                    }
                }
            }
            break;
        }
        in += 32;
        out += 32;
    }
    written = out;
    return in;
}

KESTRINO_AVX512_INLINE __m512i Load64(const unsigned char* in)
{
    return _mm512_loadu_si512(in);
}

// A lookup in 64 bytes by the low six bits of each index, 0 where `where` is clear (the
// zeroing form also spares the unmasked one, which GCC 12 warns about).
KESTRINO_AVX512_INLINE __m512i Lookup64(__m512i table, __m512i index,
                                        __mmask64 where = ~__mmask64(0))
{
    return _mm512_maskz_permutexvar_epi8(where, index, table);
}

// The first count bits (all for 64 or more, none below 1).
constexpr std::uint64_t FirstBits(std::ptrdiff_t count)
{
    return count >= 64 ? ~std::uint64_t(0) : count <= 0 ? 0 : (std::uint64_t(1) << count) - 1;
}

// The bytes from at up to the end of the text, and zeros for those past it, which are not read.
KESTRINO_AVX512_INLINE __m512i LoadToEnd(const unsigned char* at, const unsigned char* end)
{
    return _mm512_maskz_loadu_epi8(FirstBits(end - at), at);
}

// Each byte's bit by the low three bits of its index, in every 16 bytes.
constexpr std::array<std::uint8_t, 64> Bits = [] {
    std::array<std::uint8_t, 64> bits{};
    for (unsigned n = 0; n < 64; ++n)
        bits[n] = n % 16 < 8 ? std::uint8_t(1u << (n % 8)) : 0;
    return bits;
}();

// Bytes moved By on, with the previous block in front (the indexes of a two-register
// permute): the last By of a block go to the first of the next.
template <unsigned By>
constexpr std::array<std::uint8_t, 64> Onward = [] {
    std::array<std::uint8_t, 64> onward{};
    for (unsigned n = 0; n < 64; ++n)
        onward[n] = std::uint8_t(64 - By + n);
    return onward;
}();

// Bytes in [low, low + span] among those where is set.
KESTRINO_AVX512_INLINE __mmask64 Within(__m512i bytes, __m512i low, __m512i span,
                                        __mmask64 where = ~__mmask64(0))
{
    return _mm512_mask_cmple_epu8_mask(where, _mm512_sub_epi8(bytes, low), span);
}

// The AVX2 loop's work 64 bytes at a time (the width runs stay with the AVX2 loop), the last
// block up to the end of the text.
template <std::size_t ShiftCount, bool Flips, bool Split, bool MarksFrom>
KESTRINO_AVX512 const unsigned char* RunAvx512(const Utf8Blocks& blocks, const unsigned char* in,
                                               const unsigned char* end, unsigned char*& written)
{
    unsigned char* out = written;
    const __m512i nibble = _mm512_set1_epi8(0x0F);
    const __m512i highTable = Load64(blocks.highNibble.data());
    const __m512i lowTable = Load64(blocks.lowNibble.data());
    const __m512i secondsTable = Load64(blocks.splitSeconds.data());
    const __m512i bitTable = Load64(Bits.data());
    const __m512i splitLead = _mm512_set1_epi8(char(blocks.splitLead));
    const __m512i belowMarks = _mm512_set1_epi8(char(blocks.marksFrom - 1));
    const __m512i seven = _mm512_set1_epi8(7);
    const __m512i flipLow = _mm512_set1_epi8(char(blocks.flipLow));
    const __m512i flipSpan = _mm512_set1_epi8(char(blocks.flipHigh - blocks.flipLow));
    const __m512i caseBit = _mm512_set1_epi8(0x20);
    const __m512i continuation = _mm512_set1_epi8(char(0x80)), two = _mm512_set1_epi8(3);
    const __m512i six = _mm512_set1_epi8(0x3F), pageBits = _mm512_set1_epi8(char(0xFC));
    struct {
        __m512i lead, second, low0, span0, low1, span1, delta;
    } shifts[ShiftCount > 0 ? ShiftCount : 1];
    for (std::size_t s = 0; s < ShiftCount; ++s) {
        const Utf8Blocks::Shift& shift = blocks.shifts[s];
        shifts[s] = {_mm512_set1_epi8(char(shift.lead)),
                     _mm512_set1_epi8(char(shift.second)),
                     _mm512_set1_epi8(char(shift.low[0])),
                     _mm512_set1_epi8(char(shift.high[0] - shift.low[0])),
                     _mm512_set1_epi8(char(shift.low[1])),
                     _mm512_set1_epi8(char(shift.high[1] - shift.low[1])),
                     _mm512_set1_epi8(shift.delta)};
    }
    const __m512i carry = Load64(Onward<1>.data());
    __m512i carried = _mm512_setzero_si512();

    while (in < end) {
        FetchAhead(in);
        // The last block is loaded up to the end of the text, the bytes after it as zeros.
        const std::ptrdiff_t left = end - in;
        __m512i bytes, next;
        if (left >= 65) [[likely]] {
            bytes = Load64(in);
            next = Load64(in + 1);
        } else {
            bytes = LoadToEnd(in, end);
            next = LoadToEnd(in + 1, end);
        }
        __mmask64 marked;
        if constexpr (MarksFrom) {
            marked = _mm512_cmpgt_epu8_mask(bytes, belowMarks);
        } else {
            const __m512i high = _mm512_shuffle_epi8(
                highTable, _mm512_and_si512(_mm512_srli_epi16(bytes, 4), nibble));
            const __m512i low = _mm512_shuffle_epi8(lowTable, _mm512_and_si512(bytes, nibble));
            marked = _mm512_test_epi8_mask(high, low);
        }
        if constexpr (Split) {
            const __m512i secondBits = _mm512_and_si512(
                _mm512_shuffle_epi8(secondsTable,
                                    _mm512_and_si512(_mm512_srli_epi16(next, 3), seven)),
                _mm512_shuffle_epi8(bitTable, _mm512_and_si512(next, seven)));
            marked |= _mm512_mask_test_epi8_mask(_mm512_cmpeq_epi8_mask(bytes, splitLead),
                                                 secondBits, secondBits);
        }

        __m512i result = bytes;
        if constexpr (Flips)
            result = _mm512_mask_blend_epi8(Within(bytes, flipLow, flipSpan), result,
                                            _mm512_xor_si512(bytes, caseBit));
        if constexpr (ShiftCount > 0) {
            const __m512i before = left >= 65 ? Load64(in - 1) : LoadToEnd(in - 1, end);
            // The low byte of the code point of the character whose second byte is here.
            const __m512i code = _mm512_or_si512(_mm512_slli_epi16(_mm512_and_si512(bytes, two), 6),
                                                 _mm512_and_si512(next, six));
            const __m512i page = _mm512_and_si512(bytes, pageBits);
            __m512i thirds = _mm512_setzero_si512();
            for (std::size_t s = 0; s < ShiftCount; ++s) {
                const __mmask64 onPage = _mm512_mask_cmpeq_epi8_mask(
                    _mm512_cmpeq_epi8_mask(before, shifts[s].lead), page, shifts[s].second);
                const __mmask64 moves = Within(code, shifts[s].low0, shifts[s].span0, onPage) |
                                        Within(code, shifts[s].low1, shifts[s].span1, onPage);
                const __m512i moved = _mm512_add_epi8(code, shifts[s].delta);
                const __m512i second = _mm512_or_si512(
                    shifts[s].second, _mm512_and_si512(_mm512_srli_epi16(moved, 6), two));
                result = _mm512_mask_blend_epi8(moves, result, second);
                thirds = _mm512_mask_mov_epi8(
                    thirds, moves, _mm512_or_si512(continuation, _mm512_and_si512(moved, six)));
            }
            const __m512i third = _mm512_permutex2var_epi8(carried, carry, thirds);
            result = _mm512_mask_blend_epi8(_mm512_test_epi8_mask(third, third), result, third);
            carried = thirds;
        }
        _mm512_storeu_si512(out, result);
        if (marked != 0 || left < 64) [[unlikely]] {
            const auto first =
                std::min(std::ptrdiff_t(__builtin_ctzll(marked | std::uint64_t(1) << 63)), left);
            written = out + first;
            return in + first;
        }
        in += 64;
        out += 64;
    }
    written = out;
    return in;
}

#define KESTRINO_AVX512_WIDEN                                                                      \
    __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,avx512bitalg,gfni,popcnt")))

// A bit matrix for the affine byte transform: bit n of a result byte is the parity of the
// source byte's bits in rows[n], flipped where the transform's constant has it.
constexpr std::uint64_t BitRows(std::array<std::uint8_t, 8> rows)
{
    std::uint64_t matrix = 0;
    for (unsigned n = 0; n < 8; ++n)
        matrix |= std::uint64_t(rows[n]) << (8 * (7 - n));
    return matrix;
}

// Where each of 63 bytes comes from when the 21 characters from at are spread to three bytes:
// the first from the first register, the other two from the second.
constexpr std::array<std::uint8_t, 64> Spread3(unsigned at)
{
    std::array<std::uint8_t, 64> order{};
    for (unsigned n = 0; n < 63; ++n)
        order[n] = std::uint8_t(at + n / 3 + (n % 3 == 0 ? 0 : 64));
    return order;
}
constexpr std::array<std::array<std::uint8_t, 64>, 3> SpreadSteps = {Spread3(0), Spread3(21),
                                                                     Spread3(42)};
constexpr std::uint64_t EveryThird = 0x1249249249249249;  // the first of each three bytes

// Whether the only marked bytes besides the printable ASCII are leads from 0xC1 up, which the
// widening loop finds by their low six bits.
bool MarksOnlyTopLeads(const Utf8Blocks& blocks)
{
    for (unsigned byte = 0; byte <= 0xC0; ++byte)
        if (NibbleMarked(blocks, byte) && (byte < WidenableLow || byte > WidenableHigh))
            return false;
    return true;
}

// Whether no ASCII is marked, which the narrowing loop takes for granted.
bool MarksNoAscii(const Utf8Blocks& blocks)
{
    for (unsigned byte = 0; byte < 0x80; ++byte)
        if (NibbleMarked(blocks, byte))
            return false;
    return true;
}

// 0, 1, ..., 127: loaded from n on, the indexes that move bytes n places back.
constexpr std::array<std::uint8_t, 128> Counting = [] {
    std::array<std::uint8_t, 128> counting{};
    for (unsigned n = 0; n < 128; ++n)
        counting[n] = std::uint8_t(n);
    return counting;
}();

// Widens the ASCII among 63 bytes at a time, however it mixes with characters that stay as
// they are, in three steps of 21 bytes: each byte is spread to three, of which two are dropped
// again unless it widens. Stops at a character the lookup must convert; the last block ends
// with the text. Only for blocks where MarksOnlyTopLeads.
KESTRINO_AVX512_WIDEN const unsigned char* RunAvx512Widening(const Utf8Blocks& blocks,
                                                             const unsigned char* in,
                                                             const unsigned char* end,
                                                             unsigned char*& written)
{
    unsigned char* out = written;
    // The marks of 0xC0..0xFF, a bit each.
    const __m512i nibble = _mm512_set1_epi8(0x0F), top = _mm512_set1_epi8(char(0xC0));
    const __m512i topLeads = _mm512_or_si512(Load64(Counting.data()), top);
    const __m512i high = _mm512_shuffle_epi8(
        Load64(blocks.highNibble.data()), _mm512_and_si512(_mm512_srli_epi16(topLeads, 4), nibble));
    const __m512i low =
        _mm512_shuffle_epi8(Load64(blocks.lowNibble.data()), _mm512_and_si512(topLeads, nibble));
    const __m512i marks =
        _mm512_set1_epi64(std::int64_t(_cvtmask64_u64(_mm512_test_epi8_mask(high, low))));
    const __m512i space = _mm512_set1_epi8(' ');
    const __m512i printableSpan = _mm512_set1_epi8(WidenableHigh - WidenableLow);
    const __m512i steps[3] = {Load64(SpreadSteps[0].data()), Load64(SpreadSteps[1].data()),
                              Load64(SpreadSteps[2].data())};
    // U+FF01..U+FF3F are EF BC 81..BF, U+FF40..U+FF5E are EF BD 80..9E, U+3000 is E3 80 80.
    // Each printable byte plus 0x20 has the low six bits of its third byte and the page in its
    // top two bits (01 for BC, 10 for BD); the space becomes 0xC0. The three bytes are affine
    // in that code, which is 0 for the characters that stay.
    const __m512i leadBits =
        _mm512_set1_epi64(std::int64_t(BitRows({0, 0, 0xC0, 0xC0, 0, 0, 0, 0})));
    const __m512i secondBits =
        _mm512_set1_epi64(std::int64_t(BitRows({0x40, 0, 0xC0, 0xC0, 0xC0, 0xC0, 0, 0})));
    const __m512i thirdBits =
        _mm512_set1_epi64(std::int64_t(BitRows({1, 2, 4, 8, 0x10, 0x20, 0, 0})));
    const __m512i spaceCode = _mm512_set1_epi8(char(0xC0));
    constexpr std::uint64_t SecondBytes = EveryThird << 1, ThirdBytes = EveryThird << 2,
                            BlockBytes = ~std::uint64_t(0) >> 1;
    const __mmask64 second = _cvtu64_mask64(SecondBytes), third = _cvtu64_mask64(ThirdBytes);
    const __mmask64 block = _cvtu64_mask64(BlockBytes);
    // The spread bytes equal to these are dropped: the codes 0, and no first byte, which is
    // never printable ASCII (0x41).
    const __m512i dropped =
        _mm512_maskz_mov_epi8(_cvtu64_mask64(EveryThird), _mm512_set1_epi8(0x41));
    // A block of 63 bytes: the first byte of each character (itself where it stays), the codes,
    // and the characters for the lookup.
    struct Block {
        __m512i leads, codes;
        __mmask64 others;
        std::uint64_t wide;
    };
    // The last block is loaded up to the end of the text, the bytes after it as zeros.
    const auto look = [&](const unsigned char* at)
        __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512bitalg,gfni"), always_inline))
    {
        Block found;
        FetchAhead(at);
        const __m512i bytes = end - at >= 64 ? Load64(at) : LoadToEnd(at, end);
        const __mmask64 spaces = _mm512_cmpeq_epi8_mask(bytes, space);
        const __mmask64 wide = Within(bytes, space, printableSpan);
        // Bytes below 0xC0 look up the mark of 0xC0, which is never marked.
        found.others =
            _mm512_mask_bitshuffle_epi64_mask(block, marks, _mm512_subs_epu8(bytes, top));
        found.codes =
            _mm512_mask_mov_epi8(_mm512_maskz_add_epi8(wide, bytes, space), spaces, spaceCode);
        found.leads = _mm512_mask_gf2p8affine_epi64_epi8(bytes, wide, found.codes, leadBits, 0xE3);
        found.wide = _cvtmask64_u64(wide);
        return found;
    };
    // Writes the 21 characters of a step, of their bytes those in taken: the first byte of each
    // and, where it widens (its code is not 0), the other two. Returns which bytes it kept.
    const auto write = [&](__m512i leads, __m512i codes, unsigned step, __mmask64 taken)
        __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,gfni"), always_inline))
    {
        __m512i bytes = _mm512_permutex2var_epi8(leads, steps[step], codes);
        const __mmask64 kept = _mm512_mask_cmpneq_epi8_mask(taken, bytes, dropped);
        bytes = _mm512_mask_gf2p8affine_epi64_epi8(bytes, second, bytes, secondBits, 0x81);
        bytes = _mm512_mask_gf2p8affine_epi64_epi8(bytes, third, bytes, thirdBits, 0x80);
        _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(kept, bytes));
        return kept;
    };
    const auto writeAll = [&](const Block& whole) __attribute__((
        target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,gfni,popcnt"), always_inline))
    {
        // Each step's 21 bytes and two more for each that widens.
        constexpr std::uint64_t Step = (std::uint64_t(1) << 21) - 1;
        write(whole.leads, whole.codes, 0, block);
        out += 21 + 2 * __builtin_popcountll(whole.wide & Step);
        write(whole.leads, whole.codes, 1, block);
        out += 21 + 2 * __builtin_popcountll(whole.wide & Step << 21);
        write(whole.leads, whole.codes, 2, block);
        out += 21 + 2 * __builtin_popcountll(whole.wide & Step << 42);
        in += 63;
    };
    // Up to stop bytes of a block (less than all 63).
    const auto writeUpTo = [&](const Block& part, unsigned stop) __attribute__((
        target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,gfni,popcnt"), always_inline))
    {
        for (unsigned step = 0; 21 * step < stop; ++step) {
            const __mmask64 taken =
                _cvtu64_mask64(~std::uint64_t(0) >> (64 - 3 * std::min(21u, stop - 21 * step)));
            out += __builtin_popcountll(_cvtmask64_u64(write(part.leads, part.codes, step, taken)));
        }
        in += stop;
    };
    if (end - in >= 65) {
        // Each block is looked at while the one before it is written.
        Block current = look(in);
        for (;;) {
            if (!_kortestz_mask64_u8(current.others, current.others)) {
                // Up to the character for the lookup.
                writeUpTo(current, unsigned(__builtin_ctzll(_cvtmask64_u64(current.others))));
                written = out;
                return in;
            }
            if (end - in < 65 + 63)
                break;
            const Block next = look(in + 63);
            writeAll(current);
            current = next;
        }
        writeAll(current);
    }
    // The rest, up to the end of the text or the character for the lookup.
    while (in < end) {
        const Block last = look(in);
        const auto stop = unsigned(std::min<std::ptrdiff_t>(
            {std::ptrdiff_t(__builtin_ctzll(_cvtmask64_u64(last.others) | std::uint64_t(1) << 63)),
             end - in, 63}));
        if (stop == 63) {
            writeAll(last);
            continue;
        }
        writeUpTo(last, stop);
        break;
    }
    written = out;
    return in;
}

// A constant the compiler would otherwise make again inside a loop, from a general register on
// the port the loop is short of; this way it stays in a register or is reloaded from the stack.
KESTRINO_AVX512_INLINE __m512i fixed(__m512i value)
{
    asm("" : "+v"(value));
    return value;
}

#define KESTRINO_AVX512_NARROW                                                                     \
    __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,gfni,popcnt,bmi,bmi2")))

// Narrows 64 bytes at a time: full-width forms and U+3000 to ASCII (their last two bytes
// dropped), the kana and marks of U+3000..U+30FF with one half-width form to it, and the kana
// with a voicing mark to their form and the mark (three bytes to six); every other character
// stays. Everything is judged once, at the first byte of each character, and what its second
// and third byte become is moved on to them, into the next block where the character is cut;
// so blocks follow each other 64 bytes apart, without waiting for the one before. The lookup
// takes over at a marked character; the last block ends with the text.
template <bool EveryForm>
KESTRINO_AVX512_NARROW const unsigned char*
RunAvx512Narrowing(const Utf8Blocks& blocks, const unsigned char* in, const unsigned char* end,
                   unsigned char*& written)
{
    unsigned char* out = written;
    const __m512i leadsTable[2] = {Load64(blocks.leadsMarked.data()),
                                   Load64(blocks.leadsMarked.data() + 64)};
    const __m512i kanaLead = fixed(_mm512_set1_epi8(char(0xE3))),
                  formsLead = fixed(_mm512_set1_epi8(char(0xEF)));
    const __m512i kanaPage = fixed(_mm512_set1_epi8(char(0x80))),
                  formsPage = fixed(_mm512_set1_epi8(char(0xBC)));
    const __m512i pageBits = fixed(_mm512_set1_epi8(char(0xFC))), one = fixed(_mm512_set1_epi8(1));
    const __m512i six = fixed(_mm512_set1_epi8(0x3F));
    const __m512i kanaTable[2] = {Load64(blocks.kanaNarrowed.data()),
                                  Load64(blocks.kanaNarrowed.data() + 64)};
    const __m512i kanaIndexShift = fixed(_mm512_set1_epi8(Utf8Blocks::KanaIndexShift));
    const __m512i oneOn = Load64(Onward<1>.data()), twoOn = Load64(Onward<2>.data());
    const __m512i formsTable[2] = {Load64(blocks.formsNarrowed.data()),
                                   Load64(blocks.formsNarrowed.data() + 64)};
    const __m512i formsSpan = fixed(_mm512_set1_epi8(0x5E - 1)),
                  ascii = fixed(_mm512_set1_epi8(0x20));
    const __m512i aloneForm = fixed(_mm512_set1_epi8(char(Utf8Blocks::AloneForm)));
    // The second byte of a half-width form is EF BE where the low six bits of the last are
    // below 0x20, else EF BD: 0xBE with bit 5 of the entry in its two low bits.
    const __m512i formSecondRows =
        fixed(_mm512_set1_epi64(std::int64_t(BitRows({0x20, 0x20, 0, 0, 0, 0, 0, 0}))));
    // What the characters cut by the last block's end still have to write.
    __m512i carriedSecond = _mm512_setzero_si512(), carriedThird = _mm512_setzero_si512();
    std::uint64_t carriedNarrowed = 0, carriedWithMark = 0, carriedSemiVoiced = 0;
    while (in < end) {
        FetchAhead(in);
        // The last block is loaded up to the end of the text, the bytes after it as zeros
        // (characters that stay).
        const std::ptrdiff_t left = end - in;
        __m512i bytes, next, afterNext;
        if (left >= 66) [[likely]] {
            bytes = Load64(in);
            next = Load64(in + 1);
            afterNext = Load64(in + 2);
        } else {
            bytes = LoadToEnd(in, end);
            next = LoadToEnd(in + 1, end);
            afterNext = LoadToEnd(in + 2, end);
        }

        // Every byte as the first of a character of three: its page and the low byte of its
        // code point.
        const __m512i code = _mm512_ternarylogic_epi32(_mm512_slli_epi16(next, 6), afterNext, six,
                                                       0xD8);  // c ? b : a
        const __m512i page = _mm512_and_si512(next, pageBits);
        const __mmask64 kanaLeadBytes = _mm512_cmpeq_epi8_mask(bytes, kanaLead);
        const __mmask64 formLeadBytes = _mm512_cmpeq_epi8_mask(bytes, formsLead);
        const __mmask64 kanaLeads = _mm512_mask_cmpeq_epi8_mask(kanaLeadBytes, page, kanaPage);
        const __mmask64 formLeads = _mm512_mask_cmpeq_epi8_mask(formLeadBytes, page, formsPage);
        __mmask64 narrowed, formsKnown;
        __m512i narrowedTo;
        if constexpr (EveryForm) {
            // U+FF01..U+FF5E, and U+3000: each is the ASCII 0x20 above its low byte.
            narrowed = Within(code, one, formsSpan, formLeads) |
                       _mm512_mask_testn_epi8_mask(kanaLeads, code, code);
            formsKnown = narrowed;
            narrowedTo = _mm512_add_epi8(code, ascii);
        } else {
            // The forms' table, for U+FF00..U+FF7F: what is not on it is looked up.
            const __mmask64 onTable = formLeads & ~_mm512_movepi8_mask(code);
            narrowedTo = _mm512_permutex2var_epi8(formsTable[0], code, formsTable[1]);
            narrowed = _mm512_mask_cmpgt_epu8_mask(onTable, narrowedTo, one);
            formsKnown = narrowed | _mm512_mask_testn_epi8_mask(onTable, narrowedTo, narrowedTo);
        }
        // The kana table on the kana leads (0 elsewhere, and for the low bytes left out of it).
        const __m512i kanaIndex = _mm512_add_epi8(code, kanaIndexShift);
        const __m512i kana = _mm512_maskz_permutex2var_epi8(
            _mm512_mask_testn_epi8_mask(kanaLeads, kanaIndex, kanaPage), kanaTable[0], kanaIndex,
            kanaTable[1]);
        const __mmask64 moves = _mm512_cmpge_epu8_mask(kana, aloneForm);

        // The marks: a table of the other leads (where it has 0x80; ASCII never is, and
        // continuations look up zeros), the kana table on the kana page, and every other
        // character on E3 or EF.
        const __m512i leadMarks = _mm512_permutex2var_epi8(leadsTable[0], bytes, leadsTable[1]);
        __mmask64 marked = _mm512_test_epi8_mask(leadMarks, bytes);
        marked |= _mm512_mask_cmpeq_epi8_mask(kanaLeads & ~narrowed, kana, one);
        marked |= (kanaLeadBytes & ~kanaLeads) | (formLeadBytes & ~formsKnown);

        // The form's second and third bytes, and whether a voicing mark follows it.
        const __m512i formSecond = _mm512_gf2p8affine_epi64_epi8(kana, formSecondRows, 0xBE);
        const __m512i formThird =
            _mm512_ternarylogic_epi32(kanaPage, kana, six, 0xF8);  // a | (b & c)
        // Kana a voicing mark follows, and of those the ones with ﾟ rather than ﾞ.
        const std::uint64_t withMark = _mm512_movepi8_mask(kana);
        const std::uint64_t semiVoiced =
            _mm512_movepi8_mask(_mm512_add_epi8(kana, kana)) & withMark;

        // The first byte in place; the second and third are made at the first and moved on.
        // What moves there always has its high bit set, which selects it.
        __m512i result = _mm512_mask_mov_epi8(bytes, narrowed, narrowedTo);
        result = _mm512_mask_mov_epi8(result, moves, formsLead);
        const __m512i seconds = _mm512_maskz_mov_epi8(moves, formSecond);
        const __m512i thirds = _mm512_maskz_mov_epi8(moves, formThird);
        // The two land on different bytes.
        const __m512i moved =
            _mm512_or_si512(_mm512_permutex2var_epi8(carriedSecond, oneOn, seconds),
                            _mm512_permutex2var_epi8(carriedThird, twoOn, thirds));
        result = _mm512_mask_mov_epi8(result, _mm512_movepi8_mask(moved), moved);

        // Up to the first marked character, or to the end of the text, which ends at a character.
        std::uint64_t upTo = ~std::uint64_t(0);
        unsigned stop = 64;
        if (marked != 0 || left < 64) [[unlikely]] {
            stop = marked != 0 ? unsigned(__builtin_ctzll(marked)) : unsigned(left);
            upTo = FirstBits(stop);
        }
        const std::uint64_t kept =
            ~(narrowed << 1 | narrowed << 2 | carriedNarrowed >> 62 | carriedNarrowed >> 63) & upTo;
        const __m512i packed = _mm512_maskz_compress_epi8(kept, result);
        _mm512_storeu_si512(out, packed);

        // A voicing mark goes after the third byte of its kana: it is written there, and the
        // packed bytes after it are stored again three bytes on. Most blocks of Japanese text
        // have no such kana, one or two: the first two places are written whatever the block
        // holds (past the end of its bytes where it has fewer), which costs less than guessing
        // wrong how many it has; the others go round a loop.
        const std::uint64_t marks = (withMark << 2 | carriedWithMark >> 62) & upTo;
        const std::uint64_t semiVoicedMarks = semiVoiced << 2 | carriedSemiVoiced >> 62;
        const auto insert = [&](std::uint64_t at, std::size_t before)
            __attribute__((target("avx512f,avx512bw,avx512vbmi,popcnt,bmi2"), always_inline))
        {
            // at is 64 for none, where every packed byte is through.
            const auto through =
                std::size_t(__builtin_popcountll(_bzhi_u64(kept, unsigned(at) + 1)));
            // ﾞ and ﾟ are EF BE 9E and EF BE 9F; the fourth byte is stored over next.
            const std::uint32_t mark =
                0x009EBEEF | std::uint32_t((semiVoicedMarks >> (at & 63)) & 1) << 16;
            std::memcpy(out + through + before, &mark, sizeof mark);
            _mm512_storeu_si512(out + through + before + 3,
                                Lookup64(packed, Load64(Counting.data() + through)));
        };
        insert(_tzcnt_u64(marks), 0);
        insert(_tzcnt_u64(_blsr_u64(marks)), 3);
        std::size_t before = 6;
        for (std::uint64_t more = _blsr_u64(_blsr_u64(marks)); more != 0;
             more = _blsr_u64(more), before += 3)
            insert(_tzcnt_u64(more), before);
        out +=
            std::size_t(__builtin_popcountll(kept)) + 3 * std::size_t(__builtin_popcountll(marks));
        in += stop;
        if (stop < 64) {
            written = out;
            return in;
        }
        carriedSecond = seconds;
        carriedThird = thirds;
        carriedSemiVoiced = semiVoiced;
        carriedNarrowed = narrowed;
        carriedWithMark = withMark;
    }
    written = out;
    return in;
}

#define KESTRINO_AVX512_KANA                                                                       \
    __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,gfni,popcnt")))
#define KESTRINO_AVX512_KANA_INLINE                                                                \
    __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,gfni,popcnt"), always_inline))

// Widens half-width kana 64 bytes at a time: each becomes the full-width character the kana
// table gives for its last byte, or, where a voicing mark follows that joins it, the character
// both make together, and the mark's three bytes are dropped; every other character stays. As
// in narrowing, each byte is judged once as the first of a character and what changes in the
// second and third byte of a kana is moved on to them, into the next block where the kana is
// cut, so blocks follow each other 64 bytes apart; a block without kana, where none is cut,
// is passed on as it is. The lookup takes over at a marked character and at the last character
// of the text, which the last block reads up to the end and no further.
KESTRINO_AVX512_KANA const unsigned char* RunAvx512KanaWidening(const Utf8Blocks& blocks,
                                                                const unsigned char* in,
                                                                const unsigned char* end,
                                                                unsigned char*& written)
{
    // A block's last byte may start a kana whose mark ends five bytes on.
    constexpr std::ptrdiff_t Reach = 64 + 5;
    unsigned char* out = written;
    const __m512i seconds = Load64(blocks.kanaSeconds.data()),
                  widened = Load64(blocks.kanaWidened.data());
    const __m512i voiced = Load64(blocks.kanaJoined.data()),
                  semiVoiced = Load64(blocks.kanaJoined.data() + 64);
    const __m512i formsLead = fixed(_mm512_set1_epi8(char(0xEF))),
                  markForms = fixed(_mm512_set1_epi8(char(0xBE)));
    const __m512i semiVoicedMark = fixed(_mm512_set1_epi8(char(0x9F))),
                  one = fixed(_mm512_set1_epi8(1));
    const __m512i kanaLead = fixed(_mm512_set1_epi8(char(0xE3))),
                  six = fixed(_mm512_set1_epi8(0x3F));
    // A byte's bits 6 and 7 to bits 0 and 1.
    const __m512i highTwo =
        fixed(_mm512_set1_epi64(std::int64_t(BitRows({0x40, 0x80, 0, 0, 0, 0, 0, 0}))));
    const __m512i oneOn = Load64(Onward<1>.data()), twoOn = Load64(Onward<2>.data());
    // What the kana cut by the last block's end still have to write, the kana it joined, and
    // those it cut (a bit for each of its last two bytes).
    __m512i carriedSecond = _mm512_setzero_si512(), carriedThird = _mm512_setzero_si512();
    std::uint64_t carriedJoined = 0, carriedKana = 0;

    // The block at in, from the bytes loaded at in to in + 5; true where it ends the loop. The
    // last has fewer than Reach bytes left and zeros beyond the end.
    const auto block = [&](const __m512i(&loaded)[6], bool last) KESTRINO_AVX512_KANA_INLINE {
        const auto& [bytes, next, afterNext, markLead, markSecond, markThird] = loaded;
        // The marked leads, those of four bytes (EF stays unless it is a kana).
        const __mmask64 marked = _mm512_cmpgt_epu8_mask(bytes, formsLead);
        const __mmask64 formLeads = _mm512_cmpeq_epi8_mask(bytes, formsLead);
        if (formLeads == 0 && carriedKana == 0 && !last) {
            // No kana and none cut: the block stays as it is, up to the first marked character.
            // What the last block with kana carries is then nothing where it is read.
            const unsigned stop = marked != 0 ? unsigned(__builtin_ctzll(marked)) : 64;
            _mm512_storeu_si512(out, bytes);
            out += stop;
            in += stop;
            return stop < 64;
        }
        // Every byte as the first of a half-width kana, told by its last byte: the tables take
        // its low six bits.
        const __mmask64 kana =
            _mm512_mask_cmpeq_epi8_mask(formLeads, next, Lookup64(seconds, afterNext));
        const __m512i alone = Lookup64(widened, afterNext, kana);
        // ﾞ and ﾟ are EF BE 9E and EF BE 9F; the last bit of the mark picks the table.
        __mmask64 withMark = _mm512_mask_cmpeq_epi8_mask(kana, markLead, formsLead);
        withMark = _mm512_mask_cmpeq_epi8_mask(withMark, markSecond, markForms);
        withMark =
            _mm512_mask_cmpeq_epi8_mask(withMark, _mm512_or_si512(markThird, one), semiVoicedMark);
        const __m512i index = _mm512_ternarylogic_epi32(_mm512_slli_epi16(markThird, 6), afterNext,
                                                        six, 0xD8);  // c ? b : a
        const __m512i together = _mm512_permutex2var_epi8(voiced, index, semiVoiced);
        const __mmask64 joined = _mm512_mask_test_epi8_mask(withMark, together, together);

        // The lead in place (U+3000..U+30FF are E3 80 80..E3 83 BF); what changes in the
        // second and third byte is found at the lead and moved on to them, as the bits that
        // flip (the form is 0 but at a kana).
        const __m512i form = _mm512_mask_mov_epi8(alone, joined, together);
        const __m512i kanaLow = _mm512_maskz_mov_epi8(kana, six);
        const __m512i formHigh =
            _mm512_gf2p8affine_epi64_epi8(form, highTwo, 0);  // its top two bits, at the bottom
        const __m512i secondFlips =
            _mm512_ternarylogic_epi32(next, formHigh, kanaLow, 0x28);  // (a ^ b) & c
        const __m512i thirdFlips = _mm512_ternarylogic_epi32(afterNext, form, kanaLow, 0x28);
        __m512i result = _mm512_ternarylogic_epi32(
            bytes, _mm512_permutex2var_epi8(carriedSecond, oneOn, secondFlips),
            _mm512_permutex2var_epi8(carriedThird, twoOn, thirdFlips), 0x96);  // a ^ b ^ c
        result = _mm512_mask_mov_epi8(result, kana, kanaLead);

        // The marks a kana joined, here or at the end of the last block, are dropped.
        std::uint64_t joins = _cvtmask64_u64(joined);
        asm("" : "+r"(joins));  // taken from the mask register once
        const std::uint64_t dropped = joins << 3 | joins << 4 | joins << 5 | carriedJoined >> 61 |
                                      carriedJoined >> 60 | carriedJoined >> 59;
        // Up to the first marked character. The last block ends before the last character
        // that starts in it (never a mark that joins the kana before it), or at the end where
        // that is such a mark.
        std::uint64_t upTo = ~std::uint64_t(0);
        unsigned stop = 64;
        if (marked != 0 || last) [[unlikely]] {
            const std::uint64_t inText = FirstBits(end - in);
            const std::uint64_t starts =
                _mm512_cmpgt_epi8_mask(bytes, _mm512_set1_epi8(char(0xBF))) & ~dropped & inText;
            if ((marked & inText) != 0)
                stop = unsigned(__builtin_ctzll(marked & inText));
            else
                stop = starts != 0 ? 63 - unsigned(__builtin_clzll(starts)) : unsigned(end - in);
            upTo = FirstBits(stop);
        }
        const std::uint64_t kept = ~dropped & upTo;
        const __m512i compressed = _mm512_maskz_compress_epi8(kept, result);
        if (last) [[unlikely]]
            _mm512_mask_storeu_epi8(out, FirstBits(__builtin_popcountll(kept)),
                                    compressed);  // within the room
        else
            _mm512_storeu_si512(out, compressed);
        out += __builtin_popcountll(kept);
        in += stop;
        carriedSecond = secondFlips;
        carriedThird = thirdFlips;
        carriedJoined = joins;
        carriedKana = _cvtmask64_u64(kana) >> 62;
        return stop < 64;
    };

    const auto whole = [&]() KESTRINO_AVX512_KANA_INLINE {
        FetchAhead(in);
        const __m512i loaded[6] = {Load64(in),     Load64(in + 1), Load64(in + 2),
                                   Load64(in + 3), Load64(in + 4), Load64(in + 5)};
        return block(loaded, false);
    };
    // Two blocks a round, which spares some copies between registers of what one carries to the
    // next.
    bool stopped = false;
    while (!stopped && end - in >= Reach + 64)
        stopped = whole() || whole();
    if (!stopped && end - in >= Reach)
        stopped = whole();
    if (stopped) {
        written = out;
        return in;
    }
    // Where the text ends, each load takes the bytes up to the end.
    __m512i loaded[6];
    for (std::ptrdiff_t at = 0; at < 6; ++at)
        loaded[at] = LoadToEnd(in + at, end);
    block(loaded, true);
    written = out;
    return in;
}

template <std::size_t ShiftCount>
Utf8BlockRun Avx512For(const Utf8Blocks& blocks)
{
    const bool split = blocks.splitLead != 0xFF;
    if (!split && blocks.marksFrom != 0)
        return blocks.flips ? RunAvx512<ShiftCount, true, false, true>
                            : RunAvx512<ShiftCount, false, false, true>;
    if (blocks.flips)
        return split ? RunAvx512<ShiftCount, true, true, false>
                     : RunAvx512<ShiftCount, true, false, false>;
    return split ? RunAvx512<ShiftCount, false, true, false>
                 : RunAvx512<ShiftCount, false, false, false>;
}

Utf8BlockRun Avx512For(const Utf8Blocks& blocks)
{
    switch (blocks.shiftCount) {
    case 0:
        return Avx512For<0>(blocks);
    case 1:
        return Avx512For<1>(blocks);
    case 2:
        return Avx512For<2>(blocks);
    case 3:
        return Avx512For<3>(blocks);
    default:
        return Avx512For<4>(blocks);
    }
}

template <std::size_t ShiftCount>
Utf8BlockRun Avx2For(const Utf8Blocks& blocks)
{
    const bool split = blocks.splitLead != 0xFF;
    if (!split && !blocks.widens && !blocks.narrows && blocks.marksFrom != 0)
        return blocks.flips ? RunAvx2<ShiftCount, true, false, false, false, true>
                            : RunAvx2<ShiftCount, false, false, false, false, true>;
    if constexpr (ShiftCount == 0) {
        if (!blocks.flips && (blocks.widens || blocks.narrows)) {
            if (blocks.widens && blocks.narrows)
                return split ? RunAvx2<0, false, true, true, true>
                             : RunAvx2<0, false, false, true, true>;
            if (blocks.widens)
                return split ? RunAvx2<0, false, true, true> : RunAvx2<0, false, false, true>;
            return split ? RunAvx2<0, false, true, false, true>
                         : RunAvx2<0, false, false, false, true>;
        }
    }
    if (blocks.flips)
        return split ? RunAvx2<ShiftCount, true, true> : RunAvx2<ShiftCount, true, false>;
    return split ? RunAvx2<ShiftCount, false, true> : RunAvx2<ShiftCount, false, false>;
}

Utf8BlockRun Avx2For(const Utf8Blocks& blocks)
{
    static_assert(std::tuple_size_v<decltype(blocks.shifts)> == 4);
    switch (blocks.shiftCount) {
    case 0:
        return Avx2For<0>(blocks);
    case 1:
        return Avx2For<1>(blocks);
    case 2:
        return Avx2For<2>(blocks);
    case 3:
        return Avx2For<3>(blocks);
    default:
        return Avx2For<4>(blocks);
    }
}
#endif

}  // namespace

Utf8CharMap::Utf8CharMap(const CharChanges& changes, Instructions instructions)
    : beyondBmp_(changes.beyondBmp), run_(RunPortable)
{
    // The UTF-8 of characters, as apart_ holds them.
    const auto keyOf = [](std::initializer_list<char32_t> characters) {
        std::string key(8, '\0');
        char* end = key.data();
        for (const char32_t c : characters)
            AppendUtf8(c, end);
        key.resize(std::size_t(end - key.data()));
        return key;
    };
    std::vector<char16_t> changed;  // the characters of the BMP that do not stay as they are
    for (const CharChange& change : changes.changes) {
        const Entry entry = EntryOf<Entry>(change.utf8);
        const bool beyondBmp = change.c >= 0x10000;
        if (beyondBmp || entry.size == Unfitting)
            apart_.emplace_back(keyOf({change.c}), change.utf8);
        if (beyondBmp)
            continue;
        changed.push_back(char16_t(change.c));
        Changeable(change.c) = entry;
    }
    // Voicing marks that join the kana before them.
    for (const KanaJoin& join : changes.joins) {
        const Entry entry = EntryOf<Entry>(join.utf8);
        if (entry.size == Unfitting)
            apart_.emplace_back(keyOf({join.kana, char32_t(0xFF9E + join.mark)}), join.utf8);
        joined_[join.kana - FirstKana][join.mark] = entry;
        joins_ = true;
    }
    std::sort(apart_.begin(), apart_.end());
    FindBlockRules(changed);

    // ASCII to its full-width forms and back, where the conversion does exactly that.
    bool widens = true, narrows = true;
    for (unsigned char ascii = WidenableLow; ascii <= WidenableHigh; ++ascii) {
        const char32_t wide = Widened(ascii);
        widens = widens && Same(Result(ascii), EntryOf<Entry>(wide));
        narrows = narrows && Same(Result(wide), EntryOf<Entry>(ascii));
    }
    // The block loops widen and narrow only where they change nothing else.
    if (blocks_.shiftCount == 0 && !blocks_.flips) {
        blocks_.widens = widens;
        blocks_.narrows = narrows;
    }
    // Some forms to ASCII, where the narrowing loop can do that: a kana joined with its mark
    // is left to the lookup.
    if (blocks_.shiftCount == 0 && !blocks_.flips && !widens && !narrows && !joins_) {
        for (char32_t c = 0xFF00; c < 0xFF80; ++c) {
            const Entry result = Result(c);
            auto& narrowed = blocks_.formsNarrowed[c - 0xFF00];
            if (Same(result, EntryOf<Entry>(c)))
                continue;
            narrowed = 1;
            if (result.size == 1 && result.bytes[0] > 1) {
                narrowed = std::uint8_t(result.bytes[0]);
                blocks_.narrowsSome = true;
            }
        }
    }
    if (blocks_.narrows || blocks_.narrowsSome) {
        // Whether bytes start with a half-width form U+FF61..U+FF9F (EF BD A1..EF BE 9F).
        const auto isForm = [](const unsigned char* bytes) {
            if (bytes[0] != 0xEF || (bytes[1] != 0xBD && bytes[1] != 0xBE))
                return false;
            const unsigned low = (bytes[1] & 3u) << 6 | (bytes[2] & 0x3Fu);
            return low >= 0x61 && low <= 0x9F;
        };
        for (unsigned low = 0; low < 256; ++low) {
            const Entry result = Result(0x3000 + low);
            if (Same(result, EntryOf<Entry>(char32_t(0x3000 + low))))
                continue;
            const auto* bytes = reinterpret_cast<const unsigned char*>(result.bytes.data());
            std::uint8_t narrowed = 1;
            if (result.size == 3 && isForm(bytes)) {
                narrowed = std::uint8_t(Utf8Blocks::AloneForm | (bytes[2] & 0x3F));
            } else if (result.size == 6 && isForm(bytes) &&
                       (bytes[3] == 0xEF && bytes[4] == 0xBE) &&
                       (bytes[5] == 0x9E || bytes[5] == 0x9F)) {
                narrowed = std::uint8_t(
                    (bytes[5] == 0x9E ? Utf8Blocks::VoicedForm : Utf8Blocks::SemiVoicedForm) |
                    (bytes[2] & 0x3F));
            }
            if (std::uint8_t(low - Utf8Blocks::KanaStayFrom) < 0x80)
                blocks_.kanaFits = false;
            else
                blocks_.kanaNarrowed[(low + Utf8Blocks::KanaIndexShift) % 128] = narrowed;
        }
    }
    FindKanaWidening();
    if (widens)
        widen_ = WidenPortable;
    if (narrows)
        narrow_ = NarrowPortable;
#ifdef __x86_64__
    if (instructions != Instructions::Portable && CPU_FEATURE_ACTIVE(AVX2)) {
        run_ = Avx2For(blocks_);
        // AVX-512 only where the width runs (which it leaves to AVX2) are not needed.
        const bool avx512 = instructions == Instructions::Best && CPU_FEATURE_ACTIVE(AVX512BW) &&
                            CPU_FEATURE_ACTIVE(AVX512_VBMI);
        if (avx512 && !blocks_.widens && !blocks_.narrows)
            run_ = Avx512For(blocks_);
        if (avx512 && blocks_.widens && !blocks_.narrows && blocks_.splitLead == 0xFF &&
            MarksOnlyTopLeads(blocks_) && CPU_FEATURE_ACTIVE(AVX512_VBMI2) &&
            CPU_FEATURE_ACTIVE(AVX512_BITALG) && CPU_FEATURE_ACTIVE(GFNI))
            run_ = RunAvx512Widening;
        if (avx512 && ((blocks_.narrows && !blocks_.widens) || blocks_.narrowsSome) &&
            blocks_.kanaFits && MarksNoAscii(blocks_) && CPU_FEATURE_ACTIVE(AVX512_VBMI2) &&
            CPU_FEATURE_ACTIVE(GFNI) && CPU_FEATURE_ACTIVE(BMI1) && CPU_FEATURE_ACTIVE(BMI2))
            run_ = blocks_.narrows ? RunAvx512Narrowing<true> : RunAvx512Narrowing<false>;
        if (avx512 && blocks_.widensKana && CPU_FEATURE_ACTIVE(AVX512_VBMI2) &&
            CPU_FEATURE_ACTIVE(GFNI))
            run_ = RunAvx512KanaWidening;
        if (widens)
            widen_ = WidenAvx2;
        if (narrows)
            narrow_ = NarrowAvx2;
    }
#else
    (void)instructions;
#endif
}

void Utf8CharMap::FindBlockRules(const std::vector<char16_t>& changed)
{
    for (const auto& [low, high] : FlipCandidates) {
        bool exact = true;
        for (char32_t c = low; c <= high; ++c)
            exact = exact && Same(Result(c), EntryOf<Entry>(c ^ 0x20));
        if (exact) {
            blocks_.flips = true;
            blocks_.flipLow = low;
            blocks_.flipHigh = high;
            break;
        }
    }
    for (const Utf8Blocks::Shift& shift : ShiftCandidates) {
        const char32_t page = char32_t((shift.lead & 0x0F) << 12 | (shift.second & 0x3C) << 6);
        bool exact = true;
        for (char32_t c = page; c <= page + 0xFF; ++c) {
            const char32_t shifted = Shifted(shift, c);
            if (shifted != c)
                exact = exact && Same(Result(c), EntryOf<Entry>(shifted));
        }
        if (exact)
            blocks_.shifts[blocks_.shiftCount++] = shift;
    }

    // Every character the block loop would get wrong is marked: by its lead byte, or for
    // three bytes by its lead and second byte.
    std::array<bool, 256> leads{};
    std::array<std::array<bool, 64>, 16> seconds{};
    // The changes are taken only where exact: only characters the conversion changes can be wrong.
    const auto mark = [&](char32_t c) {
        if (Same(Result(c), EntryOf<Entry>(Changed(blocks_, c))))
            return;
        if (c < 0x80)
            leads[c] = true;
        else if (c < 0x800)
            leads[0xC0 | (c >> 6)] = true;
        else
            seconds[c >> 12][(c >> 6) & 0x3F] = true;
    };
    mark(0);
    for (const char16_t c : changed)
        mark(c);
    for (unsigned lead = 0xF0; lead < 0x100; ++lead)
        leads[lead] = true;  // four bytes: asked one by one
    if (joins_)
        leads[0xEF] = true;  // a half-width kana may join the mark after it
    // Japanese text is mostly kana, on lead E3: that lead alone is marked by its second byte.
    constexpr unsigned kanaLead = 0xE3;
    for (unsigned lead = 0xE0; lead < 0xF0; ++lead) {
        const auto& marked = seconds[lead & 0x0F];
        const auto count = std::count(marked.begin(), marked.end(), true);
        if (count == 0 || leads[lead])
            continue;
        if (lead != kanaLead || count == 64) {
            leads[lead] = true;
            continue;
        }
        blocks_.splitLead = std::uint8_t(lead);
        for (unsigned n = 0; n < 64; ++n)
            if (marked[n])
                blocks_.splitSeconds[n >> 3] |= std::uint8_t(1u << (n & 7));
    }

    for (unsigned lead = 0xC0; lead < 0x100; ++lead)
        blocks_.leadsMarked[lead - 0x80] = leads[lead] && lead != 0xE3 && lead != 0xEF ? 0x80 : 0;

    // Often only the leads of four bytes are marked, or those and a few more at the top.
    const auto firstMarked = std::find(leads.begin(), leads.end(), true) - leads.begin();
    if (firstMarked >= 0x80 &&
        std::find(leads.begin() + firstMarked, leads.end(), false) == leads.end())
        blocks_.marksFrom = std::uint8_t(firstMarked);

    // Rows of high nibbles with the same low nibbles share a class; past eight classes, a row
    // is marked whole, which only sends more bytes the slow way.
    std::vector<std::uint16_t> classes;
    for (unsigned high = 0; high < 16; ++high) {
        std::uint16_t lows = 0;
        for (unsigned low = 0; low < 16; ++low)
            if (leads[high << 4 | low])
                lows |= std::uint16_t(1u << low);
        if (lows == 0)
            continue;
        auto found = std::find(classes.begin(), classes.end(), lows);
        if (found == classes.end() && classes.size() == 7) {
            lows = 0xFFFF;
            found = std::find(classes.begin(), classes.end(), lows);
        }
        if (found == classes.end())
            found = classes.insert(classes.end(), lows);
        const auto bit = std::uint8_t(1u << (found - classes.begin()));
        blocks_.highNibble[high] |= bit;
        for (unsigned low = 0; low < 16; ++low)
            if (lows & (1u << low))
                blocks_.lowNibble[low] |= bit;
    }
    for (unsigned n = 16; n < 64; ++n) {
        blocks_.highNibble[n] = blocks_.highNibble[n % 16];
        blocks_.lowNibble[n] = blocks_.lowNibble[n % 16];
        blocks_.splitSeconds[n] = blocks_.splitSeconds[n % 16];
    }
}

void Utf8CharMap::FindKanaWidening()
{
    // Only where the block loops change nothing else, no other character on lead EF changes and
    // the only other marked leads are those of four bytes (F0 up, always marked).
    if (blocks_.shiftCount != 0 || blocks_.flips || blocks_.widens || blocks_.narrows ||
        blocks_.narrowsSome || blocks_.splitLead != 0xFF || blocks_.marksFrom < 0xEF)
        return;
    for (char32_t c = 0xF000; c <= 0xFFFF; ++c)
        if ((c < FirstKana || c > LastKana) && !Same(Result(c), EntryOf<Entry>(c)))
            return;
    // A character U+3001..U+30FF as the low byte of its code point, or 0.
    const auto form = [](const Entry& entry) -> std::uint8_t {
        const auto* bytes = reinterpret_cast<const unsigned char*>(entry.bytes.data());
        if (entry.size != 3 || bytes[0] != 0xE3 || (bytes[1] & 0xFC) != 0x80)
            return 0;
        return std::uint8_t((bytes[1] & 3u) << 6 | (bytes[2] & 0x3Fu));
    };
    // Every kana and every pair that joins must become such a character.
    std::array<std::uint8_t, 64> seconds{}, widened{};
    std::array<std::uint8_t, 128> joined{};
    for (char32_t kana = FirstKana; kana <= LastKana; ++kana) {
        const unsigned index = kana & 0x3F;  // the low six bits of its last byte
        seconds[index] = kana < 0xFF80 ? 0xBD : 0xBE;
        widened[index] = form(Result(kana));
        if (widened[index] == 0)
            return;
        for (std::size_t m = 0; m < 2; ++m) {
            const Entry& together = joined_[kana - FirstKana][m];
            if (together.size == 0)
                continue;
            joined[64 * m + index] = form(together);
            if (joined[64 * m + index] == 0)
                return;
        }
    }
    // A mark that joins the kana before it is dropped whole: it must not join a mark after it.
    for (const unsigned mark : {0xFF9Eu & 0x3F, 0xFF9Fu & 0x3F})
        if (joined[mark] != 0 || joined[64 + mark] != 0)
            return;
    blocks_.widensKana = true;
    blocks_.kanaSeconds = seconds;
    blocks_.kanaWidened = widened;
    blocks_.kanaJoined = joined;
}

bool Utf8CharMap::Same(const Entry& a, const Entry& b)
{
    return std::memcmp(&a, &b, sizeof(Entry)) == 0;  // both zero-padded
}

Utf8CharMap::Entry Utf8CharMap::Result(char32_t c) const
{
    const Entry* const page = pages_[c >> 8];
    return page == nullptr ? EntryOf<Entry>(c) : page[c & 0xFF];
}

Utf8CharMap::Entry& Utf8CharMap::Changeable(char32_t c)
{
    if (pages_[c >> 8] == nullptr) {
        auto& page = pageStore_.emplace_back(new Entry[256]);
        for (char32_t n = 0; n < 256; ++n)
            page[n] = EntryOf<Entry>((c & ~0xFFu) | n);
        pages_[c >> 8] = page.get();
    }
    return pages_[c >> 8][c & 0xFF];
}

void Utf8CharMap::ConvertApart(const unsigned char* in, std::size_t length, char*& out) const
{
    const std::string_view key(reinterpret_cast<const char*>(in), length);
    const auto found =
        std::lower_bound(apart_.begin(), apart_.end(), key,
                         [](const auto& entry, std::string_view key) { return entry.first < key; });
    std::string asked;
    std::string_view result = key;  // the characters the changes leave out stay as they are
    if (found != apart_.end() && found->first == key) {
        result = found->second;
    } else if (length == 4 && beyondBmp_) {
        asked = beyondBmp_(key);
        result = asked;
    }
    std::memcpy(out, result.data(), result.size());
    out += result.size();
}

std::size_t Utf8CharMap::Apply(std::string_view text, bool last, char*& written) const
{
    char* out = written;  // a local the compiler may keep in a register
    const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = begin + text.size();
    const auto* in = begin;
    const auto put = [&](const Entry& entry, const unsigned char* from, std::size_t length)
        __attribute__((always_inline))
    {
        if (entry.size == Unfitting) [[unlikely]] {
            ConvertApart(from, length, out);
            return;
        }
        std::memcpy(out, entry.bytes.data(), entry.bytes.size());
        out += entry.size;
    };
    // A character of length bytes at in: copied where its page stays as it is.
    const auto lookUp = [&](char32_t c, std::size_t length) __attribute__((always_inline))
    {
        const Entry* const page = pages_[c >> 8];
        if (page == nullptr) {
            std::memcpy(out, in, length);
            out += length;
        } else {
            put(page[c & 0xFF], in, length);
        }
    };
    // The character at in, looked up; false when it is a kana that waits for what follows.
    const auto convertOne = [&]() {
        const unsigned lead = in[0];
        if (lead < 0x80) {
            lookUp(lead, 1);
            in += 1;
        } else if (lead < 0xE0) {
            lookUp(((lead & 0x1Fu) << 6) | (in[1] & 0x3Fu), 2);
            in += 2;
        } else if (lead < 0xF0) {
            const char32_t c = ((lead & 0x0Fu) << 12) | ((in[1] & 0x3Fu) << 6) | (in[2] & 0x3Fu);
            if (joins_ && c >= FirstKana && c <= LastKana) {
                const auto& joins = joined_[c - FirstKana];
                if (in + 3 == end && !last && (joins[0].size != 0 || joins[1].size != 0))
                    return false;  // the mark that may join it is still to come
                // ﾞ and ﾟ are EF BE 9E and EF BE 9F.
                if (in + 6 <= end && in[3] == 0xEF && in[4] == 0xBE &&
                    (in[5] == 0x9E || in[5] == 0x9F) && joins[in[5] - 0x9E].size != 0) {
                    put(joins[in[5] - 0x9E], in, 6);
                    in += 6;
                    return true;
                }
            }
            lookUp(c, 3);
            in += 3;
        } else {
            ConvertApart(in, 4, out);
            in += 4;
        }
        return true;
    };
    const auto blocksFit = [&] { return end - in >= BlockReach && in - begin >= 2; };
    // The block loops widen runs of ASCII themselves.
    const auto widensAt = [&] {
        return blocks_.widens && in[0] >= WidenableLow && in[0] <= WidenableHigh;
    };
    while (in < end) {
        if (blocksFit()) {
            auto* blockOut = reinterpret_cast<unsigned char*>(out);
            in = run_(blocks_, in, end, blockOut);
            out = reinterpret_cast<char*>(blockOut);
            // The blocks stop at a marked character or before the end, maybe inside a
            // character: it is converted again from its start. A width run may end them at
            // the end itself, where nothing that follows is the text's.
            while (in < end && (in[0] & 0xC0) == 0x80) {
                --in;
                --out;
            }
            if (in == end)
                break;
        }
        // Characters the blocks leave to the lookup, at least one each time.
        do {
            // Runs of ASCII to widen, or of full-width forms to narrow.
            if (end - in >= 48 && (widen_ || narrow_)) {
                std::size_t n = 0;
                if (widen_ && in[0] >= WidenableLow && in[0] <= WidenableHigh) {
                    n = widen_(in, reinterpret_cast<unsigned char*>(out));
                    in += n;
                    out += 3 * n;
                } else if (narrow_ &&
                           (in[0] == 0xEF || (in[0] == 0xE3 && in[1] == 0x80 && in[2] == 0x80))) {
                    n = narrow_(in, reinterpret_cast<unsigned char*>(out));
                    in += 3 * n;
                    out += n;
                }
                if (n > 0)
                    continue;
            }
            if (!convertOne()) {
                written = out;
                return std::size_t(in - begin);
            }
        } while (in < end && (!blocksFit() || (MarkedByte(blocks_, in) && !widensAt())));
    }
    written = out;
    return std::size_t(in - begin);
}

}  // namespace cli
