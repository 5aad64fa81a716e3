#include "cli/Utf8CharMap.h"

#include "cli/Utf8Codec.h"

#include <QString>

#include <algorithm>
#include <cstring>
#include <vector>

#ifdef __x86_64__
#include <immintrin.h>
#endif

namespace cli {
namespace {

constexpr std::uint8_t Unfitting = 0xFF;  // an entry whose result is longer than an entry holds

template <typename Entry>
Entry EntryOf(QStringView text) {
    char bytes[64];
    const char16_t* in = text.utf16();
    const char16_t* const end = in + text.size();
    const char* const last = EncodeUtf8(in, end, bytes, bytes + sizeof bytes);
    Entry entry{};
    const auto size = std::size_t(last - bytes);
    if (in != end || size > entry.bytes.size()) {
        entry.size = Unfitting;
        return entry;
    }
    entry.size = std::uint8_t(size);
    std::memcpy(entry.bytes.data(), bytes, size);
    return entry;
}

#ifdef __x86_64__
// Which of the 32 bytes at in the nibble tables mark, one bit each.
__attribute__((target("avx2"))) unsigned MarkedAvx2(const unsigned char* in, const std::uint8_t* high,
                                                    const std::uint8_t* low) {
    const __m256i highTable = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(high)));
    const __m256i lowTable = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low)));
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    const __m256i h = _mm256_shuffle_epi8(highTable, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble));
    const __m256i l = _mm256_shuffle_epi8(lowTable, _mm256_and_si256(bytes, nibble));
    const __m256i none = _mm256_cmpeq_epi8(_mm256_and_si256(h, l), _mm256_setzero_si256());
    return ~unsigned(_mm256_movemask_epi8(none));
}

const bool HasAvx2 = __builtin_cpu_supports("avx2");
#endif

unsigned Marked32(const unsigned char* in, const std::uint8_t* high, const std::uint8_t* low) {
#ifdef __x86_64__
    if (HasAvx2) return MarkedAvx2(in, high, low);
#endif
    unsigned marked = 0;
    for (unsigned n = 0; n < 32; ++n)
        if (high[in[n] >> 4] & low[in[n] & 0x0F]) marked |= 1u << n;
    return marked;
}

}  // namespace

Utf8CharMap::Utf8CharMap(const Conversion& conversion) : conversion_(conversion), bmp_(new Entry[0x10000]) {
    // Every BMP character but the surrogates, each followed by U+0000 to keep them apart.
    QString all(2 * (0xFFFF - 0x800), Qt::Uninitialized);
    char16_t* unit = reinterpret_cast<char16_t*>(all.data());
    for (char32_t c = 1; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        *unit++ = char16_t(c);
        *unit++ = u'\0';
    }
    const QString mapped = conversion(all);
    qsizetype at = 0;
    bmp_[0] = EntryOf<Entry>(conversion(QString(QChar(u'\0'))));
    for (char32_t c = 1; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) {
            bmp_[c] = Entry{Unfitting, {}};  // never in valid UTF-8
            continue;
        }
        const qsizetype end = at < 0 ? -1 : mapped.indexOf(QChar(u'\0'), at);
        // Should the conversion ever not keep the characters apart, each is asked on its own.
        bmp_[c] = end < 0 ? Entry{Unfitting, {}} : EntryOf<Entry>(QStringView(mapped).mid(at, end - at));
        at = end < 0 ? -1 : end + 1;
    }

    const auto changes = [&](char32_t c) {
        const char16_t own = char16_t(c);
        const Entry same = EntryOf<Entry>(QStringView(&own, 1));
        return std::memcmp(&bmp_[c], &same, sizeof(Entry)) != 0;  // both zero-padded
    };
    for (char32_t c = 0; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        if (!changes(c)) continue;
        const unsigned lead = c < 0x80 ? c : c < 0x800 ? 0xC0 | (c >> 6) : 0xE0 | (c >> 12);
        changes_[lead] = true;
    }
    for (unsigned lead = 0xF0; lead < 0x100; ++lead) changes_[lead] = true;  // four bytes: asked one by one

    // Voicing marks that join the kana before them.
    constexpr std::array<char16_t, 2> marks{0xFF9E, 0xFF9F};
    for (char16_t kana = FirstKana; kana <= LastKana; ++kana) {
        for (std::size_t m = 0; m < marks.size(); ++m) {
            const QChar units[] = {QChar(kana), QChar(marks[m])};
            const QString pair(units, 2);
            const QString result = conversion(pair);
            if (result == conversion(pair.left(1)) + conversion(pair.mid(1))) continue;
            joined_[kana - FirstKana][m] = EntryOf<Entry>(result);
            joins_ = true;
            changes_[0xEF] = true;
        }
    }

    // The marked bytes as two nibble lookups: a byte is marked when the classes of its high
    // and low nibble share a bit. Rows of high nibbles with the same low nibbles share a
    // class; past eight classes, a row is marked whole, which only sends more bytes the slow way.
    std::vector<std::uint16_t> classes;
    for (unsigned high = 0; high < 16; ++high) {
        std::uint16_t lows = 0;
        for (unsigned low = 0; low < 16; ++low)
            if (changes_[high << 4 | low]) lows |= std::uint16_t(1u << low);
        if (lows == 0) continue;
        auto found = std::find(classes.begin(), classes.end(), lows);
        if (found == classes.end() && classes.size() == 7) {
            lows = 0xFFFF;
            found = std::find(classes.begin(), classes.end(), lows);
        }
        if (found == classes.end()) found = classes.insert(classes.end(), lows);
        const auto bit = std::uint8_t(1u << (found - classes.begin()));
        highNibble_[high] |= bit;
        for (unsigned low = 0; low < 16; ++low)
            if (lows & (1u << low)) lowNibble_[low] |= bit;
    }
}

