// The block loops of the character maps against the library's conversion of the whole text:
// long runs of kana, ASCII and full-width letters, with the characters at the edges of what a
// block may change itself (and those the lookup must convert) at every offset of a block and
// cut by its end. Every implementation of the block loops the processor has; those it lacks are
// skipped, by name.

#include "cli/Utf8CharMap.h"
#include "cli/ConversionChanges.h"
#include "cli/TaskConversions.h"

#include "tests/cli/Implementations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

struct MapCase {
    std::string_view task;
    cli::Target target;
};

constexpr MapCase Tasks[] = {
    {"hiragana", cli::Target::All},       {"katakana", cli::Target::All},
    {"lower", cli::Target::All},          {"upper", cli::Target::All},
    {"fullwidth", cli::Target::All},      {"fullwidth", cli::Target::Alpha},
    {"halfwidth", cli::Target::All},      {"halfwidth", cli::Target::AlphaNumeric},
    {"kana-fullwidth", cli::Target::All},
};

// Kana, ASCII and full-width letters in both cases and runs of more than 16 printable ASCII
// characters and of their full-width forms, more than two blocks long.
const QString MixedRun =
    u"カタカナとひらがなのMixedCase文字ＡｂＣｄ、ヴァイオリンをきく。abcXYZ "
    u"The {quick} [brown] fox, ~`@$ 0123456789!? "
    u"Ｔｈｅ　｛ｑｕｉｃｋ｝　［ｂｒｏｗｎ］　ｆｏｘ，　～｀＠＄　０１２３４５６７８９！？"_s;

// Half-width kana longer than a block: every kana that joins a voicing mark, with it, and
// others alone.
const QString HalfWidthKanaRun = u"ｶﾞｷﾞｸﾞｹﾞｺﾞｻﾞｼﾞｽﾞｾﾞｿﾞﾀﾞﾁﾞﾂﾞﾃﾞﾄﾞﾊﾞﾋﾞﾌﾞﾍﾞﾎﾞﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟｳﾞﾜﾞｦﾞ"
                                 u"｡｢｣､･ｦｧｨｩｪｫｬｭｮｯｰｱｲｳｴｵｶﾅﾆﾇﾈﾉﾏﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜﾝ"_s;

// The first and last characters of every range a block changes itself, their neighbours,
// the kana the conversions treat apart, cases outside ASCII and characters of four bytes.
// Half-width kana with and without the marks that may join them, marks alone, and kana
// before characters that end as the marks do.
const QString Edges[] = {
    u"\u3040"_s, u"ぁ"_s,      u"ゖ"_s,     u"\u3097"_s, u"\u3098"_s,      u"゙"_s,
    u"゛"_s,     u"ゝ"_s,      u"ゞ"_s,     u"ゟ"_s,     u"゠"_s,          u"ァ"_s,
    u"ガ"_s,     u"パ"_s,      u"ポ"_s,     u"ヴ"_s,     u"ー"_s,          u"「"_s,
    u"ㄱ"_s,     u"ヶ"_s,      u"ヷ"_s,     u"ヺ"_s,     u"・"_s,          u"ヽ"_s,
    u"ヾ"_s,     u"ヿ"_s,      u"ｶ"_s,      u"ｶﾞ"_s,     u"ﾞ"_s,           u"　"_s,
    u"ﾊﾟ"_s,     u"ﾟ"_s,       u"ｳﾞ"_s,     u"ﾜﾞ"_s,     u"ｦﾞ"_s,          u"ｱﾞ"_s,
    u"ﾊﾞﾟ"_s,    u"ｰ"_s,       u"\uff60"_s, u"\uffa0"_s, HalfWidthKanaRun, u"ｶ～"_s,
    u"ﾊ？"_s,    u"ｶ\u3f9e"_s, u"＠"_s,     u"Ａ"_s,     u"Ｚ"_s,          u"［"_s,
    u"｀"_s,     u"ａ"_s,      u"ｚ"_s,     u"｛"_s,     u"@"_s,           u"A"_s,
    u"Z"_s,      u"["_s,       u"`"_s,      u"a"_s,      u"z"_s,           u"{"_s,
    u" "_s,      u"\n"_s,      u"!"_s,      u"~"_s,      u"\u007f"_s,      u"\u001f"_s,
    u"\uff00"_s, u"！"_s,      u"～"_s,     u"｟"_s,     u"｡"_s,           u"À"_s,
    u"ß"_s,      u"İ"_s,       u"ı"_s,      u"Σ"_s,      u"ς"_s,           u"Ж"_s,
    u"Ⅻ"_s,      u"ⓐ"_s,       u"’"_s,      u"¥"_s,      u"😀"_s,           u"𐐀"_s,
};

cli::Utf8CharMap MapOf(const cli::Conversion& conversion, cli::Implementation implementation)
{
    return cli::Utf8CharMap(
        cli::ConversionChanges(conversion, cli::ConversionChanges::Reach::Bmp).Changes(),
        implementation);
}

std::string Converted(const cli::Utf8CharMap& map, const std::string& bytes)
{
    constexpr char Guard = '\x5A';
    std::string out(bytes.size() * cli::Utf8CharMap::MaxGrowth + 64, Guard);
    char* end = out.data();
    const std::size_t done = map.Apply(bytes, true, end);
    EXPECT_EQ(done, bytes.size());
    const auto written = std::size_t(end - out.data());
    EXPECT_LE(written, bytes.size() * cli::Utf8CharMap::MaxGrowth);
    EXPECT_EQ(out.find_first_not_of(Guard, bytes.size() * cli::Utf8CharMap::MaxGrowth),
              std::string::npos)
        << "written past the room it was given";
    out.resize(written);
    return out;
}

