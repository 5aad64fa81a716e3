#include "mirabek/TextSearch.h"

#include "platform/LocaleMapping.h"

#include <QRegularExpressionMatch>
#include <QRegularExpressionMatchIterator>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace mirabek {
namespace {

// For each UTF-16 unit, the units filed under it, in one array.
class UnitIndex {
public:
    struct Entry {
        char16_t key;
        char16_t unit;
    };

    explicit UnitIndex(std::vector<Entry> entries) : start_(0x10001, 0)
    {
        for (const Entry& entry : entries)
            ++start_[entry.key + 1];
        for (std::size_t k = 1; k < start_.size(); ++k)
            start_[k] += start_[k - 1];
        units_.resize(entries.size());
        std::vector<std::uint32_t> next(start_.begin(), start_.end() - 1);
        for (const Entry& entry : entries)
            units_[next[entry.key]++] = entry.unit;
    }

    template <typename Visit>
    void ForEach(char16_t key, Visit visit) const
    {
        for (std::uint32_t k = start_[key]; k < start_[key + 1]; ++k)
            visit(units_[k]);
    }

private:
    std::vector<std::uint32_t> start_;
    std::vector<char16_t> units_;
};

// The units of each case-folding class of the BMP, filed under the folded unit ("k" holds k, K
// and the Kelvin sign), as Qt compares them when case is ignored.
const UnitIndex& CaseClasses()
{
    static const UnitIndex classes = [] {
        std::vector<UnitIndex::Entry> entries;
        for (int code = 0; code < 0x10000; ++code)
            entries.push_back({QChar(code).toCaseFolded().unicode(), static_cast<char16_t>(code)});
        return UnitIndex(std::move(entries));
    }();
    return classes;
}

// The units a match of a pattern beginning with `first` can start with: `first` and, unless
// case matters, the rest of its case class, each with what `alsoStartWith` files under it.
template <typename Preimage>
std::vector<bool> StartUnits(QChar first, Qt::CaseSensitivity sensitivity, Preimage alsoStartWith)
{
    std::vector<bool> units(0x10000);
    const auto add = [&](char16_t c) {
        units[c] = true;
        alsoStartWith(c, [&](char16_t unit) { units[unit] = true; });
    };
    if (sensitivity == Qt::CaseSensitive)
        add(first.unicode());
    else
        CaseClasses().ForEach(first.toCaseFolded().unicode(), add);
    return units;
}

// かな・幅を区別しない: text is folded to one canonical form built from the locale mapping the
// conversion commands use, so a text and its hiragana, katakana, full- and half-width forms
// fold alike. Kana go to full-width hiragana (ｶﾞ, ガ and が all become が, one unit);
// everything else with a width pair goes to half width (ａ and a become a, "（" becomes "(").
// Folding to full-width hiragana leaves hiragana and kanji as they are, so a line needs a
// folding pass only when it holds katakana, half-width kana or full-width letters.
class KanaWidthFold {
public:
    static const KanaWidthFold& Instance()
    {
        static const KanaWidthFold fold;
        return fold;
    }

    char16_t Unit(char16_t c) const { return single_[c]; }
    // Whether the unit folds to another one or may be a voicing mark that joins its kana.
    bool Changes(char16_t c) const { return single_[c] != c || IsFoldedMark(c); }

    // The one unit a kana and a following voicing mark fold to together, or 0. Any width and
    // form of either counts: ｶﾞ, カ゛ and か with a combining mark all become が, as ヰﾞ
    // (the half-width form of ヸ) becomes ヸ.
    char16_t Pair(char16_t base, char16_t mark) const
    {
        const char16_t foldedMark = single_[mark];
        if (!IsFoldedMark(foldedMark))
            return 0;
        const char16_t foldedBase = single_[base];
        if (foldedBase < FirstKana || foldedBase > LastKana)
            return 0;
        return pairs_[foldedBase - FirstKana][foldedMark - SpacingVoiced];
    }

    // Every unit that alone or as the kana of a pair folds to `folded`.
    template <typename Visit>
    void ForEachFoldingTo(char16_t folded, Visit visit) const
    {
        inverse_->ForEach(folded, visit);
    }

