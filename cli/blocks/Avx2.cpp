// The AVX2 loops: the block loop 32 bytes at a time, the width runs 16 characters at a time,
// and the UTF-8 check 32 bytes at a time.

#include "cli/blocks/Blocks.h"
#include "cli/blocks/Utf8CheckTables.h"

#include <array>
#include <cstdint>
#include <tuple>

#ifdef __x86_64__
#include <immintrin.h>

#define KESTRINO_TARGET "avx2"
#include "cli/blocks/TargetBegin.h"

namespace cli {
namespace {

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
            // Byte byte of character n sits at 3n + byte of the 48, and only the chunk holding it
            // names its index, so OR-ing the three shuffled chunks gives one byte per character.
            // Example: GatherThird[1][5] is 1, as 3 * 5 + 2 = 17 is index 1 of chunk 1.
            table[chunk][n] = std::int8_t(at / 16 == chunk ? at % 16 : -1);
        }
    return table;
}
constexpr auto SpreadLead = Spread(0), SpreadSecond = Spread(1), SpreadThird = Spread(2);
constexpr auto GatherLead = Gather(0), GatherSecond = Gather(1), GatherThird = Gather(2);

__attribute__((always_inline)) inline __m128i Shuffle(__m128i bytes,
                                                      const std::array<std::int8_t, 16>& order)
{
    return _mm_shuffle_epi8(bytes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(order.data())));
}

__attribute__((always_inline)) inline std::size_t Leading(__m128i ones)
{
    // Counts the leading all-ones lanes: the inverted movemask has its lowest one at the first
    // false lane, and bit 16 stops the count at 16 when every lane is true. Example: lanes 0 to 4
    // true gives 5.
    return std::size_t(__builtin_ctz(~unsigned(_mm_movemask_epi8(ones)) | 0x10000u));
}

__attribute__((always_inline)) inline __m128i Between(__m128i bytes, int low, int high)
{
    const __m128i above = _mm_sub_epi8(bytes, _mm_set1_epi8(char(low)));
    // Unsigned range test in one compare: subtracting low wraps smaller bytes to large values, and
    // min equals above only where above <= high - low. Example: low 0x81, high 0xBF, byte 0x80
    // gives 0xFF, which fails.
    return _mm_cmpeq_epi8(_mm_min_epu8(above, _mm_set1_epi8(char(high - low))), above);
}

__attribute__((always_inline)) inline std::size_t WidenAvx2(const unsigned char* in,
                                                            unsigned char* out)
{
    const __m128i ascii = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    // All 16 characters are written whatever n is, so the caller advances by n characters and 3n
    // bytes only.
    const std::size_t n = Leading(Between(ascii, WidenableLow, WidenableHigh));
    // U+FF01..U+FF3F are EF BC 81..BF, U+FF40..U+FF5E are EF BD 80..9E, U+3000 is E3 80 80.
    const __m128i firstPage = _mm_cmpgt_epi8(_mm_set1_epi8(0x60), ascii);
    const __m128i space = _mm_cmpeq_epi8(ascii, _mm_set1_epi8(' '));
    const __m128i lead =
        _mm_blendv_epi8(_mm_set1_epi8(char(0xEF)), _mm_set1_epi8(char(0xE3)), space);
    const __m128i second = _mm_blendv_epi8(
        _mm_blendv_epi8(_mm_set1_epi8(char(0xBD)), _mm_set1_epi8(char(0xBC)), firstPage),
        _mm_set1_epi8(char(0x80)), space);
    // The space needs no case of its own here: 0x20 + 0x60 = 0x80 is already its third byte.
    const __m128i third =
        _mm_add_epi8(ascii, _mm_blendv_epi8(_mm_set1_epi8(0x20), _mm_set1_epi8(0x60), firstPage));
    // Interleaves the three per-character vectors into 48 bytes, 16 per store, so out needs 48
    // writable bytes even when n is small.
    for (unsigned chunk = 0; chunk < 3; ++chunk) {
        const __m128i bytes = _mm_or_si128(
            _mm_or_si128(Shuffle(lead, SpreadLead[chunk]), Shuffle(second, SpreadSecond[chunk])),
            Shuffle(third, SpreadThird[chunk]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * chunk), bytes);
    }
    return n;
}

__attribute__((always_inline)) inline __m128i
Gathered(const __m128i* chunks, const std::array<std::array<std::int8_t, 16>, 3>& order)
{
    return _mm_or_si128(_mm_or_si128(Shuffle(chunks[0], order[0]), Shuffle(chunks[1], order[1])),
                        Shuffle(chunks[2], order[2]));
}

