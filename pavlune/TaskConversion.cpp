/*
 * Runs the conversion chosen by an entry's task type on a text and returns the result. The target
 * matters only for the two width conversions, where it selects a function for letters, digits or
 * both. tgAll, and any other target value, maps the whole text through the locale mapping. Any
 * task type outside the enumeration returns the text unchanged.
 */
#include "pavlune/TaskConversion.h"

#include "conversion/StringUtility.h"
#include "conversion/TStringConvertFunction.h"
#include "pavlune/TaskTypes.h"
#include "platform/LocaleMapping.h"

namespace pavlune {

using namespace TStringConvertFunction;

QString ConvertByTask(std::int32_t taskType, std::int32_t target, const QString& text)
{
    switch (taskType) {
    case ttHiragana:
        return MapString(text, platform::LCMAP_HIRAGANA);
    case ttKatakana:
        return MapString(text, platform::LCMAP_KATAKANA);
    case ttFullWidth:
        // tgAll and out-of-range targets reach the default branch.
        switch (target) {
        case tgAlpha:
            return AlphaToZenkaku(text);
        case tgDigit:
            return DigitToZenkaku(text);
        case tgAlphaNumeric:
            return AlnumToZenkaku(text);
        default:
            return MapString(text, platform::LCMAP_FULLWIDTH);
        }
    case ttHalfWidth:
        switch (target) {
        case tgAlpha:
            return AlphaToHankaku(text);
        case tgDigit:
            return DigitToHankaku(text);
        case tgAlphaNumeric:
            return AlnumToHankaku(text);
        default:
            return MapString(text, platform::LCMAP_HALFWIDTH);
        }
    // Case conversion ignores the target, even though an entry may store one.
    case ttLowerCase:
        return MapString(text, platform::LCMAP_LOWERCASE);
    case ttUpperCase:
        return MapString(text, platform::LCMAP_UPPERCASE);
    case ttHtmlEscape:
        return StringUtility::HtmlEscape(text);
    case ttHtmlUnescape:
        return StringUtility::HTMLUnescape(text);
    case ttUrlEncode:
        return StringUtility::UrlEncode(text, 0);
    case ttUrlDecode:
        return UrlDecodeText(text, 0);
    case ttKanaFullWidth:
        return StringUtility::ToZenkaku(text);
    case ttCapitalize:
        return StringUtility::Capitalize(text);
    // The task type is not limited to the enumeration, so unknown values fall through here
    // unchanged.
    default:
        return text;
    }
}

}  // namespace pavlune
