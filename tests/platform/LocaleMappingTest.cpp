/*
 * Tests LCMapString's width, kana and case mappings against tables of expected results. It also
 * checks the sizing contract: a first call with no destination returns the needed length, and a
 * second call writes exactly that much. Requests it must refuse with 0 are covered too. Map runs
 * the two calls in that order, and ExpectMaps feeds a table through Map. The last two tests sweep
 * every BMP code unit and ICU's wide and narrow decomposition data, to check that width mapping is
 * complete and reversible.
 */
#include "platform/LocaleMapping.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <string>
#include <vector>

using namespace platform;

namespace {

// Asks for the size, then maps into a destination of exactly that size.
std::u16string Map(std::uint32_t flags, const std::u16string& text)
{
    // The size query can differ from the input length: halving ガ yields two units, and widening ｶﾞ
    // folds two units into one.
    const int size =
        LCMapString(LocaleJapanese, flags, text.data(), static_cast<int>(text.size()), nullptr, 0);
    // A refusal (0) becomes a marker no expected output equals, so the case fails with a readable
    // value.
    if (size <= 0)
        return u"<refused>";
    // The destination is exactly the queried size, so this also checks that an exact-fit buffer is
    // accepted.
    std::u16string result(size, u'\0');
    const int written = LCMapString(LocaleJapanese, flags, text.data(),
                                    static_cast<int>(text.size()), result.data(), size);
    // If the size query overstated the length, the result would keep trailing zero units; this
    // catches the mismatch.
    EXPECT_EQ(written, size) << "the writing call disagrees with the size query";
    return result;
}

struct Case {
    std::u16string from;
    std::u16string to;
};

void ExpectMaps(std::uint32_t flags, const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        // The source is printed as code unit numbers, since lone surrogates and half-width marks
        // print poorly.
        EXPECT_EQ(Map(flags, c.from), c.to)
            << "from " << testing::PrintToString(std::vector<int>(c.from.begin(), c.from.end()));
    }
}

// One code unit as a string, even one that is not a character on its own, such as a lone
// surrogate.
std::u16string Unit(char16_t c)
{
    return std::u16string(1, c);
}

}  // namespace

TEST(LocaleMapping, FullWidth)
{
    // A half-width voicing mark folds into the kana before it only where a precomposed kana exists
    // (ｶﾞ gives ガ). Otherwise it widens to a spacing ゛ or ゜ (ｶﾟ gives カ゜). The combining U+3099
    // stays as it is, and a lone surrogate does not stop the following x from widening.
    ExpectMaps(LCMAP_FULLWIDTH,
               {
                   {u" !~\\'\"Az09", u"\u3000！～＼＇＂Ａｚ０９"},
                   {u"¢£¬¯¦¥₩", u"\uFFE0\uFFE1\uFFE2\uFFE3\uFFE4\uFFE5\uFFE6"},
                   {u"⦅⦆", u"\uFF5F\uFF60"},
                   {u"｡｢｣､･ｦｧｰｱﾝ", u"。「」、・ヲァーアン"},
                   // voicing marks compose where a precomposed kana exists
                   {u"ｶﾞﾊﾟｳﾞﾜﾞｦﾞ", u"ガパヴヷヺ"},
                   {u"ｶﾟｱﾞｯﾞ", u"カ゜ア゛ッ゛"},
                   {u"ﾞﾟxﾞ", u"゛゜ｘ゛"},
                   {u"ｶﾞﾞ", u"ガ゛"},
                   {u"ｶ\u3099", u"カ\u3099"},  // only the half-width marks compose
                   {u"ﾡﾤﾾￜ", u"ㄱㄴㅎㅣ"},
                   {u"\uFFA0", u"\u3164"},
                   {u"￨￩￪￫￬￭￮", u"│←↑→↓■○"},
                   // nothing else changes
                   {u"漢字ひらがなカタカナ　ＡＢ€‘’“”", u"漢字ひらがなカタカナ　ＡＢ€‘’“”"},
                   {u"𐐨\xD800x", u"𐐨\xD800ｘ"},
               });
}