    static bool IsHalfWidthKana(char16_t c)
    {
        return c >= FirstHalfWidthKana && c <= LastHalfWidthKana;
    }
    static bool IsHalfWidthMark(char16_t c)
    {
        return c == HalfWidthVoiced || c == HalfWidthSemiVoiced;
    }

private:
    static constexpr char16_t FirstHalfWidthBlock =
        0xFF61;  // ｡, the first half-width katakana form
    static constexpr char16_t LastHalfWidthBlock = 0xFF9F;
    static constexpr char16_t FirstHalfWidthKana = 0xFF66;   // ｦ: the kana that may take a mark
    static constexpr char16_t LastHalfWidthKana = 0xFF9D;    // ﾝ
    static constexpr char16_t HalfWidthVoiced = 0xFF9E;      // ﾞ
    static constexpr char16_t HalfWidthSemiVoiced = 0xFF9F;  // ﾟ
    static constexpr char16_t SpacingVoiced = 0x309B;      // ゛, what every voicing mark folds to
    static constexpr char16_t SpacingSemiVoiced = 0x309C;  // ゜
    static constexpr char16_t FirstKana = 0x3040;          // hiragana and katakana blocks
    static constexpr char16_t LastKana = 0x30FF;

    static bool InHalfWidthBlock(char16_t c)
    {
        return c >= FirstHalfWidthBlock && c <= LastHalfWidthBlock;
    }
    static bool IsFoldedMark(char16_t c) { return c == SpacingVoiced || c == SpacingSemiVoiced; }

    // The text mapped with one flag, as the conversion commands map it.
    static std::u16string Map(std::uint32_t flags, std::u16string_view text)
    {
        const int length = static_cast<int>(text.size());
        const int needed = platform::LCMapString(0, flags, text.data(), length, nullptr, 0);
        if (needed <= 0)
            return std::u16string(text);
        std::u16string mapped(static_cast<std::size_t>(needed), u'\0');
        if (platform::LCMapString(0, flags, text.data(), length, mapped.data(), needed) != needed)
            return std::u16string(text);
        return mapped;
    }

    KanaWidthFold()
    {
        std::vector<std::pair<char16_t, std::u16string>>
            splits;  // voiced kana and their half-width forms
        for (int code = 0; code < 0x10000; ++code) {
            const char16_t c = static_cast<char16_t>(code);
            single_[c] = c;
            if (code >= 0xD800 && code <= 0xDFFF)
                continue;
            // A character whose half-width form is a half-width katakana form (ガ becomes
            // ｶﾞ, "。" becomes "｡") is Japanese: it folds to its full-width form instead.
            const std::u16string narrow = Map(platform::LCMAP_HALFWIDTH, {&c, 1});
            const bool japanese =
                InHalfWidthBlock(c) || std::any_of(narrow.begin(), narrow.end(), InHalfWidthBlock);
            char16_t folded = c;
            if (japanese)
                folded = Map(platform::LCMAP_FULLWIDTH, {&c, 1})[0];
            else if (narrow.size() == 1)
                folded = narrow[0];
            single_[c] = Map(platform::LCMAP_HIRAGANA, {&folded, 1})[0];
            if (narrow.size() == 2 && IsHalfWidthMark(narrow[1]))
                splits.emplace_back(c, narrow);
        }
        // The combining voicing marks narrow to ﾞ ﾟ, which widen to the spacing marks.
        single_[0x3099] = single_[HalfWidthVoiced];
        single_[0x309A] = single_[HalfWidthSemiVoiced];

        // Where the half-width form splits a kana into base and mark, the pair folds back to it.
        for (const auto& [kana, narrow] : splits) {
            const char16_t base = single_[narrow[0]];
            if (base >= FirstKana && base <= LastKana)
                pairs_[base - FirstKana][single_[narrow[1]] - SpacingVoiced] = single_[kana];
        }

        std::vector<UnitIndex::Entry> inverse;
        for (int code = 0; code < 0x10000; ++code) {
            const char16_t c = static_cast<char16_t>(code);
            inverse.push_back({single_[c], c});
            for (const char16_t mark : {SpacingVoiced, SpacingSemiVoiced})
                if (const char16_t pair = Pair(c, mark))
                    inverse.push_back({pair, c});
        }
        inverse_.emplace(std::move(inverse));
    }

