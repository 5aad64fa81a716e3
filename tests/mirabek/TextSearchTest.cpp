#include "mirabek/TextSearch.h"

#include "conversion/StringUtility.h"
#include "conversion/TStringConvertFunction.h"
#include "platform/LocaleMapping.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace {

using mirabek::DocumentMatch;
using mirabek::LineMatch;
using mirabek::SearchOptions;
using mirabek::TextSearch;

std::vector<LineMatch> Find(const QString& pattern, const QString& line, SearchOptions options = {})
{
    return TextSearch(pattern, options).FindInLine(line);
}

TEST(TextSearch, PlainTextWithAndWithoutCase)
{
    EXPECT_EQ(Find(u"ab"_qs, u"xAbyab"_qs), (std::vector<LineMatch>{{1, 2}, {4, 2}}));
    EXPECT_EQ(Find(u"ab"_qs, u"xAbyab"_qs, {.matchCase = true}), (std::vector<LineMatch>{{4, 2}}));
    EXPECT_EQ(Find(u"aa"_qs, u"aaaa"_qs), (std::vector<LineMatch>{{0, 2}, {2, 2}}));
    // Ignoring case goes by Unicode case folding: the Kelvin sign is a k.
    EXPECT_EQ(Find(u"kb"_qs, u"x\u212AB kb"_qs), (std::vector<LineMatch>{{1, 2}, {4, 2}}));
}

// かな・幅を区別しない: each pattern against a line it must or must not be found in.
TEST(TextSearch, KanaWidthTable)
{
    struct Pair {
        const char16_t* pattern;
        const char16_t* line;
        bool found;
    };
    const Pair pairs[] = {
        {u"かな", u"カナ", true},   {u"カナ", u"かな", true},
        {u"かな", u"ｶﾅ", true},     {u"ガ", u"ｶﾞ", true},
        {u"が", u"ｶﾞ", true},       {u"ｶﾞ", u"が", true},
        {u"ぱ", u"ﾊﾟ", true},       {u"ぱ", u"ﾊﾞ", false},
        {u"か", u"ｶﾞ", false},  // would split ｶﾞ
        {u"ﾞ", u"ｶﾞ", false},       {u"が", u"か゛", true},
        {u"が", u"か\u3099", true}, {u"ヺ", u"ｦﾞ", true},
        {u"か", u"が", false},      {u"ゔ", u"ヴ", true},
        {u"ゔ", u"ｳﾞ", true},       {u"ー", u"ｰ", true},
        {u"ー", u"-", false},       {u"ａｂｃ", u"abc", true},
        {u"ABC", u"ａｂｃ", true},  {u"１２３", u"123", true},
        {u"（１）", u"(1)", true},  {u"「あ」。", u"｢ｱ｣｡", true},
        {u"　", u" ", true},        {u"漢", u"漢", true},
        {u"漢", u"汉", false},      {u"漢", u"かん", false},
        {u"あ", u"ぁ", false},
    };
    for (const Pair& pair : pairs) {
        const QString pattern = QString::fromUtf16(pair.pattern);
        const QString line = QString::fromUtf16(pair.line);
        SCOPED_TRACE((pattern + u" / "_qs + line).toStdString());
        const auto found = Find(pattern, line, {.ignoreKanaWidth = true});
        const std::vector<LineMatch> whole{{0, static_cast<int>(line.size())}};
        EXPECT_EQ(found, pair.found ? whole : std::vector<LineMatch>{});
    }
}

