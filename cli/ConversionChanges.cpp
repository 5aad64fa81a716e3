/*
 * Asks a Conversion what it does to each character and keeps only the characters it changes.
 * U+0000 is asked about on its own. AskAbout then covers U+0001 to U+FFFF, and with Reach::Every
 * also up to U+10FFFF, in code-point order. Last, every half-width kana from U+FF61 to U+FF9F is
 * tried with each voicing mark. Each result's UTF-8 is stored in results_, and changes_ and joins_
 * hold views into it, so the spans that Changes() returns stay valid only while this object lives.
 */
#include "cli/ConversionChanges.h"

#include <QString>

#include <algorithm>
#include <array>

namespace cli {

ConversionChanges::ConversionChanges(const Conversion& conversion, Reach reach, Asking asking)
    : conversion_(conversion), reach_(reach), asking_(asking)
{
    // U+0000 has to be asked about apart, because AskAbout uses it as the separator between
    // characters.
    const QString zero = conversion(QString(QChar(u'\0')));
    if (zero != QString(QChar(u'\0')))
        changes_.push_back({0, Keep(zero)});
    AskAbout(1, 0xFFFF);
    if (reach == Reach::Every)
        AskAbout(0x10000, 0x10FFFF);

    // The index m into this array is the mark stored in a KanaJoin: 0 for U+FF9E and 1 for U+FF9F.
    constexpr std::array<char16_t, 2> marks{0xFF9E, 0xFF9F};
    for (char16_t kana = 0xFF61; kana <= 0xFF9F; ++kana) {
        for (std::uint8_t m = 0; m < marks.size(); ++m) {
            const QChar units[] = {QChar(kana), QChar(marks[m])};
            const QString pair(units, 2);
            const QString result = conversion(pair);
            // A join is kept only when converting the pair gives something other than converting
            // each half and putting the two results together, for example when the pair becomes
            // one character.
            if (result != conversion(pair.left(1)) + conversion(pair.mid(1)))
                joins_.push_back({kana, m, Keep(result)});
        }
    }
}

namespace {

bool IsSurrogate(char32_t c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}  // never in valid UTF-8

}  // namespace

void ConversionChanges::AskAbout(char32_t first, char32_t last)
{
    // Apart makes one call per character, about 1.1 million calls with Reach::Every, but it never
    // puts a character after another in the same text.
    if (asking_ == Asking::Apart) {
        for (char32_t c = first; c <= last; ++c) {
            if (IsSurrogate(c))
                continue;
            const auto character = QChar::fromUcs4(c);
            const QStringView alone = character;
            const QString result = conversion_(alone.toString());
            if (result != alone)
                changes_.push_back({c, Keep(result)});
        }
        return;
    }
    // Each character followed by U+0000 to keep them apart.
    QString all(qsizetype(last - first + 1) * 3, Qt::Uninitialized);
    auto* const begin = reinterpret_cast<char16_t*>(all.data());
    char16_t* unit = begin;
    for (char32_t c = first; c <= last; ++c) {
        if (IsSurrogate(c))
            continue;
        const auto character = QChar::fromUcs4(c);
        unit = std::copy(character.begin(), character.end(), unit);
        *unit++ = u'\0';
    }
    all.truncate(unit - begin);
    const QString mapped = conversion_(all);
    const QStringView results = mapped;
    qsizetype at = 0;
    for (char32_t c = first; c <= last; ++c) {
        if (IsSurrogate(c))
            continue;
        const auto character = QChar::fromUcs4(c);
        const QStringView alone = character;
        // Most characters stay as they are.
        if (at >= 0 && at + alone.size() < results.size() &&
            results.sliced(at, alone.size()) == alone && results[at + alone.size()] == u'\0') {
            at += alone.size() + 1;
            continue;
        }
        // Otherwise the character's result runs to the next U+0000. Once no separator is found, at
        // becomes -1, and from then on every later character is asked about on its own.
        const qsizetype end = at < 0 ? -1 : mapped.indexOf(QChar(u'\0'), at);
        // Should the conversion ever not keep the characters apart, each is asked on its own.
        const QString result = end < 0 ? conversion_(alone.toString()) : mapped.mid(at, end - at);
        at = end < 0 ? -1 : end + 1;
        if (result != alone)
            changes_.push_back({c, Keep(result)});
    }
}

std::string_view ConversionChanges::Keep(const QString& result)
{
    // A deque never moves its existing strings when one is added, so the views handed out earlier
    // stay valid.
    return results_.emplace_back(result.toStdString());
}

CharChanges ConversionChanges::Changes() const
{
    CharChanges changes{changes_, joins_, {}};
    // With Reach::Bmp the characters beyond the BMP were never asked about, so beyondBmp converts
    // each one when it comes, using its own copy of the conversion.
    if (reach_ == Reach::Bmp) {
        changes.beyondBmp = [conversion = conversion_](std::string_view utf8) {
            return conversion(QString::fromUtf8(utf8.data(), qsizetype(utf8.size()))).toStdString();
        };
    }
    return changes;
}

}  // namespace cli