    std::array<char16_t, 0x10000> single_{};
    std::array<std::array<char16_t, 2>, LastKana - FirstKana + 1> pairs_{};
    std::optional<UnitIndex> inverse_;  // the units that fold to each unit
};

// With かな・幅を区別しない an expression runs on folded text, so its literal characters are
// folded too. A character the fold changes is written as \x{...} of its folded form, which is a
// literal wherever it stands, also where the folded character would be syntax ("（" folds to
// "(", and "２" to a digit that would complete the quantifier in "a{２}"). Escape sequences
// (\x{30A2}, \p{Katakana}) are kept as typed and see the folded text.
QString FoldRegexLiterals(const QString& pattern)
{
    const KanaWidthFold& fold = KanaWidthFold::Instance();
    QString folded;
    bool quoted = false;  // between \Q and \E
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const char16_t c = pattern[i].unicode();
        const char16_t next = i + 1 < pattern.size() ? pattern[i + 1].unicode() : 0;
        if (c == u'\\' && (next == u'E' || (!quoted && next != 0 && next < 0x80))) {
            if (next == u'Q')
                quoted = true;
            if (next == u'E')
                quoted = false;
            folded.append(QStringView(pattern).sliced(i, 2));
            ++i;
            continue;
        }
        if (c == u'\\' && !quoted && next != 0)
            continue;  // "\ア": a non-ASCII character is a literal anyway
        char16_t unit = fold.Unit(c);
        if (const char16_t pair = fold.Pair(c, next)) {
            unit = pair;
            ++i;
        } else if (unit == c) {
            folded.append(QChar(c));
            continue;
        }
        const QString literal = QStringLiteral("\\x{%1}").arg(int(unit), 0, 16);
        folded.append(quoted ? QStringLiteral("\\E") + literal + QStringLiteral("\\Q") : literal);
    }
    return folded;
}

// A match may neither start on the voicing mark of a half-width kana nor end between the two.
bool SplitsHalfWidthPair(QStringView line, int col, int length)
{
    const auto splitsAt = [line](qsizetype at) {
        return at > 0 && at < line.size() && KanaWidthFold::IsHalfWidthMark(line[at].unicode()) &&
               KanaWidthFold::IsHalfWidthKana(line[at - 1].unicode());
    };
    return splitsAt(col) || splitsAt(col + length);
}

QString JapaneseRegexError(const QRegularExpression& regex)
{
    return QStringLiteral("正規表現が正しくありません（%1 文字目）: %2")
        .arg(regex.patternErrorOffset() + 1)
        .arg(regex.errorString());
}

}  // namespace

QString KanaWidthFolded(QStringView text)
{
    const KanaWidthFold& fold = KanaWidthFold::Instance();
    QString folded;
    folded.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (i + 1 < text.size()) {
            if (const char16_t pair = fold.Pair(c, text[i + 1].unicode())) {
                folded.append(QChar(pair));
                ++i;
                continue;
            }
        }
        folded.append(QChar(fold.Unit(c)));
    }
    return folded;
}

// A line in the canonical form, with the places where two units became one.
struct TextSearch::FoldedLine {
    QString text;
    std::vector<int> merged;  // folded columns of the units that stand for a kana and its mark

    // Folds only from the first unit the fold changes; false, and out untouched, for a line
    // the fold leaves as it is.
    static bool Fold(QStringView line, FoldedLine& out)
    {
        const KanaWidthFold& fold = KanaWidthFold::Instance();
        const char16_t* units = line.utf16();
        const qsizetype size = line.size();
        qsizetype first = 0;
        while (first < size && !fold.Changes(units[first]))
            ++first;
        if (first == size)
            return false;
        if (first > 0 && fold.Pair(units[first - 1], units[first]) != 0)
            --first;  // か゛: the mark joins か

        out.merged.clear();
        out.text.resize(size);  // keeps the capacity of the last line
        char16_t* folded = reinterpret_cast<char16_t*>(out.text.data());
        std::copy(units, units + first, folded);
        char16_t* next = folded + first;
        for (qsizetype i = first; i < size; ++i) {
            const char16_t c = units[i];
            if (i + 1 < size) {
                if (const char16_t pair = fold.Pair(c, units[i + 1])) {
                    out.merged.push_back(static_cast<int>(next - folded));
                    *next++ = pair;
                    ++i;
                    continue;
                }
            }
            *next++ = fold.Unit(c);
        }
        out.text.truncate(next - folded);
        return true;
    }