// What the conversion commands make of a text is found by the text, and the other way round;
// the case conversions only where case is ignored.
TEST(TextSearch, KanaWidthAgreesWithTheConversions)
{
    using TStringConvertFunction::MapString;
    const auto map = [](std::uint32_t flags) {
        return [flags](const QString& t) { return MapString(t, flags); };
    };
    struct Conversion {
        std::function<QString(const QString&)> convert;
        bool matchCase;
    };
    const Conversion conversions[] = {
        {map(platform::LCMAP_HIRAGANA), true},   {map(platform::LCMAP_KATAKANA), true},
        {map(platform::LCMAP_FULLWIDTH), true},  {map(platform::LCMAP_HALFWIDTH), true},
        {&StringUtility::ToZenkaku, true},       {map(platform::LCMAP_LOWERCASE), false},
        {map(platform::LCMAP_UPPERCASE), false},
    };
    std::vector<QString> texts{
        u"ｶﾞｷﾞｸﾞ ﾊﾟﾋﾟﾌﾟ ｳﾞｧｲｵﾘﾝ ﾜﾞｦﾞ 「ＡＢｃ」１２３ ゝゞヽヾ ヷヸヹヺ ｶ゛か\u3099"_qs};
    for (const auto& [first, last] : {std::pair{0x21, 0x7E}, {0x3000, 0x30FF}, {0xFF01, 0xFFEE}})
        for (int c = first; c <= last; ++c)
            texts.push_back(QString(QChar(c)));
    for (char16_t base = 0xFF66; base <= 0xFF9D; ++base)
        for (const char16_t mark : {u'\uFF9E', u'\uFF9F'})
            texts.push_back(QString(QChar(base)) + QChar(mark));

    for (const QString& text : texts) {
        for (const Conversion& conversion : conversions) {
            const QString converted = conversion.convert(text);
            SCOPED_TRACE((text + u" / "_qs + converted).toStdString());
            const SearchOptions options{.matchCase = conversion.matchCase, .ignoreKanaWidth = true};
            EXPECT_EQ(Find(text, converted, options),
                      (std::vector<LineMatch>{{0, int(converted.size())}}));
            EXPECT_EQ(Find(converted, text, options),
                      (std::vector<LineMatch>{{0, int(text.size())}}));
        }
    }
}

// Folding changes lengths; the matches are told in the line's own columns.
TEST(TextSearch, KanaWidthMatchesInLineColumns)
{
    const SearchOptions kana{.ignoreKanaWidth = true};
    EXPECT_EQ(Find(u"ばす"_qs, u"ﾊﾞｽとバスとﾊﾞｽ"_qs, kana),
              (std::vector<LineMatch>{{0, 3}, {4, 2}, {7, 3}}));
    EXPECT_EQ(Find(u"ゔぁ"_qs, u"ｳﾞｧｲｵﾘﾝ ヴァ"_qs, kana), (std::vector<LineMatch>{{0, 3}, {8, 2}}));
    // A half-width kana with a mark it does not combine with is not split either.
    EXPECT_EQ(Find(u"あ"_qs, u"ｱﾞｱ"_qs, kana), (std::vector<LineMatch>{{2, 1}}));
    EXPECT_EQ(Find(u"ｶﾞ"_qs, u"ガｶﾞが"_qs, kana), (std::vector<LineMatch>{{0, 1}, {1, 2}, {3, 1}}));
    // A mark on its own is found where it joins no kana.
    EXPECT_EQ(Find(u"゛"_qs, u"あか゛ﾞ"_qs, kana), (std::vector<LineMatch>{{3, 1}}));
    // Letter case follows its own option.
    EXPECT_EQ(Find(u"ＡＢ"_qs, u"ab AB"_qs, {.matchCase = true, .ignoreKanaWidth = true}),
              (std::vector<LineMatch>{{3, 2}}));
    EXPECT_EQ(Find(u"ＡＢ"_qs, u"ab AB"_qs, kana), (std::vector<LineMatch>{{0, 2}, {3, 2}}));
}

TEST(TextSearch, RegularExpressions)
{
    const SearchOptions regex{.regularExpression = true};
    EXPECT_EQ(Find(u"a\\d+"_qs, u"a1 A22 b3"_qs, regex), (std::vector<LineMatch>{{0, 2}, {3, 3}}));
    EXPECT_EQ(Find(u"a\\d+"_qs, u"a1 A22 b3"_qs, {.matchCase = true, .regularExpression = true}),
              (std::vector<LineMatch>{{0, 2}}));
    // Empty matches are skipped, the non-empty ones still found.
    EXPECT_EQ(Find(u"x*"_qs, u"axxbx"_qs, regex), (std::vector<LineMatch>{{1, 2}, {4, 1}}));
    EXPECT_EQ(Find(u"^"_qs, u"abc"_qs, regex), std::vector<LineMatch>{});
    // \w knows Japanese letters.
    EXPECT_EQ(Find(u"\\w+"_qs, u"日本語 です"_qs, regex), (std::vector<LineMatch>{{0, 3}, {4, 2}}));

    // With folding, literal characters fold; one that folds to syntax stays a literal.
    const SearchOptions kanaRegex{.regularExpression = true, .ignoreKanaWidth = true};
    EXPECT_EQ(Find(u"（\\d）"_qs, u"(1) （２） 1"_qs, kanaRegex),
              (std::vector<LineMatch>{{0, 3}, {4, 3}}));
    EXPECT_EQ(Find(u"[ァ-ン]+ー"_qs, u"ｺﾋﾟｰ と こぴー"_qs, kanaRegex),
              (std::vector<LineMatch>{{0, 4}, {7, 3}}));
    EXPECT_EQ(Find(u"a{２}"_qs, u"aa a{2}"_qs, kanaRegex), (std::vector<LineMatch>{{3, 4}}));
    EXPECT_EQ(Find(u"\\Q＊\\Eｶﾞ+"_qs, u"a*ガがｶﾞ"_qs, kanaRegex), (std::vector<LineMatch>{{1, 5}}));
    EXPECT_EQ(Find(u"\\Qｶﾞ\\E"_qs, u"xガ"_qs, kanaRegex), (std::vector<LineMatch>{{1, 1}}));
}

