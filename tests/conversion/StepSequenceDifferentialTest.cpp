// The conversions built as whole-text replacement steps run each step in one pass of their
// own. These tests run the steps literally, one ReplaceText after another, as the reference
// and compare over random and hand-picked inputs.
#include "conversion/StringUtility.h"
#include "conversion/TStringConvertFunction.h"
#include "conversion/TStringUtility.h"
#include "platform/CodePage.h"

#include "StepReferences.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

using Conversion = std::function<QString(const QString&)>;

// Hand-picked inputs use EXPECT_EQ, so every mismatch among them is reported; random inputs use
// ASSERT_EQ, which returns from this helper at the first mismatch and shows that input.
void ExpectSameResults(const Conversion& tested, const Conversion& reference, RandomText& random,
                       const std::vector<QString>& handPicked)
{
    for (const QString& text : handPicked)
        EXPECT_EQ(tested(text), reference(text)) << text.toStdString();
    for (int n = 0; n < RandomCases; ++n) {
        const QString text = random.Next();
        const QString expected = reference(text);
        ASSERT_EQ(tested(text), expected) << "input: " << ::testing::PrintToString(text);
    }
}

// Entity fragments in every letter case, with the characters whose case folding reaches
// past ASCII (Kelvin sign, long s, dotted and dotless i) and stray surrogates.
std::vector<QString> HtmlTokens()
{
    // Entity names stand apart from their "&" so that random joins build entities across tokens:
    // "&" then "AmP;" gives "&AmP;", and "&" then "&lt;" gives "&&lt;". Listing "&" twice gives it
    // a second entry.
    return {u"&"_s,      u"&"_s,      u"&amp;"_s,  u"&AMP;"_s,  u"&aMp;"_s, u"amp;"_s,  u"AmP;"_s,
            u"lt;"_s,    u"LT;"_s,    u"gt;"_s,    u"Gt;"_s,    u"quot;"_s, u"QUOT;"_s, u"qUoT;"_s,
            u"&lt;"_s,   u"&gt;"_s,   u"&quot;"_s, u";"_s,      u"a"_s,     u"m"_s,     u"p"_s,
            u"l"_s,      u"t"_s,      u"g"_s,      u"q"_s,      u"u"_s,     u"o"_s,     u"A"_s,
            u"T"_s,      u"<"_s,      u">"_s,      u"\""_s,     u"'"_s,     u"#60"_s,   u"x"_s,
            u"\u212a"_s, u"\u017f"_s, u"\u0130"_s, u"\u0131"_s, u"ｶ"_s,     u"😀"_s,     u"\xd800"_s,
            u"\xdc00"_s, u"\0"_s};
}

}  // namespace

// "&amp;" must come out as "&amp;amp;", the same as the reference, which runs every table row over
// the whole text.
TEST(StepSequence, HtmlEscapeMatchesItsSteps)
{
    RandomText random(HtmlTokens());
    ExpectSameResults(StringUtility::HtmlEscape, StepReference::HtmlEscape, random,
                      {u""_s, u"&&&"_s, u"\"<>&"_s, u"&amp;"_s});
}

// Here "&amp;" is replaced last, so "&amp;lt;" stops at "&lt;". The tested function must not
// unescape again the "&" it has just made.
TEST(StepSequence, ConvHtmlUnescapeMatchesItsSteps)
{
    RandomText random(HtmlTokens());
    ExpectSameResults(
        TStringConvertFunction::ConvHtmlUnescape, StepReference::ConvHtmlUnescape, random,
        {u"&amp;lt;"_s, u"&amp;amp;"_s, u"&&lt;;"_s, u"&lt"_s, u"&"_s, u"&quot;&amp;quot;"_s});
}

// Here "&amp;" goes first and its output is read by the later rows, so "&amp;lt;" becomes "<".
// Each ReplaceText scans only once, so "&amp;amp;amp;quot;" comes out as "&amp;amp;quot;".
TEST(StepSequence, HTMLUnescapeMatchesItsSteps)
{
    RandomText random(HtmlTokens());
    ExpectSameResults(StringUtility::HTMLUnescape, StepReference::HTMLUnescape, random,
                      {u"&amp;lt;"_s, u"&amp;amp;lt;"_s, u"&AMP;AMP;"_s, u"&amp;&amp;lt;"_s,
                       u"&amp;&lt;"_s, u"&amp;"_s, u"&amp"_s, u"&AMP;quot"_s, u"&&amp;gt;"_s,
                       u"&amp;amp;amp;quot;"_s});
}

TEST(StepSequence, ToZenkakuMatchesItsRows)
{
    std::vector<QString> tokens;
    for (char16_t c = 0xFF61; c <= 0xFF9F; ++c)
        tokens.push_back(QString(QChar(c)));
    // Eight more entries for each voicing mark make marks after bases, and runs of marks, common
    // in the random texts.
    for (int weight = 0; weight < 8; ++weight)
        tokens.insert(tokens.end(), {u"ﾞ"_s, u"ﾟ"_s});
    // U+FF60 and U+FFA0 lie just outside the range U+FF61 to U+FF9F, and the full-width kana and
    // marks are already wide.
    tokens.insert(tokens.end(), {u"ガ"_s, u"ア"_s, u"あ"_s, u"a"_s, u"ﾠ"_s, u"\uff60"_s,
                                 u"\uffa0"_s, u"゛"_s, u"\u3099"_s, u"😀"_s, u"\xd800"_s, u"\0"_s});
    RandomText random(tokens);
    // In "ｶﾞﾞ" the second mark has no base once the first mark has joined. "ﾜﾞ" pairs a base with
    // a mark it has no joined form for, and in "ｳﾞｧ" a voiced pair is followed by a small kana.
    ExpectSameResults(StringUtility::ToZenkaku, StepReference::ToZenkaku, random,
                      {u"ｶﾞﾞ"_s, u"ﾞｶﾞ"_s, u"ﾊﾟﾞ"_s, u"ﾜﾞ"_s, u"ｳﾞｧ"_s, u"ﾞ"_s, u"ｶ"_s});
}

