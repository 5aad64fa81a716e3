// The AVX-512 loops that change the lengths of characters, with the byte moves of VBMI2 and the
// bit transforms of GFNI, 64 bytes at a time: ASCII widened to full-width forms, full-width forms
// and kana narrowed to ASCII and half-width kana, half-width kana widened.

#include "cli/blocks/Blocks.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#ifdef __x86_64__
#include <immintrin.h>

#define KESTRINO_TARGET "avx512f,avx512bw,avx512vbmi,avx512vbmi2,avx512bitalg,gfni,popcnt,bmi,bmi2"
#include "cli/blocks/TargetBegin.h"

#include "cli/blocks/Avx512Common.h"

namespace cli {
namespace {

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

// Widens the ASCII among 63 bytes at a time, however it mixes with characters that stay as
// they are, in three steps of 21 bytes: each byte is spread to three, of which two are dropped
// again unless it widens. Stops at a character the lookup must convert; the last block ends
// with the text. Only for blocks where MarksOnlyTopLeads.
const unsigned char* RunAvx512Widening(const Utf8Blocks& blocks, const unsigned char* in,
                                       const unsigned char* end, unsigned char*& written)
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
    const auto look = [&](const unsigned char* at) __attribute__((always_inline))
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
        __attribute__((always_inline))
    {
        __m512i bytes = _mm512_permutex2var_epi8(leads, steps[step], codes);
        const __mmask64 kept = _mm512_mask_cmpneq_epi8_mask(taken, bytes, dropped);
        bytes = _mm512_mask_gf2p8affine_epi64_epi8(bytes, second, bytes, secondBits, 0x81);
        bytes = _mm512_mask_gf2p8affine_epi64_epi8(bytes, third, bytes, thirdBits, 0x80);
        _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(kept, bytes));
        return kept;
    };
    const auto writeAll = [&](const Block& whole) __attribute__((always_inline))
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
    const auto writeUpTo = [&](const Block& part, unsigned stop) __attribute__((always_inline))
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

// Narrows 64 bytes at a time: full-width forms and U+3000 to ASCII (their last two bytes
// dropped), the kana and marks of U+3000..U+30FF with one half-width form to it, and the kana
// with a voicing mark to their form and the mark (three bytes to six); every other character
// stays. Everything is judged once, at the first byte of each character, and what its second
// and third byte become is moved on to them, into the next block where the character is cut;
// so blocks follow each other 64 bytes apart, without waiting for the one before. The lookup
// takes over at a marked character; the last block ends with the text.
template <bool EveryForm>
const unsigned char* RunAvx512Narrowing(const Utf8Blocks& blocks, const unsigned char* in,
                                        const unsigned char* end, unsigned char*& written)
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
        const auto insert = [&](std::uint64_t at, std::size_t before) __attribute__((always_inline))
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

// Widens half-width kana 64 bytes at a time: each becomes the full-width character the kana
// table gives for its last byte, or, where a voicing mark follows that joins it, the character
// both make together, and the mark's three bytes are dropped; every other character stays. As
// in narrowing, each byte is judged once as the first of a character and what changes in the
// second and third byte of a kana is moved on to them, into the next block where the kana is
// cut, so blocks follow each other 64 bytes apart; a block without kana, where none is cut,
// is passed on as it is. The lookup takes over at a marked character and at the last character
// of the text, which the last block reads up to the end and no further.
const unsigned char* RunAvx512KanaWidening(const Utf8Blocks& blocks, const unsigned char* in,
                                           const unsigned char* end, unsigned char*& written)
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
    const auto block = [&](const __m512i(&loaded)[6], bool last) __attribute__((always_inline))
    {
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

    const auto whole = [&]() __attribute__((always_inline))
    {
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

// The loop for these rules, where one of them does all that the rules ask.
Utf8BlockRun RunFor(const Utf8Blocks& blocks)
{
    if (blocks.widensKana)
        return RunAvx512KanaWidening;
    if (((blocks.narrows && !blocks.widens) || blocks.narrowsSome) && blocks.kanaFits &&
        MarksNoAscii(blocks))
        return blocks.narrows ? RunAvx512Narrowing<true> : RunAvx512Narrowing<false>;
    if (blocks.widens && !blocks.narrows && blocks.splitLead == 0xFF && MarksOnlyTopLeads(blocks))
        return RunAvx512Widening;
    return nullptr;
}

}  // namespace

const BlockKernels Avx512Vbmi2Kernels = {RunFor, nullptr, nullptr, nullptr};

}  // namespace cli

#include "cli/blocks/TargetEnd.h"
#endif
