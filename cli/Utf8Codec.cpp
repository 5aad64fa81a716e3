#include "cli/Utf8Codec.h"

#include "cli/CpuFeatures.h"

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
        if (block & 0x8080808080808080ULL)
            break;
        for (int k = 0; k < 8; ++k)
            out[n + k] = in[n + k];
        n += 8;
    }
#endif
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
    const __m128i nonAscii = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    while (n + 16 <= available) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + n));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + n + 8));
        const __m128i outside = _mm_and_si128(_mm_or_si128(low, high), nonAscii);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(outside, zero)) != 0xFFFF)
            break;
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
            if (i + 2 >= size || (data[i + 1] & 0xC0) != 0x80 || (data[i + 2] & 0xC0) != 0x80)
                return fail(i);
            const char32_t c =
                ((lead & 0x0F) << 12) | ((data[i + 1] & 0x3F) << 6) | (data[i + 2] & 0x3F);
            if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))
                return fail(i);  // overlong, surrogate
            *out++ = char16_t(c);
            i += 3;
        } else if ((lead & 0xE0) == 0xC0) {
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
            if (c < 0x10000 || c > 0x10FFFF)
                return fail(i);  // overlong, past the last code point
            *out++ = char16_t(0xD7C0 + (c >> 10));
            *out++ = char16_t(0xDC00 | (c & 0x3FF));
            i += 4;
        } else {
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

namespace {

#ifdef __x86_64__
// The nibble tables of the check: the error classes a byte's high nibble, its low nibble and
// the high nibble of the byte after it can belong to.
namespace nibble_tables {
constexpr std::uint8_t TooShort = 1 << 0, TooLong = 1 << 1, Overlong3 = 1 << 2, TooLarge = 1 << 3,
                       Surrogate = 1 << 4, Overlong2 = 1 << 5, TooLarge1000 = 1 << 6,
                       Overlong4 = 1 << 6, TwoContinuations = 1 << 7;
constexpr std::uint8_t Carry = TooShort | TooLong | TwoContinuations;
constexpr std::array<std::uint8_t, 16> Byte1High = {TooLong,
                                                    TooLong,
                                                    TooLong,
                                                    TooLong,
                                                    TooLong,
                                                    TooLong,
                                                    TooLong,
                                                    TooLong,
                                                    TwoContinuations,
                                                    TwoContinuations,
                                                    TwoContinuations,
                                                    TwoContinuations,
                                                    TooShort | Overlong2,
                                                    TooShort,
                                                    TooShort | Overlong3 | Surrogate,
                                                    TooShort | TooLarge | TooLarge1000 | Overlong4};
constexpr std::array<std::uint8_t, 16> Byte1Low = {Carry | Overlong3 | Overlong2 | Overlong4,
                                                   Carry | Overlong2,
                                                   Carry,
                                                   Carry,
                                                   Carry | TooLarge,
                                                   Carry | TooLarge | TooLarge1000,
                                                   Carry | TooLarge | TooLarge1000,
                                                   Carry | TooLarge | TooLarge1000,
                                                   Carry | TooLarge | TooLarge1000,
                                                   Carry | TooLarge | TooLarge1000,
                                                   Carry | TooLarge | TooLarge1000,
                                                   Carry | TooLarge | TooLarge1000,
                                                   Carry | TooLarge | TooLarge1000,
                                                   Carry | TooLarge | TooLarge1000 | Surrogate,
                                                   Carry | TooLarge | TooLarge1000,
                                                   Carry | TooLarge | TooLarge1000};
constexpr std::array<std::uint8_t, 16> Byte2High = {
    TooShort,
    TooShort,
    TooShort,
    TooShort,
    TooShort,
    TooShort,
    TooShort,
    TooShort,
    TooLong | Overlong2 | TwoContinuations | Overlong3 | TooLarge1000 | Overlong4,
    TooLong | Overlong2 | TwoContinuations | Overlong3 | TooLarge,
    TooLong | Overlong2 | TwoContinuations | Surrogate | TooLarge,
    TooLong | Overlong2 | TwoContinuations | Surrogate | TooLarge,
    TooShort,
    TooShort,
    TooShort,
    TooShort};
}  // namespace nibble_tables

// Keiser and Lemire's check of 32 bytes at a time: three nibble lookups over each byte and
// the one before it classify every error of a two-byte window, and the bytes two and three
// back tell where continuations must be. Returns the start of the first block in which it
// found an error, or where the whole blocks end.
__attribute__((target("avx2"))) inline __m256i Table(std::array<std::uint8_t, 16> entries)
{
    return _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(entries.data())));
}

__attribute__((target("avx2"))) inline __m256i HighNibbles(__m256i bytes)
{
    return _mm256_and_si256(_mm256_srli_epi16(bytes, 4), _mm256_set1_epi8(0x0F));
}

