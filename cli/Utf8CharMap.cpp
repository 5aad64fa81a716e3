#include "cli/Utf8CharMap.h"

#include "cli/blocks/Blocks.h"

#include "cli/Utf8Codec.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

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

}  // namespace

Utf8CharMap::Utf8CharMap(const CharChanges& changes, Implementation implementation)
    : beyondBmp_(changes.beyondBmp)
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
    run_ = BlockRunFor(blocks_, implementation);
    if (widens)
        widen_ = WidenRunFor(implementation);
    if (narrows)
        narrow_ = NarrowRunFor(implementation);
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