TEST(TextSearch, InvalidPatterns)
{
    const TextSearch empty(QString(), {});
    EXPECT_FALSE(empty.IsValid());
    EXPECT_TRUE(empty.ErrorText().isEmpty());
    EXPECT_TRUE(empty.FindInLine(u"abc").empty());

    for (const bool kana : {false, true}) {
        const TextSearch broken(u"(ab"_qs, {.regularExpression = true, .ignoreKanaWidth = kana});
        EXPECT_FALSE(broken.IsValid());
        EXPECT_TRUE(broken.ErrorText().startsWith(u"正規表現が正しくありません"_qs))
            << broken.ErrorText().toStdString();
        EXPECT_TRUE(broken.FindInLine(u"(ab").empty());
    }
    // The same text is a fine plain pattern.
    EXPECT_EQ(Find(u"(ab"_qs, u"x(ab"_qs), (std::vector<LineMatch>{{1, 3}}));
}

TEST(TextSearch, Replacement)
{
    const auto replace = [](const QString& pattern, SearchOptions options, const QString& line,
                            const QString& with) {
        const TextSearch search(pattern, options);
        QStringList pieces;
        for (const LineMatch& match : search.FindInLine(line))
            pieces.append(search.Replacement(line, match, with));
        return pieces.join(u'|');
    };
    const SearchOptions regex{.regularExpression = true};
    EXPECT_EQ(
        replace(u"(\\w+)=(\\d+)"_qs, regex, u"a=1 bb=22"_qs, u"\\2:\\1 (\\0) \\\\1 \\n \\7"_qs),
        u"1:a (a=1) \\1 \\n |22:bb (bb=22) \\1 \\n "_qs);
    // Without a regular expression the replacement is taken as typed.
    EXPECT_EQ(replace(u"a"_qs, {}, u"aa"_qs, u"\\0"_qs), u"\\0|\\0"_qs);
    // A capture is the line's own text, not its folded form.
    EXPECT_EQ(replace(u"(か)(な)"_qs, {.regularExpression = true, .ignoreKanaWidth = true},
                      u"ｶﾅ ガｶﾅ"_qs, u"[\\2\\1]"_qs),
              u"[ﾅｶ]|[ﾅｶ]"_qs);
    EXPECT_EQ(replace(u"(が)"_qs, {.regularExpression = true, .ignoreKanaWidth = true}, u"xｶﾞy"_qs,
                      u"<\\1>"_qs),
              u"<ｶﾞ>"_qs);
    // A match found only after an empty one at the same place gets its own captures.
    EXPECT_EQ(replace(u"x*|(a)"_qs, regex, u"a"_qs, u"<\\1>"_qs), u"<a>"_qs);
}

TEST(TextSearch, FindAllMatchesInOrderAndCancelled)
{
    const std::vector<QString> lines{u"one two"_qs, QString(), u"Two"_qs, u"ｔｗｏ"_qs};
    const TextSearch search(u"two"_qs, {.ignoreKanaWidth = true});
    EXPECT_EQ(mirabek::FindAllMatches(lines, search),
              (std::vector<DocumentMatch>{{0, 4, 3}, {2, 0, 3}, {3, 0, 3}}));

    const std::atomic<bool> cancelled{true};
    EXPECT_TRUE(mirabek::FindAllMatches(lines, search, &cancelled).empty());
}

}  // namespace