class Utf8CharMapBlocks : public ::testing::TestWithParam<cli::Implementation> {
protected:
    void SetUp() override { KESTRINO_SKIP_UNAVAILABLE(GetParam()); }
};

TEST_P(Utf8CharMapBlocks, EdgeCharactersAtEveryOffsetOfABlock)
{
    for (const MapCase& c : Tasks) {
        const cli::Conversion conversion = *cli::ConversionFor(c.task, c.target);
        const cli::Utf8CharMap map = MapOf(conversion, GetParam());
        for (const QString& edge : Edges) {
            for (int shift = 0; shift < 70; ++shift) {
                // The kana and ASCII before move the edge characters over every byte of a block
                // (from the start, and from where the blocks start again after characters the
                // lookup converts); the three in a row meet the block ends cut into each other.
                const QString pad = u"か"_s + QString(shift, u'x');
                const QString text = pad + MixedRun + edge + MixedRun + edge + edge + edge +
                                     MixedRun + pad + edge + MixedRun;
                const std::string expected = conversion(text).toStdString();
                ASSERT_EQ(Converted(map, text.toStdString()), expected)
                    << c.task << " target " << int(c.target) << " shift " << shift << " at "
                    << edge.toStdString();
            }
        }
    }
}

// Long texts in which nothing but the simple changes happen, so that the blocks run on
// without a break, and texts in which every block has something for the lookup.
TEST_P(Utf8CharMapBlocks, LongRunsWithAndWithoutBreaks)
{
    QString plain, broken;
    for (int n = 0; n < 200; ++n) {
        plain += MixedRun;
        const qsizetype cut = n % MixedRun.size();
        broken += MixedRun.left(cut) + Edges[std::size_t(n) % std::size(Edges)] + MixedRun.mid(cut);
    }
    for (const MapCase& c : Tasks) {
        const cli::Conversion conversion = *cli::ConversionFor(c.task, c.target);
        const cli::Utf8CharMap map = MapOf(conversion, GetParam());
        for (const QString& text : {plain, broken})
            EXPECT_EQ(Converted(map, text.toStdString()), conversion(text).toStdString()) << c.task;
    }
}

// A stream hands the map pieces of a longer text: cut after any character, the map converts
// up to the cut and no further, whatever bytes lie beyond it (here the rest of the text), and
// what it leaves (a kana that may join a mark) meets the rest as in the whole text. Runs of
// ASCII, of full-width forms and of half-width kana long enough for the block loops end at
// every cut.
TEST_P(Utf8CharMapBlocks, PiecesEndWhereTheyAreCut)
{
    const QString text =
        u"か"_s + MixedRun + MixedRun.right(40) + HalfWidthKanaRun + MixedRun + MixedRun.left(70);
    const std::string bytes = text.toStdString();
    for (const MapCase& c : Tasks) {
        const cli::Conversion conversion = *cli::ConversionFor(c.task, c.target);
        const cli::Utf8CharMap map = MapOf(conversion, GetParam());
        std::string out(bytes.size() * cli::Utf8CharMap::MaxGrowth, '\0');
        for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
            if ((static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80)
                continue;
            char* end = out.data();
            const std::size_t done = map.Apply(std::string_view(bytes).substr(0, cut), false, end);
            ASSERT_LE(done, cut) << c.task << " target " << int(c.target) << " cut " << cut;
            const QString converted = conversion(QString::fromStdString(bytes.substr(0, done)));
            ASSERT_EQ(std::string(out.data(), end), converted.toStdString())
                << c.task << " target " << int(c.target) << " cut " << cut;
            map.Apply(std::string_view(bytes).substr(done), true, end);
            ASSERT_EQ(std::string(out.data(), end), conversion(text).toStdString())
                << c.task << " target " << int(c.target) << " cut " << cut;
        }
    }
}

// Kana and printable ASCII with nothing for the lookup, so that the blocks run on to the end
// of the text, or of a piece of a longer one, and that end falls at every offset of a block.
TEST_P(Utf8CharMapBlocks, BlocksRunToTheEnd)
{
    QString run;
    while (run.size() < 200)
        run += u"ひらがなとカタカナ and ASCII: {x} [y] ~`@$ 0123 かな "_s;
    for (const MapCase& c : Tasks) {
        const cli::Conversion conversion = *cli::ConversionFor(c.task, c.target);
        const cli::Utf8CharMap map = MapOf(conversion, GetParam());
        const std::string bytes = run.toStdString();
        std::string out(bytes.size() * cli::Utf8CharMap::MaxGrowth, '\0');
        for (qsizetype length = 40; length <= run.size(); ++length) {
            const QString text = run.left(length);
            ASSERT_EQ(Converted(map, text.toStdString()), conversion(text).toStdString())
                << c.task << " target " << int(c.target) << " length " << length;
            const std::size_t cut = text.toStdString().size();
            char* end = out.data();
            const std::size_t done = map.Apply(std::string_view(bytes).substr(0, cut), false, end);
            ASSERT_LE(done, cut) << c.task << " target " << int(c.target) << " cut " << cut;
            ASSERT_EQ(std::string(out.data(), end),
                      conversion(QString::fromStdString(bytes.substr(0, done))).toStdString())
                << c.task << " target " << int(c.target) << " cut " << cut;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Implementations, Utf8CharMapBlocks,
                         ::testing::ValuesIn(EveryImplementation()), ImplementationTestName);

}  // namespace
