#pragma once

// What the AVX-512 loops of both files share. Included after TargetBegin.h, so that each file
// builds them for its own target; they are the file's own (an unnamed namespace).

#include <array>
#include <cstddef>
#include <cstdint>
#include <immintrin.h>

namespace cli {
namespace {

__attribute__((always_inline)) inline __m512i Load64(const unsigned char* in)
{
    return _mm512_loadu_si512(in);
}

// A lookup in 64 bytes by the low six bits of each index, 0 where `where` is clear (the
// zeroing form also spares the unmasked one, which GCC 12 warns about).
__attribute__((always_inline)) inline __m512i Lookup64(__m512i table, __m512i index,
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
__attribute__((always_inline)) inline __m512i LoadToEnd(const unsigned char* at,
                                                        const unsigned char* end)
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
__attribute__((always_inline)) inline __mmask64 Within(__m512i bytes, __m512i low, __m512i span,
                                                       __mmask64 where = ~__mmask64(0))
{
    return _mm512_mask_cmple_epu8_mask(where, _mm512_sub_epi8(bytes, low), span);
}

// A bit matrix for the affine byte transform: bit n of a result byte is the parity of the
// source byte's bits in rows[n], flipped where the transform's constant has it.
constexpr std::uint64_t BitRows(std::array<std::uint8_t, 8> rows)
{
    std::uint64_t matrix = 0;
    for (unsigned n = 0; n < 8; ++n)
        matrix |= std::uint64_t(rows[n]) << (8 * (7 - n));
    return matrix;
}

// 0, 1, ..., 127: loaded from n on, the indexes that move bytes n places back.
constexpr std::array<std::uint8_t, 128> Counting = [] {
    std::array<std::uint8_t, 128> counting{};
    for (unsigned n = 0; n < 128; ++n)
        counting[n] = std::uint8_t(n);
    return counting;
}();

// A constant the compiler would otherwise make again inside a loop, from a general register on
// the port the loop is short of; this way it stays in a register or is reloaded from the stack.
__attribute__((always_inline)) inline __m512i fixed(__m512i value)
{
    asm("" : "+v"(value));
    return value;
}

}  // namespace
}  // namespace cli