    int ToLine(int col) const
    {
        return col + static_cast<int>(std::lower_bound(merged.begin(), merged.end(), col) -
                                      merged.begin());
    }

    // The folded column where a line column begins, or -1 inside a merged pair.
    int ToFolded(int lineCol) const
    {
        int col = lineCol;
        for (std::size_t k = 0; k < merged.size(); ++k) {
            const int pairStart = merged[k] + static_cast<int>(k);
            if (pairStart >= lineCol)
                break;
            if (pairStart + 1 == lineCol)
                return -1;
            --col;
        }
        return col;
    }
};

TextSearch::TextSearch(const QString& pattern, const SearchOptions& options) : options_(options)
{
    if (pattern.isEmpty())
        return;
    const Qt::CaseSensitivity sensitivity =
        options.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (!options.regularExpression) {
        pattern_ = options.ignoreKanaWidth ? KanaWidthFolded(pattern) : pattern;
        matcher_ = QStringMatcher(pattern_, sensitivity);
        // Kana folding or ignoring case: a cheap scan for where a match can begin spares most
        // lines the folding or the case-insensitive search (a surrogate has no such set).
        if (options.ignoreKanaWidth && !pattern_[0].isSurrogate()) {
            const KanaWidthFold& fold = KanaWidthFold::Instance();
            firstUnits_ = StartUnits(pattern_[0], sensitivity, [&fold](char16_t c, auto add) {
                fold.ForEachFoldingTo(c, add);
            });
        } else if (!options.matchCase && !pattern_[0].isSurrogate()) {
            firstUnits_ = StartUnits(pattern_[0], sensitivity, [](char16_t, auto) {});
        }
        valid_ = true;
        return;
    }

    QRegularExpression::PatternOptions regexOptions =
        QRegularExpression::UseUnicodePropertiesOption;
    if (!options.matchCase)
        regexOptions |= QRegularExpression::CaseInsensitiveOption;
    // Errors are reported against the pattern as typed, before any folding.
    const QRegularExpression typed(pattern, regexOptions);
    if (!typed.isValid()) {
        errorText_ = JapaneseRegexError(typed);
        return;
    }
    if (!options.ignoreKanaWidth) {
        regex_ = typed;
    } else {
        const QString folded = FoldRegexLiterals(pattern);
        regex_ = QRegularExpression(folded, regexOptions);
        if (!regex_.isValid()) {
            errorText_ = JapaneseRegexError(regex_);
            return;
        }
    }
    regex_.optimize();  // compiles now, so that worker threads only read it
    valid_ = true;
}

void TextSearch::FindRaw(QStringView text, std::vector<LineMatch>& matches) const
{
    if (options_.regularExpression) {
        QRegularExpressionMatchIterator it = regex_.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            if (match.capturedLength() > 0)
                matches.push_back({static_cast<int>(match.capturedStart()),
                                   static_cast<int>(match.capturedLength())});
        }
        return;
    }
    const int length = static_cast<int>(pattern_.size());
    for (qsizetype at = matcher_.indexIn(text, 0); at >= 0;
         at = matcher_.indexIn(text, at + length))
        matches.push_back({static_cast<int>(at), length});
}

std::vector<LineMatch> TextSearch::FindInLine(QStringView line) const
{
    std::vector<LineMatch> matches;
    FoldedLine folded;
    Collect(line, matches, folded);
    return matches;
}

