#include "cli/TaskConversions.h"

#include "conversion/StringUtility.h"
#include "conversion/TStringConvertFunction.h"
#include "platform/CodePage.h"
#include "platform/LocaleMapping.h"

namespace cli {
namespace {

Conversion Mapping(std::uint32_t flags)
{
    return [flags](const QString& text) { return TStringConvertFunction::MapString(text, flags); };
}

Conversion Plain(QString (*operation)(const QString&))
{
    return [operation](const QString& text) { return operation(text); };
}

// Which width operation a target selects, as Pavlune's task types 2 and 3 choose them.
Conversion Width(std::uint32_t flags, Target target)
{
    const bool full = flags == platform::LCMAP_FULLWIDTH;
    switch (target) {
    case Target::Alpha:
        return Plain(full ? TStringConvertFunction::AlphaToZenkaku
                          : TStringConvertFunction::AlphaToHankaku);
    case Target::Digit:
        return Plain(full ? TStringConvertFunction::DigitToZenkaku
                          : TStringConvertFunction::DigitToHankaku);
    case Target::AlphaNumeric:
        return Plain(full ? TStringConvertFunction::AlnumToZenkaku
                          : TStringConvertFunction::AlnumToHankaku);
    case Target::All:
        break;
    }
    return Mapping(flags);
}

QString LowerAsciiLetters(const QString& text)
{
    // What Capitalize does to every character but the first of the whole text: it lowers
    // every ASCII capital and then raises only the first character.
    QString lowered = StringUtility::Capitalize(text);
    if (!lowered.isEmpty() && lowered[0] >= u'A' && lowered[0] <= u'Z')
        lowered[0] = QChar(lowered[0].unicode() + 0x20);
    return lowered;
}

}  // namespace

std::optional<Conversion> ConversionFor(std::string_view task, Target target)
{
    using namespace TStringConvertFunction;
    if (task == "hiragana")
        return Mapping(platform::LCMAP_HIRAGANA);
    if (task == "katakana")
        return Mapping(platform::LCMAP_KATAKANA);
    if (task == "fullwidth")
        return Width(platform::LCMAP_FULLWIDTH, target);
    if (task == "halfwidth")
        return Width(platform::LCMAP_HALFWIDTH, target);
    if (task == "lower")
        return Mapping(platform::LCMAP_LOWERCASE);
    if (task == "upper")
        return Mapping(platform::LCMAP_UPPERCASE);
    if (task == "html-escape")
        return Plain(StringUtility::HtmlEscape);
    if (task == "html-unescape")
        return Plain(StringUtility::HTMLUnescape);
    if (task == "html-unescape-exact")
        return Plain(ConvHtmlUnescape);
    if (task == "url-escape")
        return [](const QString& text) {
            return StringUtility::UrlEncode(text, platform::CodePageSystem);
        };
    if (task == "url-unescape")
        return [](const QString& text) { return UrlDecodeText(text, platform::CodePageSystem); };
    if (task == "form-url-escape")
        return Plain(ConvUrlEscape);
    if (task == "form-url-unescape")
        return Plain(ConvUrlUnescape);
    if (task == "kana-fullwidth")
        return Plain(StringUtility::ToZenkaku);
    if (task == "capitalize")
        return Plain(StringUtility::Capitalize);
    return std::nullopt;
}

std::optional<Conversion> CharConversionFor(std::string_view task, Target target)
{
    // Capitalize raises only the first character of the whole text and lowers the rest.
    if (task == "capitalize")
        return Plain(LowerAsciiLetters);
    for (const std::string_view byCharacter : {"hiragana", "katakana", "fullwidth", "halfwidth",
                                               "lower", "upper", "html-escape", "kana-fullwidth"})
        if (task == byCharacter)
            return ConversionFor(task, target);
    return std::nullopt;
}

std::optional<Conversion> FirstCharConversionFor(std::string_view task)
{
    if (task == "capitalize")
        return Plain(StringUtility::Capitalize);
    return std::nullopt;
}

}  // namespace cli