void Utf8CharMap::ApplySupplementary(const unsigned char* in, char*& out) const {
    const char32_t c = ((in[0] & 0x07u) << 18) | ((in[1] & 0x3Fu) << 12) | ((in[2] & 0x3Fu) << 6) | (in[3] & 0x3Fu);
    const QByteArray bytes = conversion_(QString::fromUcs4(&c, 1)).toUtf8();
    std::memcpy(out, bytes.constData(), std::size_t(bytes.size()));
    out += bytes.size();
}

std::size_t Utf8CharMap::Apply(std::string_view text, bool last, char*& written) const {
    char* out = written;  // a local the compiler may keep in a register
    const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = begin + text.size();
    const auto* in = begin;
    const auto put = [&](const Entry& entry, const unsigned char* from, std::size_t length) {
        if (entry.size == Unfitting) {
            const QByteArray bytes = conversion_(QString::fromUtf8(reinterpret_cast<const char*>(from), qsizetype(length))).toUtf8();
            std::memcpy(out, bytes.constData(), std::size_t(bytes.size()));
            out += bytes.size();
        } else {
            std::memcpy(out, entry.bytes.data(), entry.bytes.size());
            out += entry.size;
        }
    };
    while (in < end) {
        // Blocks of characters the map leaves alone are copied whole; otherwise the block's
        // characters are taken one by one.
        const unsigned char* limit = end;
        if (end - in >= 32) {
            if (Marked32(in, highNibble_.data(), lowNibble_.data()) == 0) {
                std::memcpy(out, in, 32);
                out += 32;
                in += 32;
                continue;
            }
            limit = in + 32;
        }
        // Every character is looked up, changed or not: a test for change would be
        // mispredicted all the time in text that mixes kana and kanji.
        while (in < limit) {
            const unsigned lead = in[0];
            if (lead < 0x80) {
                put(bmp_[lead], in, 1);
                in += 1;
            } else if (lead >= 0xE0 && lead < 0xF0) {
                const char32_t c = ((lead & 0x0Fu) << 12) | ((in[1] & 0x3Fu) << 6) | (in[2] & 0x3Fu);
                if (joins_ && c >= FirstKana && c <= LastKana) {
                    const auto& joins = joined_[c - FirstKana];
                    if (in + 3 == end && !last && (joins[0].size != 0 || joins[1].size != 0)) {
                        written = out;
                        return std::size_t(in - begin);  // the mark that may join it is still to come
                    }
                    // ﾞ and ﾟ are EF BE 9E and EF BE 9F.
                    if (in + 6 <= end && in[3] == 0xEF && in[4] == 0xBE && (in[5] == 0x9E || in[5] == 0x9F) &&
                        joins[in[5] - 0x9E].size != 0) {
                        put(joins[in[5] - 0x9E], in, 6);
                        in += 6;
                        continue;
                    }
                }
                put(bmp_[c], in, 3);
                in += 3;
            } else if (lead < 0xC0) {
                *out++ = char(lead);  // the rest of a character whose lead a block copy took along
                in += 1;
            } else if (lead < 0xE0) {
                put(bmp_[((lead & 0x1Fu) << 6) | (in[1] & 0x3Fu)], in, 2);
                in += 2;
            } else {
                ApplySupplementary(in, out);
                in += 4;
            }
        }
    }
    written = out;
    return std::size_t(in - begin);
}

}  // namespace cli