void TextSearch::Collect(QStringView line, std::vector<LineMatch>& matches,
                         FoldedLine& folded) const
{
    matches.clear();
    if (!valid_ || line.isEmpty())
        return;
    // No match starts before the first unit that can stand for the pattern's first one, so the
    // line is searched (and folded) from there on, and not at all when there is none.
    qsizetype from = 0;
    if (!firstUnits_.empty()) {
        const char16_t* units = line.utf16();
        while (from < line.size() && !firstUnits_[units[from]])
            ++from;
        if (from == line.size())
            return;
        if (options_.ignoreKanaWidth && from > 0 &&
            KanaWidthFold::Instance().Pair(units[from - 1], units[from]) != 0)
            --from;
    }
    const QStringView rest = line.sliced(from);
    if (!options_.ignoreKanaWidth) {
        FindRaw(rest, matches);
        for (LineMatch& match : matches)
            match.col += static_cast<int>(from);
        return;
    }
    const bool changed = FoldedLine::Fold(rest, folded);
    FindRaw(changed ? QStringView(folded.text) : rest, matches);
    // Back to the line's columns, leaving out what would split a half-width kana from its mark.
    std::size_t kept = 0;
    for (const LineMatch& match : matches) {
        const int start = changed ? folded.ToLine(match.col) : match.col;
        const int end =
            changed ? folded.ToLine(match.col + match.length) : match.col + match.length;
        const LineMatch inLine{static_cast<int>(from) + start, end - start};
        if (!SplitsHalfWidthPair(line, inLine.col, inLine.length))
            matches[kept++] = inLine;
    }
    matches.resize(kept);
}

QString TextSearch::Replacement(QStringView line, LineMatch match, const QString& replaceWith) const
{
    if (!options_.regularExpression || !replaceWith.contains(u'\\'))
        return replaceWith;

    FoldedLine folded;
    const bool changed = options_.ignoreKanaWidth && FoldedLine::Fold(line, folded);
    const QStringView subject = changed ? QStringView(folded.text) : line;
    const int start = changed ? folded.ToFolded(match.col) : match.col;
    const int end = changed ? folded.ToFolded(match.col + match.length) : match.col + match.length;

    // The same match again: anchored at its start, or, where the expression first matched
    // empty there, as the global search met it.
    QRegularExpressionMatch found;
    if (start >= 0 && end >= start) {
        found = regex_.match(subject, start, QRegularExpression::NormalMatch,
                             QRegularExpression::AnchorAtOffsetMatchOption);
        if (!found.hasMatch() || found.capturedEnd() != end) {
            found = {};
            QRegularExpressionMatchIterator it = regex_.globalMatch(subject);
            while (it.hasNext()) {
                QRegularExpressionMatch next = it.next();
                if (next.capturedStart() > start)
                    break;
                if (next.capturedStart() == start && next.capturedEnd() == end) {
                    found = next;
                    break;
                }
            }
        }
    }
    // A capture in the line's own characters, not in the folded ones.
    const auto captured = [&](int group) -> QStringView {
        if (group == 0)
            return line.mid(match.col, match.length);
        if (!found.hasMatch() || group > found.lastCapturedIndex() ||
            found.capturedStart(group) < 0)
            return {};
        const int from = static_cast<int>(found.capturedStart(group));
        const int to = static_cast<int>(found.capturedEnd(group));
        if (!changed)
            return line.mid(from, to - from);
        const int lineFrom = folded.ToLine(from);
        return line.mid(lineFrom, folded.ToLine(to) - lineFrom);
    };

    QString expanded;
    expanded.reserve(replaceWith.size());
    for (qsizetype i = 0; i < replaceWith.size(); ++i) {
        const QChar c = replaceWith[i];
        const QChar next = i + 1 < replaceWith.size() ? replaceWith[i + 1] : QChar();
        if (c == u'\\' && next >= u'0' && next <= u'9') {
            expanded.append(captured(next.unicode() - u'0'));
            ++i;
        } else if (c == u'\\' && next == u'\\') {
            expanded.append(u'\\');
            ++i;
        } else {
            expanded.append(c);
        }
    }
    return expanded;
}

std::vector<DocumentMatch> FindAllMatches(const std::vector<QString>& lines,
                                          const TextSearch& search, const std::atomic<bool>* cancel)
{
    std::vector<DocumentMatch> matches;
    if (!search.IsValid())
        return matches;
    std::vector<LineMatch> inLine;
    TextSearch::FoldedLine folded;
    for (std::size_t line = 0; line < lines.size(); ++line) {
        if (cancel != nullptr && cancel->load(std::memory_order_relaxed))
            break;
        search.Collect(lines[line], inLine, folded);
        for (const LineMatch& match : inLine)
            matches.push_back({static_cast<int>(line), match.col, match.length});
    }
    return matches;
}

}  // namespace mirabek