__attribute__((always_inline)) inline std::size_t NarrowAvx2(const unsigned char* in,
                                                             unsigned char* out)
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
    // n counts the leading characters that are U+FF01..U+FF5E or U+3000; 0 means in does not start
    // with one.
    const std::size_t n =
        Leading(_mm_or_si128(_mm_and_si128(wide, _mm_or_si128(firstPage, secondPage)), space));
    // The space and the first page are 0x60 below their third byte, the second page 0x20.
    const __m128i ascii =
        _mm_sub_epi8(third, _mm_blendv_epi8(_mm_set1_epi8(0x60), _mm_set1_epi8(0x20), secondPage));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), ascii);
    return n;
}

__attribute__((always_inline)) inline __m256i Load(const unsigned char* in)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
}

__attribute__((always_inline)) inline __m256i Broadcast16(const std::uint8_t* bytes)
{
    // Copies 16 bytes into both 128-bit lanes, because the AVX2 byte shuffle looks up within each
    // lane.
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)));
}

// Bytes in [low, low + span], as all ones.
__attribute__((always_inline)) inline __m256i InRange(__m256i bytes, __m256i low, __m256i span)
{
    const __m256i above = _mm256_sub_epi8(bytes, low);
    return _mm256_cmpeq_epi8(_mm256_min_epu8(above, span), above);
}

struct ShiftVectors {
    __m256i lead, second, low0, span0, low1, span1, delta;
};