TEST(StepSequence, WidthConversionsMatchTheirSteps)
{
    using namespace TStringUtility;
    // "@", "[", "`", "{", "/" and ":" are the ASCII neighbours of the letter and digit ranges, and
    // "＃", "＠" and "｛" their full-width ones, so every range bound is crossed.
    RandomText random({u"a"_s,  u"z"_s,  u"A"_s,  u"Z"_s,  u"m"_s,      u"0"_s,  u"1"_s,  u"9"_s,
                       u"@"_s,  u"["_s,  u"`"_s,  u"{"_s,  u"/"_s,      u":"_s,  u"ａ"_s, u"ｚ"_s,
                       u"Ａ"_s, u"Ｚ"_s, u"０"_s, u"９"_s, u"＃"_s,     u"＠"_s, u"｛"_s, u"é"_s,
                       u"α"_s,  u"ж"_s,  u"ｱ"_s,  u"😀"_s,  u"\xdc00"_s, u"\0"_s});
    const struct {
        Conversion tested;
        Conversion reference;
    } conversions[] = {
        {TStringConvertFunction::AlphaToZenkaku,
         [](const QString& t) {
             return StepReference::ReplaceChars(t, HankakuAlpha, ZenkakuAlpha);
         }},
        {TStringConvertFunction::DigitToZenkaku,
         [](const QString& t) {
             return StepReference::ReplaceChars(t, HankakuDigits, ZenkakuDigits);
         }},
        {TStringConvertFunction::AlnumToZenkaku,
         [](const QString& t) {
             // The Alnum references chain the two single-class replacements: digits first when
             // widening, letters first when narrowing.
             return StepReference::ReplaceChars(
                 StepReference::ReplaceChars(t, HankakuDigits, ZenkakuDigits), HankakuAlpha,
                 ZenkakuAlpha);
         }},
        {TStringConvertFunction::AlphaToHankaku,
         [](const QString& t) {
             return StepReference::ReplaceChars(t, ZenkakuAlpha, HankakuAlpha);
         }},
        {TStringConvertFunction::DigitToHankaku,
         [](const QString& t) {
             return StepReference::ReplaceChars(t, ZenkakuDigits, HankakuDigits);
         }},
        {TStringConvertFunction::AlnumToHankaku,
         [](const QString& t) {
             return StepReference::ReplaceChars(
                 StepReference::ReplaceChars(t, ZenkakuAlpha, HankakuAlpha), ZenkakuDigits,
                 HankakuDigits);
         }},
    };
    // All six conversions draw from the one generator, and each has only the empty text as a
    // hand-picked case.
    for (const auto& conversion : conversions)
        ExpectSameResults(conversion.tested, conversion.reference, random, {u""_s});
}

// Arbitrary alphabets, where replacements chain and characters repeat.
TEST(StepSequence, ReplaceCharsMatchesItsStepsForAnyAlphabets)
{
    const std::vector<QString> letters = {u"a"_s,      u"b"_s,      u"c"_s, u"d"_s,
                                          u"\xd800"_s, u"\xffff"_s, u"\0"_s};
    RandomText alphabet(letters);
    RandomText random(letters);
    for (int n = 0; n < RandomCases; ++n) {
        // Both alphabets come from the same letters, so from often repeats a character and to
        // often holds characters of from, and the steps then chain.
        const QString from = alphabet.Next(6);
        QString to = alphabet.Next(6);
        // The padding makes to at least as long as from, so to.mid(i, 1) in the reference always
        // takes one character. For from "abc" and to "d", it appends letters[1] and then
        // letters[2], giving "dbc".
        while (to.size() < from.size())
            to += letters[to.size() % letters.size()];
        const QString text = random.Next();
        ASSERT_EQ(TStringConvertFunction::ReplaceChars(text, from, to),
                  StepReference::ReplaceChars(text, from, to))
            << "from " << ::testing::PrintToString(from) << " to " << ::testing::PrintToString(to)
            << " text " << ::testing::PrintToString(text);
    }
}

TEST(StepSequence, ConvUrlEscapeMatchesFormEncodingWithItsFixups)
{
    // Several tokens, such as "!", "$", "@", "'", "(" and ")", are kept by FormUrlEncode but come
    // out escaped from ConvUrlEscape, so the result depends on the fixups. The Japanese, emoji and
    // surrogate tokens pass through the system code page first.
    RandomText random({u"!"_s,   u"$"_s,    u"@"_s,  u"'"_s, u"("_s,      u")"_s,    u"*"_s,
                       u"-"_s,   u"."_s,    u"_"_s,  u"~"_s, u" "_s,      u"+"_s,    u"%"_s,
                       u"%21"_s, u"a"_s,    u"Z"_s,  u"0"_s, u"f"_s,      u"あ"_s,   u"日"_s,
                       u"ｱ"_s,   u"\r\n"_s, u"\0"_s, u"😀"_s, u"\xd800"_s, u"\x7f"_s, u"\u00e9"_s});
    ExpectSameResults(TStringConvertFunction::ConvUrlEscape, StepReference::ConvUrlEscape, random,
                      {u""_s, u"!$@'()"_s, u"(a)!"_s});
}
