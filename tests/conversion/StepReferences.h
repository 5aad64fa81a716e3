#pragma once

// The conversions built as whole-text replacement steps, run literally: one ReplaceText
// after another, each over the whole text. Optimised conversions are compared with these
// by the differential tests and the fuzzers.
#include "conversion/TStringConvertFunction.h"
#include "conversion/TStringUtility.h"
#include "platform/CodePage.h"

#include <QString>
#include <QStringView>

namespace StepReference {

inline QString HtmlEscape(const QString& text)
{
    using TStringUtility::HtmlEscapeTable;
    QString result = text;
    for (const auto& row : HtmlEscapeTable)
        result = TStringUtility::ReplaceText(result, row.plain, row.replacement, false);
    return result;
}

// "&quot;", "&lt;", "&gt;" and then "&amp;", lower case only.
inline QString ConvHtmlUnescape(const QString& text)
{
    using TStringUtility::HtmlEscapeTable;
    QString result = text;
    for (const int row : {1, 2, 3, 0})
        result = TStringUtility::ReplaceText(result, HtmlEscapeTable[row].replacement,
                                             HtmlEscapeTable[row].plain, false);
    return result;
}

// "&amp;" first, then "&quot;", "&lt;" and "&gt;", in any letter case.
inline QString HTMLUnescape(const QString& text)
{
    using TStringUtility::HtmlEscapeTable;
    QString result = text;
    for (const int row : {0, 1, 2, 3})
        result = TStringUtility::ReplaceText(result, HtmlEscapeTable[row].replacement,
                                             HtmlEscapeTable[row].plain, true);
    return result;
}

// Each row of the kana table in turn, voiced pairs first.
inline QString ToZenkaku(const QString& text)
{
    const auto& pairs = TStringUtility::HankakuKanaPairs;
    QString result = text;
    for (std::size_t row = 0; row < pairs.hankaku.size(); ++row)
        result = TStringUtility::ReplaceText(result, pairs.hankaku[row], pairs.zenkaku[row], false);
    return result;
}

inline QString ReplaceChars(const QString& text, QStringView from, QStringView to)
{
    QString result = text;
    for (qsizetype i = 0; i < from.size(); ++i)
        result = TStringUtility::ReplaceText(result, from.mid(i, 1), to.mid(i, 1), false);
    return result;
}

inline QString ConvUrlEscape(const QString& text)
{
    const QByteArray bytes = platform::UTF16ToAnsi(text, platform::CodePageSystem);
    QString result = QString::fromLatin1(TStringConvertFunction::FormUrlEncode(bytes));
    for (const auto& fixup : TStringUtility::UrlFixups)
        result = TStringUtility::ReplaceText(result, fixup.plain, fixup.replacement, false);
    return result;
}

}  // namespace StepReference