// Whether the shift moves the three-byte characters whose lead bytes are in lead (and the
// next bytes in second and third), with the low byte of their code point.
__attribute__((always_inline)) inline __m256i
ShiftMatch(const ShiftVectors& s, __m256i lead, __m256i second, __m256i third, __m256i& low)
{
    const __m256i two = _mm256_set1_epi8(3), six = _mm256_set1_epi8(0x3F);
    // The code point's low byte is the second byte's two low bits above the third byte's six.
    // Masking to 3 before the 16-bit shift keeps bits from crossing into the neighbouring byte.
    low = _mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(second, two), 6),
                          _mm256_and_si256(third, six));
    // The page is the lead plus the second byte without its two low bits, so a shift whose second
    // has those bits set never matches.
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
const unsigned char* RunAvx2(const Utf8Blocks& blocks, const unsigned char* in,
                             const unsigned char* end, unsigned char*& written)
{
    // The width runs move in by other than 32 bytes, so a third byte carried from the block before
    // would land on the wrong byte.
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
    // Used only by the MarksFrom loop, which Avx2For picks only for a nonzero marksFrom, so the
    // wrap of marksFrom - 1 at 0 does not matter.
    const __m256i belowMarks = _mm256_set1_epi8(char(blocks.marksFrom - 1));
    const __m256i seven = _mm256_set1_epi8(7);
    const __m256i flipLow = _mm256_set1_epi8(char(blocks.flipLow));
    const __m256i flipSpan = _mm256_set1_epi8(char(blocks.flipHigh - blocks.flipLow));
    const __m256i caseBit = _mm256_set1_epi8(0x20);
    const __m256i continuation = _mm256_set1_epi8(char(0x80)), two = _mm256_set1_epi8(3);
    const __m256i six = _mm256_set1_epi8(0x3F);
    // At least one element, as a zero-length array is not allowed.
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

    // 33 bytes are needed because next reads up to in + 32.
    while (end - in >= 33) {
        FetchAhead(in);
        const __m256i bytes = Load(in);
        const __m256i next = Load(in + 1);
        __m256i clear;
        if constexpr (MarksFrom) {
            // A byte is marked when it is marksFrom or above: min keeps it unchanged only if it is
            // at most marksFrom - 1.
            clear = _mm256_cmpeq_epi8(_mm256_min_epu8(bytes, belowMarks), bytes);
        } else {
            // Each byte is classified through two 16-entry tables, one by high nibble and one by
            // low; it is marked where the two entries share a bit. The 0x0F mask removes bits the
            // 16-bit shift brings in from the neighbouring byte.
            const __m256i high = _mm256_shuffle_epi8(
                highTable, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble));
            const __m256i low = _mm256_shuffle_epi8(lowTable, _mm256_and_si256(bytes, nibble));
            clear = _mm256_cmpeq_epi8(_mm256_and_si256(high, low), _mm256_setzero_si256());
        }
        if constexpr (Split) {
            // next's low six bits index a 64-bit set in splitSeconds: bits 3..5 choose the entry
            // and bits 0..2 the bit. Example: 0x9A has low bits 26, so entry 3, bit 2.
            const __m256i secondBits = _mm256_and_si256(
                _mm256_shuffle_epi8(secondsTable,
                                    _mm256_and_si256(_mm256_srli_epi16(next, 3), seven)),
                _mm256_shuffle_epi8(bitTable, _mm256_and_si256(next, seven)));
            const __m256i split =
                _mm256_andnot_si256(_mm256_cmpeq_epi8(secondBits, _mm256_setzero_si256()),
                                    _mm256_cmpeq_epi8(bytes, splitLead));
            // A byte equal to splitLead is marked only when the byte after it is in that set.
            clear = _mm256_andnot_si256(split, clear);
        }
        const unsigned marked = ~unsigned(_mm256_movemask_epi8(clear));

        __m256i result = bytes;
        if constexpr (Flips)
            result = _mm256_xor_si256(result,
                                      _mm256_and_si256(InRange(bytes, flipLow, flipSpan), caseBit));
        if constexpr (ShiftCount > 0) {
            // Lanes line up on a second byte: before holds its lead and next its third, so the
            // byte at in - 1 is read.
            const __m256i before = Load(in - 1);
            __m256i thirds = _mm256_setzero_si256();
            for (std::size_t s = 0; s < ShiftCount; ++s) {
                __m256i code;
                const __m256i moves = ShiftMatch(shifts[s], before, bytes, next, code);
                // The low byte moves by delta modulo 256 while the lead and page bits stay, so a
                // character never leaves its page. Example: lead E3, page 0x80, delta 0x60: E3 81
                // 81 has low byte 0x41, which becomes 0xA1 and is written as E3 82 A1.
                const __m256i moved = _mm256_add_epi8(code, shifts[s].delta);
                const __m256i second = _mm256_or_si256(
                    shifts[s].second, _mm256_and_si256(_mm256_srli_epi16(moved, 6), two));
                result = _mm256_blendv_epi8(result, second, moves);
                // The new third byte waits at the second byte's lane, always with 0x80 set; lanes
                // that no shift moves stay zero.
                thirds = _mm256_or_si256(
                    thirds, _mm256_and_si256(moves, _mm256_or_si256(continuation,
                                                                    _mm256_and_si256(moved, six))));
            }
            // A moved third byte has its high bit set, which selects it.
            const __m256i third =
                _mm256_alignr_epi8(thirds, _mm256_permute2x128_si256(carried, thirds, 0x21), 15);
            result = _mm256_blendv_epi8(result, third, third);
            // The next pass always starts 32 bytes on, since with shifts a marked block ends the
            // loop.
            carried = thirds;
        }
        // All 32 bytes are stored even when one is marked; out then advances only to the mark.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), result);
        if (marked != 0) {
            const unsigned first = unsigned(__builtin_ctz(marked));
            in += first;
            out += first;
            // Runs of ASCII or full-width forms are converted here and the blocks go on.
            if constexpr (Widens) {
                // in[0] lies in the widenable range, so n is at least 1 and the loop always
                // advances.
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
                    // NarrowAvx2 returns 0 when an EF lead is on neither full-width page; the loop
                    // then stops at it.
                    if (const std::size_t n = NarrowAvx2(in, out)) {
                        in += 3 * n;
                        out += n;
                        continue;
                    }
                }
            }
            // Any other mark ends the loop at the marked byte.
            break;
        }
        in += 32;
        out += 32;
    }
    // in and written both stop at the first byte not handled: a mark, or fewer than 33 bytes
    // before end.
    written = out;
    return in;
}

template <std::size_t ShiftCount>
Utf8BlockRun Avx2For(const Utf8Blocks& blocks)
{
    // splitLead 0xFF, a byte never found in UTF-8, means no split lead.
    const bool split = blocks.splitLead != 0xFF;
    // Without a split lead or width runs, one compare against marksFrom replaces the two nibble
    // lookups.
    if (!split && !blocks.widens && !blocks.narrows && blocks.marksFrom != 0)
        return blocks.flips ? RunAvx2<ShiftCount, true, false, false, false, true>
                            : RunAvx2<ShiftCount, false, false, false, false, true>;
    if constexpr (ShiftCount == 0) {
        // Width-run loops exist only without shifts or flips, as the static_assert in RunAvx2
        // demands.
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
    // shifts holds four entries, so any count from 4 up takes the four-shift loop.
    default:
        return Avx2For<4>(blocks);
    }
}