__attribute__((target("avx2"))) std::size_t FirstBadBlockAvx2(const unsigned char* data,
                                                              std::size_t size)
{
    const __m256i byte1High = Table(nibble_tables::Byte1High);
    const __m256i byte1Low = Table(nibble_tables::Byte1Low);
    const __m256i byte2High = Table(nibble_tables::Byte2High);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    // The errors of a block, given the block before it.
    const auto errors = [&](__m256i input, __m256i previous)
        __attribute__((target("avx2"), always_inline))
    {
        const __m256i carried = _mm256_permute2x128_si256(previous, input, 0x21);
        const __m256i prev1 = _mm256_alignr_epi8(input, carried, 15);
        const __m256i prev2 = _mm256_alignr_epi8(input, carried, 14);
        const __m256i prev3 = _mm256_alignr_epi8(input, carried, 13);
        const __m256i special = _mm256_and_si256(
            _mm256_and_si256(_mm256_shuffle_epi8(byte1High, HighNibbles(prev1)),
                             _mm256_shuffle_epi8(byte1Low, _mm256_and_si256(prev1, nibble))),
            _mm256_shuffle_epi8(byte2High, HighNibbles(input)));
        const __m256i third = _mm256_subs_epu8(prev2, _mm256_set1_epi8(char(0xE0 - 0x80)));
        const __m256i fourth = _mm256_subs_epu8(prev3, _mm256_set1_epi8(char(0xF0 - 0x80)));
        const __m256i mustContinue =
            _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(char(0x80)));
        return _mm256_xor_si256(mustContinue, special);
    };
    __m256i previous = _mm256_setzero_si256();
    std::size_t n = 0;
    // Two blocks at a time, with one test for both.
    for (; n + 64 <= size; n += 64) {
        const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + n));
        const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + n + 32));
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
    return n;
}

__attribute__((target("avx512f,avx512bw"))) inline __m512i
Table64(std::array<std::uint8_t, 16> entries)
{
    std::array<std::uint8_t, 64> repeated;
    for (unsigned n = 0; n < 64; ++n)
        repeated[n] = entries[n % 16];
    return _mm512_loadu_si512(repeated.data());
}

// The same check 64 bytes at a time.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) std::size_t
FirstBadBlockAvx512(const unsigned char* data, std::size_t size)
{
    const __m512i byte1High = Table64(nibble_tables::Byte1High);
    const __m512i byte1Low = Table64(nibble_tables::Byte1Low);
    const __m512i byte2High = Table64(nibble_tables::Byte2High);
    const __m512i nibble = _mm512_set1_epi8(0x0F);
    // The errors of 64 bytes, given the bytes one, two and three before each.
    const auto errors = [&](__m512i input, __m512i prev1, __m512i prev2, __m512i prev3)
        __attribute__((target("avx512f,avx512bw"), always_inline))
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
    const auto freeLeads = [&](__m512i input)
        __attribute__((target("avx512f,avx512bw"), always_inline))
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
    const auto masksOf = [&](__m512i input)
        __attribute__((target("avx512f,avx512bw"), always_inline))
    {
        const std::uint64_t continuations = _mm512_cmplt_epi8_mask(input, firstLead);  // 80..BF
        return Masks{continuations, _mm512_movepi8_mask(input) & ~continuations, freeLeads(input)};
    };
    const auto owedAfter = [](std::uint64_t leads, std::uint64_t leadsBefore) {
        return (leads << 1) | (leads << 2) | (leadsBefore >> 62) | (leadsBefore >> 63);
    };
    while (n + 64 <= size) {
        // The check is often the first to read the bytes, straight from a mapped file: asking
        // for them a little ahead keeps the memory busy, where the processor's own fetching
        // ahead stops at each page.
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

const bool HasAvx512 = CPU_FEATURE_ACTIVE(AVX512BW) && CPU_FEATURE_ACTIVE(AVX512_VBMI);
const bool HasAvx2 = CPU_FEATURE_ACTIVE(AVX2);
#endif

}  // namespace

std::size_t FindInvalidUtf8(std::string_view bytes, VectorWidth width)
{
    std::size_t from = 0;
#ifdef __x86_64__
    if (width != VectorWidth::None && HasAvx2) {
        // The blocks before the first suspect one are valid; the rules check from the last
        // character boundary before it on.
        const auto* const data = reinterpret_cast<const unsigned char*>(bytes.data());
        const std::size_t suspect = width == VectorWidth::Widest && HasAvx512
                                        ? FirstBadBlockAvx512(data, bytes.size())
                                        : FirstBadBlockAvx2(data, bytes.size());
        from = suspect < 3 ? 0 : suspect - 3;
        while (from < suspect && (data[from] & 0xC0) == 0x80)
            ++from;
    }
#else
    (void)width;
#endif
    const std::size_t invalid = FindInvalidUtf8Scalar(bytes.substr(from));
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
    while (in < end && out + 4 <= limit) {
        const char32_t unit = *in;
        if (unit < 0x80) {
            const std::size_t run =
                NarrowAscii(in, std::min<std::size_t>(end - in, limit - out), out);
            in += run;
            out += run;
            continue;
        }
        ++in;
        char32_t c = unit;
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