TEST(LocaleMapping, HalfWidth)
{
    // This is the inverse mapping: each precomposed voiced kana splits into base plus ﾞ or ﾟ.
    // Spacing and combining marks both narrow. Curly quotes narrow to ASCII, although widening
    // leaves them unchanged, so they do not round-trip.
    ExpectMaps(LCMAP_HALFWIDTH, {
                                    {u"\u3000！～＼＇＂Ａｚ０９", u" !~\\'\"Az09"},
                                    {u"\uFFE0\uFFE1\uFFE2\uFFE3\uFFE4\uFFE5\uFFE6", u"¢£¬¯¦¥₩"},
                                    {u"\uFF5F\uFF60", u"⦅⦆"},
                                    {u"。「」、・ヲァーアン", u"｡｢｣､･ｦｧｰｱﾝ"},
                                    {u"ガパヴヷヺ", u"ｶﾞﾊﾟｳﾞﾜﾞｦﾞ"},
                                    // katakana without a half-width form keep their base
                                    {u"ヮヰヱヵヶヽ", u"ヮヰヱヵヶヽ"},
                                    {u"ヸヹヾ", u"ヰﾞヱﾞヽﾞ"},
                                    {u"゛゜\u3099\u309A", u"ﾞﾟﾞﾟ"},
                                    {u"‘’“”", u"''\"\""},
                                    {u"ㄱㄴㅎㅣ\u3164", u"ﾡﾤﾾￜ\uFFA0"},
                                    {u"│←↑→↓■○", u"￨￩￪￫￬￭￮"},
                                    {u"漢字ひらがなゔぱ", u"漢字ひらがなゔぱ"},
                                    {u"ヿ𐐨\xDC00", u"ヿ𐐨\xDC00"},
                                });
}

TEST(LocaleMapping, KanaBlocks)
{
    // Only katakana with a hiragana counterpart change. ヷ to ヺ, ヿ, the prolonged mark, the middle
    // dot and half-width ｱ stay.
    ExpectMaps(LCMAP_HIRAGANA, {
                                   {u"ァアヴヵヶヽヾ", u"ぁあゔゕゖゝゞ"},
                                   {u"ヷヸヹヺヿー・ｱ", u"ヷヸヹヺヿー・ｱ"},
                                   {u"ゟ漢A", u"ゟ漢A"},
                               });
    // Marks, half-width kana and anything outside the hiragana letters pass through unchanged.
    ExpectMaps(LCMAP_KATAKANA, {
                                   {u"ぁあゔゕゖゝゞ", u"ァアヴヵヶヽヾ"},
                                   {u"ゟ゛゜\u3099ｱー漢", u"ゟ゛゜\u3099ｱー漢"},
                               });
}

TEST(LocaleMapping, CaseIsSimpleAndKeepsLength)
{
    // Each unit maps to exactly one unit, so ß and ﬀ stay rather than growing. Final ς becomes Σ,
    // and ǆ becomes Ǆ. A surrogate pair is mapped as one character, while lone surrogates are
    // copied and mapping goes on after them.
    ExpectMaps(LCMAP_UPPERCASE, {
                                    {u"abcXYZ09", u"ABCXYZ09"},
                                    {u"àéßﬀ", u"ÀÉßﬀ"},
                                    {u"σςǆ", u"ΣΣǄ"},
                                    {u"ａｚ", u"ＡＺ"},
                                    {u"𐐨x𐐩", u"𐐀X𐐁"},
                                    {u"\xD801x\xDC28", u"\xD801X\xDC28"},  // lone surrogates stay
                                    {u"ひらがな", u"ひらがな"},
                                });
    // İ lowers to plain i (one unit, no combining dot), and Σ lowers to σ whatever its position.
    ExpectMaps(LCMAP_LOWERCASE, {
                                    {u"ABCxyz09", u"abcxyz09"},
                                    {u"ÀÉΣǄ", u"àéσǆ"},
                                    {u"İ", u"i"},
                                    {u"ＡＺ", u"ａｚ"},
                                    {u"𐐀X𐐁", u"𐐨x𐐩"},
                                });
}

TEST(LocaleMapping, SizingContract)
{
    const std::u16string voiced = u"ガギ";
    // Two source units need 4 destination units when halved. Locale 0 is accepted.
    EXPECT_EQ(LCMapString(0, LCMAP_HALFWIDTH, voiced.data(), 2, nullptr, 0), 4);
    EXPECT_EQ(LCMapString(0, LCMAP_FULLWIDTH, u"ｶﾞｷﾞ", 4, nullptr, 0), 2);

    // A destination one unit short is refused and not written past its size.
    char16_t buffer[5] = {u'#', u'#', u'#', u'#', u'#'};
    // Three units are one short of the 4 needed: the call returns 0, and the sentinel at index 3
    // shows nothing was written past the given size.
    EXPECT_EQ(LCMapString(0, LCMAP_HALFWIDTH, voiced.data(), 2, buffer, 3), 0);
    EXPECT_EQ(buffer[3], u'#');
    EXPECT_EQ(LCMapString(0, LCMAP_UPPERCASE, u"abc", 3, buffer, 2), 0);
    EXPECT_EQ(buffer[2], u'#');

    // A larger destination is fine; the length written is returned.
    EXPECT_EQ(LCMapString(0, LCMAP_UPPERCASE, u"abc", 3, buffer, 5), 3);
    EXPECT_EQ(std::u16string(buffer, 3), u"ABC");
    EXPECT_EQ(buffer[3], u'#');

    // -1 maps up to and including the terminating zero.
    EXPECT_EQ(LCMapString(0, LCMAP_UPPERCASE, u"ab", -1, nullptr, 0), 3);
    EXPECT_EQ(LCMapString(0, LCMAP_UPPERCASE, u"ab", -1, buffer, 5), 3);
    EXPECT_EQ(std::u16string(buffer, 3), std::u16string(u"AB\0", 3));

    // The locale does not change the rules.
    EXPECT_EQ(LCMapString(LocaleEnglishUS, LCMAP_HIRAGANA, u"ア", 1, buffer, 5), 1);
    EXPECT_EQ(buffer[0], u'あ');
}