// Keiser and Lemire's check of 32 bytes at a time: three nibble lookups over each byte and
// the one before it classify every error of a two-byte window, and the bytes two and three
// back tell where continuations must be. Returns the start of the first block in which it
// found an error, or where the whole blocks end.
__attribute__((always_inline)) inline __m256i Table(std::array<std::uint8_t, 16> entries)
{
    return _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(entries.data())));
}

__attribute__((always_inline)) inline __m256i HighNibbles(__m256i bytes)
{
    return _mm256_and_si256(_mm256_srli_epi16(bytes, 4), _mm256_set1_epi8(0x0F));
}

std::size_t FirstBadBlockAvx2(const unsigned char* data, std::size_t size)
{
    const __m256i byte1High = Table(nibble_tables::Byte1High);
    const __m256i byte1Low = Table(nibble_tables::Byte1Low);
    const __m256i byte2High = Table(nibble_tables::Byte2High);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    // The errors of a block, given the block before it.
    const auto errors = [&](__m256i input, __m256i previous) __attribute__((always_inline))
    {
        // The lower lane takes previous's upper lane, so alignr by 15, 14 and 13 reaches one, two
        // and three bytes back across lanes and blocks. Example: prev1 of byte 0 is byte 31 of
        // previous.
        const __m256i carried = _mm256_permute2x128_si256(previous, input, 0x21);
        const __m256i prev1 = _mm256_alignr_epi8(input, carried, 15);
        const __m256i prev2 = _mm256_alignr_epi8(input, carried, 14);
        const __m256i prev3 = _mm256_alignr_epi8(input, carried, 13);
        const __m256i special = _mm256_and_si256(
            _mm256_and_si256(_mm256_shuffle_epi8(byte1High, HighNibbles(prev1)),
                             _mm256_shuffle_epi8(byte1Low, _mm256_and_si256(prev1, nibble))),
            _mm256_shuffle_epi8(byte2High, HighNibbles(input)));
        // Saturating subtraction leaves the high bit set only where the byte two back is 0xE0 or
        // above (0xE3 - 0x60 = 0x83) or the byte three back is 0xF0 or above.
        const __m256i third = _mm256_subs_epu8(prev2, _mm256_set1_epi8(char(0xE0 - 0x80)));
        const __m256i fourth = _mm256_subs_epu8(prev3, _mm256_set1_epi8(char(0xF0 - 0x80)));
        const __m256i mustContinue =
            _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(char(0x80)));
        // Any bit left after the xor is an error; the 0x80 bit is one where exactly one of special
        // and mustContinue sets it.
        return _mm256_xor_si256(mustContinue, special);
    };
    // The first block is checked as if zero bytes came before it.
    __m256i previous = _mm256_setzero_si256();
    std::size_t n = 0;
    // Two blocks at a time, with one test for both.
    for (; n + 64 <= size; n += 64) {
        const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + n));
        const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + n + 32));
        // previous counts too, because a block ending inside a character owes continuations to the
        // next one.
        if (_mm256_movemask_epi8(_mm256_or_si256(_mm256_or_si256(first, second), previous)) == 0) {
            previous = second;  // ASCII after ASCII: nothing can be wrong
            continue;
        }
        const __m256i firstErrors = errors(first, previous);
        const __m256i both = _mm256_or_si256(firstErrors, errors(second, first));
        if (!_mm256_testz_si256(both, both))
            return _mm256_testz_si256(firstErrors, firstErrors) ? n + 32 : n;
        previous = second;
    }
    for (; n + 32 <= size; n += 32) {
        const __m256i input = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + n));
        if (_mm256_movemask_epi8(input) == 0 && _mm256_movemask_epi8(previous) == 0) {
            previous = input;
            continue;
        }
        const __m256i error = errors(input, previous);
        if (!_mm256_testz_si256(error, error))
            return n;
        previous = input;
    }
    // With no error, n is the end of the whole blocks and up to 31 bytes stay unchecked; a
    // character cut off at n is not reported, since the bytes that would complete it lie past n.
    return n;
}

}  // namespace

const BlockKernels Avx2Kernels = {Avx2For, WidenAvx2, NarrowAvx2, FirstBadBlockAvx2};

}  // namespace cli

#include "cli/blocks/TargetEnd.h"
#endif
