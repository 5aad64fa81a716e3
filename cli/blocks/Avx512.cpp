// The AVX-512 loops: the block loop and the UTF-8 check 64 bytes at a time.

#include "cli/blocks/Blocks.h"
#include "cli/blocks/Utf8CheckTables.h"

#include <algorithm>
#include <array>
#include <cstdint>

#ifdef __x86_64__
#include <immintrin.h>

#define KESTRINO_TARGET "avx512f,avx512bw,avx512vbmi"
#include "cli/blocks/TargetBegin.h"

#include "cli/blocks/Avx512Common.h"

namespace cli {
namespace {

// The AVX2 loop's work 64 bytes at a time (the width runs stay with the AVX2 loop), the last
// block up to the end of the text.
template <std::size_t ShiftCount, bool Flips, bool Split, bool MarksFrom>
const unsigned char* RunAvx512(const Utf8Blocks& blocks, const unsigned char* in,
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

// Only where the width runs (which it leaves to the AVX2 loop) are not needed.
Utf8BlockRun RunFor(const Utf8Blocks& blocks)
{
    return blocks.widens || blocks.narrows ? nullptr : Avx512For(blocks);
}

__attribute__((always_inline)) inline __m512i Table64(std::array<std::uint8_t, 16> entries)
{
    std::array<std::uint8_t, 64> repeated;
    for (unsigned n = 0; n < 64; ++n)
        repeated[n] = entries[n % 16];
    return _mm512_loadu_si512(repeated.data());
}

// The same check 64 bytes at a time.
std::size_t FirstBadBlockAvx512(const unsigned char* data, std::size_t size)
{
    const __m512i byte1High = Table64(nibble_tables::Byte1High);
    const __m512i byte1Low = Table64(nibble_tables::Byte1Low);
    const __m512i byte2High = Table64(nibble_tables::Byte2High);
    const __m512i nibble = _mm512_set1_epi8(0x0F);
    // The errors of 64 bytes, given the bytes one, two and three before each.
    const auto errors = [&](__m512i input, __m512i prev1, __m512i prev2, __m512i prev3)
        __attribute__((always_inline))
    {
        const __m512i special = _mm512_and_si512(
            _mm512_and_si512(_mm512_shuffle_epi8(
                                 byte1High, _mm512_and_si512(_mm512_srli_epi16(prev1, 4), nibble)),
                             _mm512_shuffle_epi8(byte1Low, _mm512_and_si512(prev1, nibble))),
            _mm512_shuffle_epi8(byte2High, _mm512_and_si512(_mm512_srli_epi16(input, 4), nibble)));
        const __m512i third = _mm512_subs_epu8(prev2, _mm512_set1_epi8(char(0xE0 - 0x80)));
        const __m512i fourth = _mm512_subs_epu8(prev3, _mm512_set1_epi8(char(0xF0 - 0x80)));
        const __m512i mustContinue =
            _mm512_and_si512(_mm512_or_si512(third, fourth), _mm512_set1_epi8(char(0x80)));
        const __m512i error = _mm512_xor_si512(mustContinue, special);
        return _mm512_test_epi8_mask(error, error) != 0;
    };
    if (size < 64)
        return 0;
    // The first block: nothing before it.
    std::array<std::uint8_t, 64> back1, back2, back3;
    for (unsigned n = 0; n < 64; ++n) {
        back1[n] = std::uint8_t(63 + n);
        back2[n] = std::uint8_t(62 + n);
        back3[n] = std::uint8_t(61 + n);
    }
    const __m512i zero = _mm512_setzero_si512(), first = _mm512_loadu_si512(data);
    if (errors(first, _mm512_permutex2var_epi8(zero, _mm512_loadu_si512(back1.data()), first),
               _mm512_permutex2var_epi8(zero, _mm512_loadu_si512(back2.data()), first),
               _mm512_permutex2var_epi8(zero, _mm512_loadu_si512(back3.data()), first)))
        return 0;
    // Most blocks of Japanese text hold only ASCII and characters of three bytes whose lead
    // byte allows any continuations (E1..EC, EE, EF): those are valid when their continuation
    // bytes are just the two after each such lead, which a few masks tell. Any other block,
    // and the one after a block that ends in another lead, gets the whole check; the bytes
    // before each come from loads one, two and three bytes back.
    const __m512i firstFreeLead = _mm512_set1_epi8(char(0xE1)),
                  freeLeadSpan = _mm512_set1_epi8(0xEF - 0xE1),
                  surrogateLead = _mm512_set1_epi8(char(0xED)),
                  firstLead = _mm512_set1_epi8(char(0xC0));
    const auto freeLeads = [&](__m512i input) __attribute__((always_inline))
    {
        return _mm512_mask_cmpneq_epi8_mask(
            _mm512_cmple_epu8_mask(_mm512_sub_epi8(input, firstFreeLead), freeLeadSpan), input,
            surrogateLead);
    };
    std::uint64_t leads = freeLeads(first);  // of the block before
    std::uint64_t otherLeads =
        _mm512_cmpge_epu8_mask(first, firstLead) & ~leads;  // of the block before
    std::size_t n = 64;
    // A block's continuation bytes, the bytes that start a character of several bytes, and its
    // free leads.
    struct Masks {
        std::uint64_t continuations, starts, leads;
    };
    const auto masksOf = [&](__m512i input) __attribute__((always_inline))
    {
        const std::uint64_t continuations = _mm512_cmplt_epi8_mask(input, firstLead);  // 80..BF
        return Masks{continuations, _mm512_movepi8_mask(input) & ~continuations, freeLeads(input)};
    };
    const auto owedAfter = [](std::uint64_t leads, std::uint64_t leadsBefore) {
        return (leads << 1) | (leads << 2) | (leadsBefore >> 62) | (leadsBefore >> 63);
    };
    while (n + 64 <= size) {
        // The check is the first to read the bytes: asking for them a little ahead keeps the
        // memory busy, where the processor's own fetching ahead stops at each page.
        _mm_prefetch(reinterpret_cast<const char*>(data + n + 2048), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(data + n + 2048 + 64), _MM_HINT_T0);
        // Two blocks at once where both are simple.
        if (n + 128 <= size) {
            const Masks earlier = masksOf(_mm512_loadu_si512(data + n));
            const Masks later = masksOf(_mm512_loadu_si512(data + n + 64));
            if (((earlier.continuations ^ owedAfter(earlier.leads, leads)) |
                 (earlier.starts ^ earlier.leads) |
                 (later.continuations ^ owedAfter(later.leads, earlier.leads)) |
                 (later.starts ^ later.leads) | (otherLeads >> 61)) == 0) {
                leads = later.leads;
                otherLeads = 0;
                n += 128;
                continue;
            }
        }
        const __m512i input = _mm512_loadu_si512(data + n);
        const Masks block = masksOf(input);
        const bool simple = block.continuations == owedAfter(block.leads, leads) &&
                            block.starts == block.leads && (otherLeads >> 61) == 0;
        if (!simple && errors(input, _mm512_loadu_si512(data + n - 1),
                              _mm512_loadu_si512(data + n - 2), _mm512_loadu_si512(data + n - 3)))
            return n;
        leads = block.leads;
        otherLeads = block.starts & ~block.leads;
        n += 64;
    }
    return n;
}

}  // namespace

const BlockKernels Avx512Kernels = {RunFor, nullptr, nullptr, FirstBadBlockAvx512};

}  // namespace cli

#include "cli/blocks/TargetEnd.h"
#endif