TEST(LocaleMapping, RefusesBadRequests)
{
    char16_t buffer[8] = {};
    // Every row must be refused with 0. Zero length is refused even with a valid buffer, as is a
    // null destination with a positive size. Exactly one known mapping flag is required: combining
    // two case flags, or kana with width, is refused, and so is any unknown bit, even beside a
    // known flag.
    struct Request {
        const char* what;
        std::uint32_t flags;
        const char16_t* source;
        int length;
        char16_t* destination;
        int size;
    } requests[] = {
        {"empty source", LCMAP_UPPERCASE, u"abc", 0, buffer, 8},
        {"empty terminated source", LCMAP_UPPERCASE, u"", -1, nullptr, 0},
        {"null source", LCMAP_UPPERCASE, nullptr, 3, nullptr, 0},
        {"negative length", LCMAP_UPPERCASE, u"abc", -2, nullptr, 0},
        {"negative size", LCMAP_UPPERCASE, u"abc", 3, buffer, -1},
        {"null destination", LCMAP_UPPERCASE, u"abc", 3, nullptr, 8},
        {"no flag", 0, u"abc", 3, nullptr, 0},
        {"unknown flag", 0x01000000, u"abc", 3, nullptr, 0},
        {"two case flags", LCMAP_UPPERCASE | LCMAP_LOWERCASE, u"abc", 3, nullptr, 0},
        {"kana and width", LCMAP_HIRAGANA | LCMAP_FULLWIDTH, u"abc", 3, nullptr, 0},
        {"known flag and extra bit", LCMAP_HALFWIDTH | 0x1, u"abc", 3, buffer, 8},
    };
    for (const Request& r : requests)
        EXPECT_EQ(LCMapString(0, r.flags, r.source, r.length, r.destination, r.size), 0) << r.what;
}

TEST(LocaleMapping, PrintableAsciiSurvivesFullThenHalfWidth)
{
    std::u16string ascii;
    // All 95 printable ASCII units, 0x20 to 0x7E.
    for (char16_t c = 0x20; c <= 0x7E; ++c)
        ascii += c;
    const std::u16string wide = Map(LCMAP_FULLWIDTH, ascii);
    EXPECT_EQ(wide.size(), ascii.size());
    // Every unit leaves ASCII, with the space included.
    for (char16_t c : wide)
        EXPECT_GT(c, 0x7E);
    EXPECT_EQ(Map(LCMAP_HALFWIDTH, wide), ascii);
}

TEST(LocaleMapping, EveryFullWidthFormNarrowsAndWidensBack)
{
    int forms = 0;
    // Units that widen are counted, and each must halve back to itself and widen again to the same
    // form.
    for (int c = 1; c < 0x10000; ++c) {
        // Surrogate code units are skipped, since alone they are not characters.
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const std::u16string wide = Map(LCMAP_FULLWIDTH, Unit(static_cast<char16_t>(c)));
        // A unit that widening leaves unchanged has no full-width form and is not counted.
        if (wide == Unit(static_cast<char16_t>(c)))
            continue;
        // The total must come to 95 + 7 + 2 + 63 + 52 + 7 = 226 widened units.
        ++forms;
        const std::u16string narrow = Map(LCMAP_HALFWIDTH, wide);
        EXPECT_EQ(narrow, Unit(static_cast<char16_t>(c))) << std::hex << c;
        EXPECT_EQ(Map(LCMAP_FULLWIDTH, narrow), wide) << std::hex << c;
    }
    // ASCII, the signs, the white parentheses, katakana, Hangul and the symbols all widen.
    EXPECT_EQ(forms, 95 + 7 + 2 + 63 + 52 + 7);
}

// Every character Unicode gives a <wide> or <narrow> decomposition, wherever it lies, changes
// width.
TEST(LocaleMapping, EveryWidthPairOfUnicodeIsMapped)
{
    // ICU's decomposition type decides the direction: a wide character must change when halved,
    // and a narrow one when widened.
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        const int type = u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE);
        if (type != U_DT_WIDE && type != U_DT_NARROW)
            continue;
        // Unit holds only one code unit, so a wide or narrow character beyond the BMP stops the
        // test here.
        ASSERT_LT(c, 0x10000) << std::hex << c;
        const std::u16string unit = Unit(static_cast<char16_t>(c));
        EXPECT_NE(Map(type == U_DT_WIDE ? LCMAP_HALFWIDTH : LCMAP_FULLWIDTH, unit), unit)
            << std::hex << c;
    }
}
