#include "mirabek/TextSearch.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using mirabek::LineMatch;
using mirabek::SearchOptions;
using mirabek::TextSearch;

std::vector<LineMatch> Find(const QString& pattern, const QString& line, SearchOptions options = {}) {
    return TextSearch(pattern, options).FindInLine(line);
}

TEST(TextSearch, PlainTextWithAndWithoutCase) {
    EXPECT_EQ(Find(u"ab"_qs, u"xAbyab"_qs), (std::vector<LineMatch>{{1, 2}, {4, 2}}));
    EXPECT_EQ(Find(u"ab"_qs, u"xAbyab"_qs, {.matchCase = true}), (std::vector<LineMatch>{{4, 2}}));
    EXPECT_EQ(Find(u"aa"_qs, u"aaaa"_qs), (std::vector<LineMatch>{{0, 2}, {2, 2}}));
}

// かな・幅を区別しない: each pattern against a line it must or must not be found in.
TEST(TextSearch, KanaWidthTable) {
    struct Pair {
        const char16_t* pattern;
        const char16_t* line;
        bool found;
    };
    const Pair pairs[] = {
        {u"かな", u"カナ", true},
        {u"カナ", u"かな", true},
        {u"かな", u"ｶﾅ", true},
        {u"ガ", u"ｶﾞ", true},
        {u"が", u"ｶﾞ", true},
        {u"ｶﾞ", u"が", true},
        {u"ぱ", u"ﾊﾟ", true},
        {u"ぱ", u"ﾊﾞ", false},
        {u"か", u"ｶﾞ", false},  // would split ｶﾞ
        {u"ﾞ", u"ｶﾞ", false},
        {u"か", u"が", false},
        {u"ゔ", u"ヴ", true},
        {u"ゔ", u"ｳﾞ", true},
        {u"ー", u"ｰ", true},
        {u"ー", u"-", false},
        {u"ａｂｃ", u"abc", true},
        {u"ABC", u"ａｂｃ", true},
        {u"１２３", u"123", true},
        {u"（１）", u"(1)", true},
        {u"「あ」。", u"｢ｱ｣｡", true},
        {u"　", u" ", true},
        {u"漢", u"漢", true},
        {u"漢", u"汉", false},
        {u"漢", u"かん", false},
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

}  // namespace
